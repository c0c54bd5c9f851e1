#include "DeletionRisks.h"

#include "FileOps.h"
#include "RowVerdict.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

bool ForgetChanged(TListFindedFiles& files, TMatches& matches, const std::vector<int>& going)
{
    bool changed = false;
    std::unordered_set<std::uint32_t> looked; // found orders
    for (const int i : going) {
        TFindedFile& entry = files.Items(i);
        looked.insert(entry.FoundOrder);
        if (entry.Changed)
            continue; // for good
        // A file gone since is not tried: its row goes. One put back since is tried again.
        const TSinceSearch how = SinceSearch(entry.Found());
        entry.Gone = how == TSinceSearch::Gone;
        if (how != TSinceSearch::Unchanged) {
            entry.Changed = how == TSinceSearch::Changed;
            matches.LearnChanged(entry.FoundOrder, how);
            changed = true;
        }
    }
    for (const int i : going) {
        for (const TMatches::TLookAlike& other : matches.LookAlikesOf(files.Items(i).FoundOrder)) {
            if (!looked.insert(other.FoundOrder).second || other.Kinship == TKinship::Changed ||
                other.Kinship == TKinship::Gone)
                continue; // looked at already, or changed for good
            const std::optional<TMatchFile> file = matches.FileOf(other.FoundOrder);
            if (const TSinceSearch how = file ? SinceSearch(file->Found()) : TSinceSearch::Unchanged;
                how != TSinceSearch::Unchanged) {
                matches.LearnChanged(other.FoundOrder, how);
                changed = true;
            }
        }
    }
    return changed;
}

namespace {

// One file seen through two folders, one of them a mirror on another device that the kernel
// cannot tell as a bind mount: bindfs and mergerfs hand on the inode number, size and change
// times of the file they show, to the nanosecond, and two files of two devices that share all
// three are not met by chance. A mirror that makes up inode numbers of its own (sshfs) is not told
// here; the look at the match around the move still keeps both. A file of a FUSE file system is
// kept without its inode number, which moves there: its size and change times tell alone.
bool SeenThroughAMirror(const TFileIdentity& a, const TFileIdentity& b)
{
    const bool sameInode = a.Id.Ino == b.Id.Ino || a.Id.Ino == kInodeMoves || b.Id.Ino == kInodeMoves;
    return a.Id.Dev != b.Id.Dev && sameInode && a.Size == b.Size && a.Stamp == b.Stamp;
}

} // namespace

TDeletionRisks WeighDeletion(const TListFindedFiles& files, const TMatches& matches, const std::vector<int>& going)
{
    TDeletionRisks risks;
    risks.Going = static_cast<int>(going.size());
    std::vector<std::uint32_t> goingOrders; // of the files that go: a changed one stays
    for (const int i : going) {
        if (!files.Items(i).Changed)
            goingOrders.push_back(files.Items(i).FoundOrder);
    }
    std::sort(goingOrders.begin(), goingOrders.end());
    const auto goes = [&](std::uint32_t order) {
        return std::binary_search(goingOrders.begin(), goingOrders.end(), order);
    };
    // The files of each group met that stay: where a going file's contents may stay. Kept by
    // group, so that deleting all but one of a thousand copies looks at the one, not the thousand.
    std::unordered_map<std::size_t, std::vector<std::uint32_t>> stayingByGroup;
    const std::vector<std::uint32_t> none;
    const auto staying = [&](std::uint32_t order) -> const std::vector<std::uint32_t>& {
        const std::optional<std::size_t> group = matches.GroupOfFile(order);
        if (!group)
            return none;
        const auto [it, added] = stayingByGroup.try_emplace(*group);
        if (added) {
            for (const std::uint32_t file : matches.FilesOfGroup(*group)) {
                if (!goes(file))
                    it->second.push_back(file);
            }
        }
        return it->second;
    };
    // Whether another file stays, not gone, and not the entry's file seen through a mirror, which
    // goes with it; and how it stands to the entry's file.
    const auto staysElsewhere = [&](const TFindedFile& entry, std::uint32_t other, TKinship kinship) {
        const std::optional<TFileIdentity> identity = matches.IdentityOf(other);
        return other != entry.FoundOrder && kinship != TKinship::Gone &&
               !(identity && SeenThroughAMirror(entry.Identity(), *identity));
    };
    // Whether a file that stays may hold the same bytes as the entry's file.
    const auto keptElsewhere = [&](const TFindedFile& entry) {
        return std::ranges::any_of(staying(entry.FoundOrder), [&](std::uint32_t other) {
            const TKinship kinship = matches.KinshipOf(entry.FoundOrder, other);
            return kinship != TKinship::Other && staysElsewhere(entry, other, kinship);
        });
    };
    // Whether a file that stays is known to have the same audio under other tags.
    const auto musicKeptElsewhere = [&](const TFindedFile& entry) {
        const std::uint32_t audio = matches.SameAudioAs(entry.FoundOrder);
        return std::ranges::any_of(staying(entry.FoundOrder), [&](std::uint32_t other) {
            const TKinship kinship = matches.KinshipOf(entry.FoundOrder, other);
            return kinship == TKinship::Other && matches.SameAudioAs(other) == audio &&
                   staysElsewhere(entry, other, kinship);
        });
    };

    std::vector<std::uint32_t> lostContents;
    for (const int i : going) {
        const TFindedFile& entry = files.Items(i);
        if (entry.Changed) {
            ++risks.Changed;
            continue;
        }
        if (entry.Gone) {
            ++risks.Gone; // nothing of it is left to lose
            continue;
        }
        const bool bytesStay = entry.Probe.Size == 0 || keptElsewhere(entry);
        const bool musicStays = !bytesStay && musicKeptElsewhere(entry);
        // As the row says it: the first found of a content, listed by keeping a folder, is a copy too.
        switch (VerdictOf(entry, matches).Verdict) {
        case TVerdict::LookAlike:
            ++risks.LookAlikes;
            break;
        case TVerdict::SameAudio:
            risks.SameAudio += musicStays ? 0 : 1;
            break;
        case TVerdict::NotVerified:
        case TVerdict::Changed:
            ++risks.Unverified;
            break;
        case TVerdict::Unreadable:
            ++risks.Unreadable;
            break;
        case TVerdict::Copy:
        case TVerdict::None:
            break;
        }
        if (bytesStay)
            continue;
        if (musicStays) {
            ++risks.MusicStays; // said once, as what stays
            continue;
        }
        ++risks.LastCopies;
        // The same music under other tags is one content when the search looked for it.
        lostContents.push_back(files.SameMusic ? matches.SameMusicAs(entry.FoundOrder)
                                               : matches.SameBytesAs(entry.FoundOrder));
    }
    std::sort(lostContents.begin(), lostContents.end());
    risks.LastContents = static_cast<int>(std::unique(lostContents.begin(), lostContents.end()) - lostContents.begin());
    return risks;
}

std::vector<std::string> FilesSetAside(const TListFindedFiles& files, const std::vector<int>& going)
{
    std::vector<const TFolder*> folders;
    for (const int i : going)
        folders.push_back(files.Items(i).Info.Folder);
    std::sort(folders.begin(), folders.end());
    folders.erase(std::unique(folders.begin(), folders.end()), folders.end());
    std::vector<std::string> setAside;
    for (const TFolder* folder : folders) {
        const TFd fd = OpenTheFolder(folder->Path, folder->Id);
        if (!fd.Valid())
            continue;
        for (const std::string& name : NamesSetAside(fd.Get()))
            setAside.push_back(folder->Path + name);
    }
    return setAside;
}
