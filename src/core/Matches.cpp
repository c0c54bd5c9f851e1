/*
 * Groups the files that look alike and settles, for each one, what reading has proved about it and
 * which other file is its match. Build lays the groups out one after another in FMembers,
 * Unverified hands out those not fully read, and Learn stores what the reading found in FKnown and
 * settles the groups it touches again. Most questions come in by found order, go through MemberOf
 * to a member, and are answered from FSettled or FKnown. The list given to Build is kept by
 * pointer, so it must outlive its use here.
 */
#include "Matches.h"

#include "FileOps.h"

#include <algorithm>
#include <compare>

TSinceSearch SinceSearch(const TFoundFile& file)
{
    const std::optional<TRemoveResult> why = NotTheFoundFile(file);
    if (!why)
        return TSinceSearch::Unchanged;
    // A missing folder counts as a missing file; every other reason means that something is there,
    // but not what the search found.
    return why == TRemoveResult::FileGone || why == TRemoveResult::FolderGone ? TSinceSearch::Gone
                                                                              : TSinceSearch::Changed;
}

void TMatches::Clear()
{
    // With no group starts left, the loops that test g + 1 against their number run zero times, so
    // nothing reaches the null list through them.
    FFiles = nullptr;
    FMembers.clear();
    FGroupStarts.clear();
    FByOrder.clear();
    FKnown.clear();
    FNames.clear();
    FKeptFolders.clear();
    FSettled.clear();
    FFlagged = FVerified = 0;
}

// Members of one folder repeat its index, so the indexes are sorted and made unique for the binary
// search in KeptMember. The folders kept decide which of several copies is the match, so every
// group is settled again.
void TMatches::KeepIn(const std::function<bool(const TFolder&)>& inside)
{
    FKeptFolders.clear();
    for (const TMember& member : FMembers) {
        if (inside(FFiles->Folder(member.Folder)))
            FKeptFolders.push_back(member.Folder);
    }
    std::sort(FKeptFolders.begin(), FKeptFolders.end());
    FKeptFolders.erase(std::unique(FKeptFolders.begin(), FKeptFolders.end()), FKeptFolders.end());
    SettleAll();
}

void TMatches::KeepNone()
{
    FKeptFolders.clear();
    SettleAll();
}

bool TMatches::KeptMember(const TMember& member) const
{
    return std::binary_search(FKeptFolders.begin(), FKeptFolders.end(), member.Folder);
}

bool TMatches::Kept(std::uint32_t foundOrder) const
{
    const std::optional<std::size_t> member = MemberOf(foundOrder);
    return member && KeptMember(FMembers[*member]);
}

// Makes the groups anew from the list but leaves FKnown, FNames and FKeptFolders alone, so what
// was learned of a found order still counts after a rebuild. Member and group numbers from before
// the call no longer hold.
void TMatches::Build(const TListFindedFiles& files)
{
    FFiles = &files;
    FMembers.clear();
    FGroupStarts.clear();
    FByOrder.clear();

    std::vector<const TFindedFile*> listed;
    for (int i = 0; i < files.Count(); ++i) {
        const TFindedFile& entry = files.Items(i);
        // The count takes in files that are not listed, so a single listed row passes when its
        // look-alike has no row.
        if (entry.Probe.Probed && files.LookAlikes(entry.Probe) >= 2)
            listed.push_back(&entry);
    }
    const auto byGroupThenOrder = [](const TFindedFile* a, const TFindedFile* b) {
        return std::pair(LookAlikeKey(a->Probe), a->FoundOrder) < std::pair(LookAlikeKey(b->Probe), b->FoundOrder);
    };
    // Sorting by key brings look-alikes together, and found order within a key puts the earliest
    // first, which later code takes as the file nobody flagged.
    std::sort(listed.begin(), listed.end(), byGroupThenOrder);
    for (std::size_t i = 0; i < listed.size();) {
        const TFileProbe& probe = listed[i]->Probe;
        // The third value of a member is where its name lies in its folder; the 0 given to a file
        // that is not listed is what tells it from a listed one from here on.
        const std::size_t start = FMembers.size();
        // The file not listed is the first found of its group.
        if (const TUnlistedFile* unlisted = files.UnlistedFirst(probe))
            FMembers.push_back({unlisted->FoundOrder, unlisted->Folder, 0, unlisted->Ino, unlisted->Stamp,
                                files.UnlistedSize(unlisted->FoundOrder, probe)});
        for (; i < listed.size() && LookAlike(listed[i]->Probe, probe); ++i) {
            const TFindedFile& entry = *listed[i];
            FMembers.push_back({entry.FoundOrder, entry.Info.Folder->Index, entry.Info.NameAt, entry.Ino, entry.Stamp,
                                entry.Probe.Size});
        }
        if (FMembers.size() - start < 2)
            FMembers.resize(start); // its look-alikes were not listed: nothing to match
        else
            FGroupStarts.push_back(start);
    }
    // The closing entry gives the last group an end too. Groups of three and two files give starts
    // 0, 3, 5; without any group there is still one entry, which CountVerified relies on when it
    // subtracts 1.
    FGroupStarts.push_back(FMembers.size());

    FByOrder.reserve(FMembers.size());
    for (std::size_t m = 0; m < FMembers.size(); ++m)
        FByOrder.emplace_back(FMembers[m].FoundOrder, m);
    std::sort(FByOrder.begin(), FByOrder.end());
    CountVerified();
    SettleAll();
}

// Pairing the found order with 0 finds its entry whatever the member number is. A file without
// look-alikes is in no group and gives nothing.
std::optional<std::size_t> TMatches::MemberOf(std::uint32_t foundOrder) const
{
    const auto it = std::lower_bound(FByOrder.begin(), FByOrder.end(), std::pair{foundOrder, std::size_t{0}});
    if (it == FByOrder.end() || it->first != foundOrder)
        return std::nullopt;
    return it->second;
}

// Takes the last start that is not past the member: with starts 0, 3, 5, member 3 has 5 as the
// first greater start, at index 2, so its group is 1.
std::size_t TMatches::GroupOf(std::size_t member) const
{
    return static_cast<std::size_t>(std::upper_bound(FGroupStarts.begin(), FGroupStarts.end(), member) -
                                    FGroupStarts.begin()) -
           1;
}

// A group is read once each member has an entry in FKnown; an entry that says unreadable or
// changed counts as well, so such a file does not hold its group back.
bool TMatches::GroupRead(std::size_t group) const
{
    for (std::size_t m = FGroupStarts[group]; m < FGroupStarts[group + 1]; ++m) {
        if (!FKnown.contains(FMembers[m].FoundOrder))
            return false;
    }
    return true;
}

// The first found is not a copy of anything before it, so a group of three has two flagged files.
int TMatches::FlaggedIn(std::size_t group) const
{
    return static_cast<int>(FGroupStarts[group + 1] - FGroupStarts[group]) - 1;
}

void TMatches::CountVerified()
{
    // Counts from nothing after a Build, since groups may already be complete from what was
    // learned before; Learn then only adds the groups that become complete.
    FFlagged = FVerified = 0;
    FGroupsRead.assign(FGroupStarts.size() - 1, false);
    for (std::size_t g = 0; g < FGroupsRead.size(); ++g) {
        FFlagged += FlaggedIn(g);
        FGroupsRead[g] = GroupRead(g);
        FVerified += FGroupsRead[g] ? FlaggedIn(g) : 0;
    }
}

// The pointer returned leads into FMembers and holds only until the next Build or Clear.
std::optional<TMatches::TResolved> TMatches::Resolve(std::size_t member) const
{
    if (member == FGroupStarts[GroupOf(member)])
        return std::nullopt; // the first found of its group is nobody's copy
    const TSettled& settled = FSettled[member];
    return std::pair{settled.Content, &FMembers[settled.Match]};
}

void TMatches::SettleAll()
{
    FSettled.assign(FMembers.size(), {});
    for (std::size_t g = 0; g + 1 < FGroupStarts.size(); ++g)
        Settle(g);
}

// Decides for each member of one group, in two passes: the first gathers what is known and ranks
// the possible matches, the second gives each member its content and match. Any new fact about one
// member can change the answer for the others, so the whole group is done each time.
void TMatches::Settle(std::size_t group)
{
    const std::size_t start = FGroupStarts[group];
    const std::size_t end = FGroupStarts[group + 1];
    std::vector<const TKnown*> known(end - start);
    std::size_t unknown = 0;
    std::size_t readable = 0;
    std::optional<std::size_t> firstChanged; // the earliest member no longer the file found
    // The members that may be a match, by the bytes or the audio they hold, each key's in the order
    // they stay in: those in the folder kept first, then the earliest found.
    struct TRanked {
        std::uint32_t Key;
        bool OutsideKept;
        std::size_t Member;
        // The comparison goes field by field as declared, so the order of the fields is the
        // ranking. If members 0, 1 and 2 hold the same bytes and only 2 is in a kept folder, 2
        // comes first and is the match of 0 and 1, while its own match is 0.
        auto operator<=>(const TRanked&) const = default;
    };
    std::vector<TRanked> bytes;
    std::vector<TRanked> audio;
    std::vector<std::pair<std::uint32_t, std::size_t>> unchanged;      // bytes, member: still the files read
    std::vector<std::pair<std::uint32_t, std::size_t>> unchangedAudio; // audio, member: the same, with audio
    for (std::size_t m = start; m < end; ++m) {
        const auto it = FKnown.find(FMembers[m].FoundOrder);
        const TKnown* k = it == FKnown.end() ? nullptr : &it->second;
        known[m - start] = k;
        if (!k) {
            ++unknown;
            continue;
        }
        // Members are walked in found order, so the first one seen here is the earliest.
        if (k->Since != TSinceSearch::Unchanged && !firstChanged)
            firstChanged = m;
        if (!k->Readable)
            continue;
        ++readable;
        const bool outside = !KeptMember(FMembers[m]);
        bytes.push_back({k->SameAs, outside, m});
        if (k->HasAudio)
            audio.push_back({k->AudioAs, outside, m});
        // These two lists ignore the folders kept: they serve only to tell whether an earlier
        // file, still as it was read, holds the same thing.
        if (k->Since == TSinceSearch::Unchanged)
            unchanged.emplace_back(k->SameAs, m);
        if (k->Since == TSinceSearch::Unchanged && k->HasAudio)
            unchangedAudio.emplace_back(k->AudioAs, m);
    }
    std::sort(bytes.begin(), bytes.end());
    std::sort(audio.begin(), audio.end());
    std::sort(unchanged.begin(), unchanged.end());
    std::sort(unchangedAudio.begin(), unchangedAudio.end());
    // The first of a key's members that is not this one and passes; at most a step or two, since
    // a member only asks for the audio when no other member holds its bytes.
    const auto firstOther = [](const std::vector<TRanked>& ranked, std::uint32_t key, const auto& passes) {
        // No entry of a key sorts before one that is inside and has member 0, so the search starts
        // at the best candidate of that key.
        for (auto it = std::lower_bound(ranked.begin(), ranked.end(), TRanked{key, false, 0});
             it != ranked.end() && it->Key == key; ++it) {
            if (passes(it->Member))
                return std::optional(it->Member);
        }
        return std::optional<std::size_t>();
    };

    for (std::size_t m = start; m < end; ++m) {
        TSettled& settled = FSettled[m];
        // The answer that stands unless something below replaces it: not verified, with the first
        // found of the group as the match. Each early exit that sets no content leaves it so.
        settled = {TContent::Unverified, static_cast<std::uint32_t>(start), false};
        const TKnown* self = known[m - start];
        if (!self)
            continue;
        // Tested before readability, so a file that changed is reported as changed even when it
        // could not be read.
        if (self->Since != TSinceSearch::Unchanged) {
            settled.Content = TContent::Changed;
            continue;
        }
        if (!self->Readable) {
            settled.Content = TContent::Unreadable;
            continue;
        }
        // This member is readable and unchanged here, so its key is in the list and the search
        // cannot run off the end. The first entry of the key is the earliest such file; when that
        // is another member, the bytes were held before.
        settled.HeldEarlier =
            std::lower_bound(unchanged.begin(), unchanged.end(), std::pair{self->SameAs, std::size_t{0}})->second != m;
        settled.AudioHeldEarlier = self->HasAudio && std::lower_bound(unchangedAudio.begin(), unchangedAudio.end(),
                                                                      std::pair{self->AudioAs, std::size_t{0}})
                                                             ->second != m;
        // Files found after it too: its bytes may be held by a later file only. Of several, the
        // one that stays is its match.
        if (const auto same = firstOther(bytes, self->SameAs, [&](std::size_t c) { return c != m; })) {
            // One file with the same bytes is proof enough, so this answer is given even while
            // other members are still unread.
            settled.Content = TContent::Same;
            settled.Match = static_cast<std::uint32_t>(*same);
            continue;
        }
        // An unread member may yet turn out to hold the same bytes, so neither the same audio nor
        // a difference can be claimed before all are known.
        if (unknown > 0)
            continue;
        const auto sameAudio =
            self->HasAudio
                ? firstOther(audio, self->AudioAs,
                             [&](std::size_t c) { return c != m && known[c - start]->SameAs != self->SameAs; })
                : std::nullopt;
        // What is left once no other member shares the bytes. The same audio comes first; failing
        // that, an earlier file that changed keeps the answer unverified and is named as the
        // match. Differs needs a second readable file, and the count includes this one: if it is
        // 1, there was nothing to compare with and the answer is Unreadable.
        if (sameAudio) {
            settled.Content = TContent::SameAudio;
            settled.Match = static_cast<std::uint32_t>(*sameAudio);
            settled.HeldEarlier = false;
        } else if (firstChanged && *firstChanged < m) // it may have been its copy: that is not known, and never will be
            settled.Match = static_cast<std::uint32_t>(*firstChanged);
        else
            settled.Content = readable > 1 ? TContent::Differs : TContent::Unreadable;
    }
}

bool TMatches::HeldEarlier(const TFindedFile& entry) const
{
    const std::optional<std::size_t> member = MemberOf(entry.FoundOrder);
    return member && FSettled[*member].HeldEarlier;
}

bool TMatches::AudioHeldEarlier(const TFindedFile& entry) const
{
    const std::optional<std::size_t> member = MemberOf(entry.FoundOrder);
    return member && FSettled[*member].AudioHeldEarlier;
}

// Tries the list's own name, then one learned from a reading, then the folder's names when the
// inode field holds a place among them. Nothing means that the file is known only by its numbers
// so far.
std::optional<std::string_view> TMatches::KnownName(const TMember& member) const
{
    if (member.NameAt != 0)
        return FFiles->Folder(member.Folder).Names.At(member.NameAt);
    if (const auto name = FNames.find(member.FoundOrder); name != FNames.end())
        return name->second;
    if (const TFolder& folder = FFiles->Folder(member.Folder); folder.InodesMove())
        return folder.Names.At(static_cast<std::uint32_t>(member.Ino)); // kept in its inode's place
    return std::nullopt;
}

// An ellipsis stands in for a name not known yet, so the result is for showing and not for opening
// a file.
std::string TMatches::NameOf(const TMember& member) const
{
    return FFiles->Folder(member.Folder).Path + std::string(KnownName(member).value_or("…"));
}

std::optional<TMatches::TResolved> TMatches::Resolve(const TFindedFile& entry) const
{
    const std::optional<std::size_t> member = MemberOf(entry.FoundOrder);
    return member ? Resolve(*member) : std::nullopt;
}

// Builds the full name of the match as a new string on each call; ContentOf answers without that
// cost.
std::optional<TMatches::TMatch> TMatches::MatchOf(const TFindedFile& entry) const
{
    const auto match = Resolve(entry);
    if (!match)
        return std::nullopt;
    return TMatch{match->first, NameOf(*match->second), match->second->FoundOrder};
}

std::optional<TContent> TMatches::ContentOf(const TFindedFile& entry) const
{
    const auto match = Resolve(entry);
    return match ? std::optional(match->first) : std::nullopt;
}

// Copies out the groups that still need reading, with their own folder and name tables, so the
// result does not point back into the list. A group goes out whole, members already read included.
TGroupFiles TMatches::Unverified() const
{
    TGroupFiles groups;
    std::unordered_map<std::uint32_t, std::uint32_t> folders; // the list's -> the groups'
    for (std::size_t g = 0; g + 1 < FGroupStarts.size(); ++g) {
        if (GroupRead(g))
            continue;
        groups.Starts.push_back(groups.Files.size());
        for (std::size_t m = FGroupStarts[g]; m < FGroupStarts[g + 1]; ++m) {
            const TMember& member = FMembers[m];
            const TFolder& folder = FFiles->Folder(member.Folder);
            // The number of folders is taken before the insertion, so it equals the place the
            // folder gets in groups.Folders: list folders 7, 3, 7 become 0, 1, 0.
            const auto [ref, added] = folders.try_emplace(member.Folder, static_cast<std::uint32_t>(folders.size()));
            if (added)
                groups.Folders.push_back({folder.Path, folder.Id});
            TGroupFiles::TFile& file = groups.Files.emplace_back();
            file.Identity = {{folder.FileDev, folder.InoOf(member.Ino)}, member.Size, member.Stamp};
            file.FoundOrder = member.FoundOrder;
            file.Folder = ref->second;
            const std::optional<std::string_view> name = KnownName(member);
            // 0 again means no name, so the file has to be found by its identity.
            file.NameAt = name ? groups.Names.Add(*name) : 0;
        }
    }
    // The end of the last group is added only when there is one, so with nothing to read Starts
    // stays empty.
    if (!groups.Files.empty())
        groups.Starts.push_back(groups.Files.size());
    return groups;
}

// Takes results in any number and order. Those of files in no group are stored too, and count if a
// later Build puts the file in one.
void TMatches::Learn(const std::vector<TFileContent>& contents)
{
    std::vector<std::size_t> groups;
    for (const TFileContent& content : contents) {
        // Done before the test below, because a result may bring only a name and no reading.
        if (!content.Name.empty())
            FNames[content.FoundOrder] = content.Name;
        // A file that changed since the search stays so: a reading begun before cannot undo it.
        const auto known = FKnown.find(content.FoundOrder);
        if (!content.Read || (known != FKnown.end() && known->second.Since != TSinceSearch::Unchanged))
            continue;
        FKnown[content.FoundOrder] = {content.Readable, content.SameAs, content.HasAudio, content.AudioAs,
                                      content.Since};
        if (const auto member = MemberOf(content.FoundOrder))
            groups.push_back(GroupOf(*member));
    }
    // Several results often belong to one group; without repeats, each group is settled once per
    // call.
    std::sort(groups.begin(), groups.end());
    groups.erase(std::unique(groups.begin(), groups.end()), groups.end());
    for (const std::size_t group : groups) {
        // The flag lets a group add to FVerified only when it first becomes complete; later
        // results for it would count it twice.
        if (!FGroupsRead[group] && GroupRead(group)) {
            FGroupsRead[group] = true;
            FVerified += FlaggedIn(group);
        }
        Settle(group);
    }
}

// Goes through Learn as a finished reading, so the counts and the group's answers follow. The file
// names itself as holder of its bytes and audio, and the first change learned of it stays.
void TMatches::LearnChanged(std::uint32_t foundOrder, TSinceSearch how)
{
    TFileContent changed;
    changed.FoundOrder = changed.SameAs = changed.AudioAs = foundOrder;
    changed.Read = true;
    changed.Since = how;
    Learn({changed});
}

// Gives a file that can be opened by path, so it gives nothing while the name is unknown.
std::optional<TMatchFile> TMatches::FileOfMember(std::size_t member) const
{
    const TMember& m = FMembers[member];
    const std::optional<std::string_view> name = KnownName(m);
    if (!name)
        return std::nullopt;
    const TFolder& folder = FFiles->Folder(m.Folder);
    return TMatchFile{m.FoundOrder,
                      folder.Path,
                      folder.Id,
                      std::string(*name),
                      {{folder.FileDev, folder.InoOf(m.Ino)}, m.Size, m.Stamp}};
}

std::optional<TMatchFile> TMatches::FileOf(std::uint32_t foundOrder) const
{
    const std::optional<std::size_t> member = MemberOf(foundOrder);
    return member ? FileOfMember(*member) : std::nullopt;
}

std::optional<TFileIdentity> TMatches::IdentityOf(std::uint32_t foundOrder) const
{
    const std::optional<std::size_t> member = MemberOf(foundOrder);
    if (!member)
        return std::nullopt;
    const TMember& m = FMembers[*member];
    return TFileIdentity{{FFiles->Folder(m.Folder).FileDev, m.Ino}, m.Size, m.Stamp};
}

// Unlike FileOf, still answers for a member whose name is unknown: the name is then empty, and the
// folder and identity are what there is to find it by. The identity can be taken unchecked, as the
// member was found above.
std::optional<TMatchFile> TMatches::PlaceOf(std::uint32_t foundOrder) const
{
    const std::optional<std::size_t> member = MemberOf(foundOrder);
    if (!member)
        return std::nullopt;
    if (std::optional<TMatchFile> named = FileOfMember(*member))
        return named;
    const TFolder& folder = FFiles->Folder(FMembers[*member].Folder);
    return TMatchFile{foundOrder, folder.Path, folder.Id, {}, *IdentityOf(foundOrder)};
}

// What happened to the other file outweighs any comparison, so it is tested first. After that both
// must have been read: files 10 and 14 that both have 10 as SameAs are Same, and with 10 and 14
// they are Other, even if their audio agrees.
TKinship TMatches::KinshipOf(std::uint32_t foundOrder, std::uint32_t other) const
{
    const auto known = FKnown.find(other);
    if (known != FKnown.end() && known->second.Since == TSinceSearch::Gone)
        return TKinship::Gone;
    if (known != FKnown.end() && known->second.Since == TSinceSearch::Changed)
        return TKinship::Changed;
    const auto self = FKnown.find(foundOrder);
    const bool selfRead =
        self != FKnown.end() && self->second.Since == TSinceSearch::Unchanged && self->second.Readable;
    if (known != FKnown.end() && known->second.Readable && selfRead)
        return known->second.SameAs == self->second.SameAs ? TKinship::Same : TKinship::Other;
    return TKinship::Unknown;
}

// Lists the rest of the group in found order, so the first found comes first unless it is the file
// asked about.
std::vector<TMatches::TLookAlike> TMatches::LookAlikesOf(std::uint32_t foundOrder) const
{
    std::vector<TLookAlike> others;
    const std::optional<std::size_t> member = MemberOf(foundOrder);
    if (!member)
        return others;
    const std::size_t group = GroupOf(*member);
    for (std::size_t m = FGroupStarts[group]; m < FGroupStarts[group + 1]; ++m) {
        if (m != *member)
            others.push_back({FMembers[m].FoundOrder, KinshipOf(foundOrder, FMembers[m].FoundOrder)});
    }
    return others;
}

std::optional<std::size_t> TMatches::GroupOfFile(std::uint32_t foundOrder) const
{
    const std::optional<std::size_t> member = MemberOf(foundOrder);
    return member ? std::optional(GroupOf(*member)) : std::nullopt;
}

// The group number is not checked: it must come from GroupOfFile, with no Build or Clear since.
std::vector<std::uint32_t> TMatches::FilesOfGroup(std::size_t group) const
{
    std::vector<std::uint32_t> files;
    for (std::size_t m = FGroupStarts[group]; m < FGroupStarts[group + 1]; ++m)
        files.push_back(FMembers[m].FoundOrder);
    return files;
}

// Falls back to the file's own found order when nothing reliable is known, so a caller grouping
// files by this value needs no special case.
std::uint32_t TMatches::SameBytesAs(std::uint32_t foundOrder) const
{
    const auto known = FKnown.find(foundOrder);
    if (known == FKnown.end() || known->second.Since != TSinceSearch::Unchanged || !known->second.Readable)
        return foundOrder;
    return known->second.SameAs;
}

std::uint32_t TMatches::SameAudioAs(std::uint32_t foundOrder) const
{
    const auto known = FKnown.find(foundOrder);
    if (known == FKnown.end() || known->second.Since != TSinceSearch::Unchanged || !known->second.Readable ||
        !known->second.HasAudio)
        return foundOrder;
    return known->second.AudioAs;
}

// A file with audio is compared by audio alone, and one without by its bytes. If a file with audio
// has changed, SameAudioAs gives back its own found order.
std::uint32_t TMatches::SameMusicAs(std::uint32_t foundOrder) const
{
    const auto known = FKnown.find(foundOrder);
    return known != FKnown.end() && known->second.HasAudio ? SameAudioAs(foundOrder) : SameBytesAs(foundOrder);
}

// Visits a group not fully read once, whole, with false; a group that is read is split by content
// and each part visited with true. The span covers a buffer used again for the next visit, so the
// visitor must not keep it.
void TMatches::ForEachContent(bool sameMusic, const std::function<void(std::span<const TGroupFile>, bool)>& visit) const
{
    std::vector<TGroupFile> files;
    std::vector<std::pair<std::uint32_t, TGroupFile>> bySame; // readable files, by the first holding their content
    for (std::size_t g = 0; g + 1 < FGroupStarts.size(); ++g) {
        const auto fileOf = [](const TMember& m) { return TGroupFile{m.FoundOrder, m.Folder, m.NameAt != 0}; };
        if (!FGroupsRead[g]) {
            files.clear();
            for (std::size_t m = FGroupStarts[g]; m < FGroupStarts[g + 1]; ++m)
                files.push_back(fileOf(FMembers[m]));
            visit(files, false);
            continue;
        }
        bySame.clear();
        for (std::size_t m = FGroupStarts[g]; m < FGroupStarts[g + 1]; ++m) {
            // The lookup cannot fail: the group is flagged as read only when every member has an
            // entry, and entries go only in Clear.
            const TKnown& known = FKnown.at(FMembers[m].FoundOrder);
            if (known.Readable)
                bySame.emplace_back(sameMusic && known.HasAudio ? known.AudioAs : known.SameAs, fileOf(FMembers[m]));
        }
        // Stable: each content's files stay in found order.
        std::stable_sort(bySame.begin(), bySame.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        // Each run of equal keys is one content. Files 10, 14, 17 and 20 with keys 10, 14, 10, 20
        // give one visit, for 10 and 17; 14 and 20 stand alone and are passed over.
        for (std::size_t i = 0; i < bySame.size();) {
            files.clear();
            const std::uint32_t same = bySame[i].first;
            for (; i < bySame.size() && bySame[i].first == same; ++i)
                files.push_back(bySame[i].second);
            if (files.size() >= 2)
                visit(files, true);
        }
    }
}
