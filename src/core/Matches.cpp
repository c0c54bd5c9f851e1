#include "Matches.h"

#include "FileOps.h"

#include <algorithm>

TSinceSearch SinceSearch(const TFoundFile& file)
{
    const std::optional<TRemoveResult> why = NotTheFoundFile(file);
    if (!why)
        return TSinceSearch::Unchanged;
    return why == TRemoveResult::FileGone || why == TRemoveResult::FolderGone ? TSinceSearch::Gone
                                                                               : TSinceSearch::Changed;
}

void TMatches::Clear()
{
    FFiles = nullptr;
    FMembers.clear();
    FGroupStarts.clear();
    FGroupSizes.clear();
    FByOrder.clear();
    FKnown.clear();
    FNames.clear();
    FKeptFolders.clear();
    FFlagged = FVerified = 0;
}

void TMatches::KeepIn(const std::function<bool(const TFolder&)>& inside)
{
    FKeptFolders.clear();
    for (const TMember& member : FMembers) {
        if (inside(FFiles->Folder(member.Folder)))
            FKeptFolders.push_back(member.Folder);
    }
    std::sort(FKeptFolders.begin(), FKeptFolders.end());
    FKeptFolders.erase(std::unique(FKeptFolders.begin(), FKeptFolders.end()), FKeptFolders.end());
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

void TMatches::Build(const TListFindedFiles& files)
{
    FFiles = &files;
    FMembers.clear();
    FGroupStarts.clear();
    FGroupSizes.clear();
    FByOrder.clear();

    std::vector<const TFindedFile*> listed;
    for (int i = 0; i < files.Count(); ++i) {
        const TFindedFile& entry = files.Items(i);
        if (entry.Probe.Probed && files.LookAlikes(entry.Probe) >= 2)
            listed.push_back(&entry);
    }
    const auto byGroupThenOrder = [](const TFindedFile* a, const TFindedFile* b) {
        return std::pair(LookAlikeKey(a->Probe), a->FoundOrder) < std::pair(LookAlikeKey(b->Probe), b->FoundOrder);
    };
    std::sort(listed.begin(), listed.end(), byGroupThenOrder);
    for (std::size_t i = 0; i < listed.size();) {
        const TFileProbe& probe = listed[i]->Probe;
        const std::size_t start = FMembers.size();
        // The file not listed is the first found of its group.
        if (const TUnlistedFile* unlisted = files.UnlistedFirst(probe))
            FMembers.push_back({unlisted->FoundOrder, unlisted->Folder, 0, unlisted->Ino, unlisted->Stamp});
        for (; i < listed.size() && LookAlike(listed[i]->Probe, probe); ++i) {
            const TFindedFile& entry = *listed[i];
            FMembers.push_back({entry.FoundOrder, entry.Info.Folder->Index, entry.Info.NameAt, entry.Ino, entry.Stamp});
        }
        if (FMembers.size() - start < 2) {
            FMembers.resize(start); // its look-alikes were not listed: nothing to match
        } else {
            FGroupStarts.push_back(start);
            FGroupSizes.push_back(probe.Size);
        }
    }
    FGroupStarts.push_back(FMembers.size());

    FByOrder.reserve(FMembers.size());
    for (std::size_t m = 0; m < FMembers.size(); ++m)
        FByOrder.emplace_back(FMembers[m].FoundOrder, m);
    std::sort(FByOrder.begin(), FByOrder.end());
    CountVerified();
}

std::optional<std::size_t> TMatches::MemberOf(std::uint32_t foundOrder) const
{
    const auto it = std::lower_bound(FByOrder.begin(), FByOrder.end(), std::pair{foundOrder, std::size_t{0}});
    if (it == FByOrder.end() || it->first != foundOrder)
        return std::nullopt;
    return it->second;
}

std::size_t TMatches::GroupOf(std::size_t member) const
{
    return static_cast<std::size_t>(std::upper_bound(FGroupStarts.begin(), FGroupStarts.end(), member) -
                                    FGroupStarts.begin()) -
           1;
}

bool TMatches::GroupRead(std::size_t group) const
{
    for (std::size_t m = FGroupStarts[group]; m < FGroupStarts[group + 1]; ++m) {
        if (!FKnown.contains(FMembers[m].FoundOrder))
            return false;
    }
    return true;
}

int TMatches::FlaggedIn(std::size_t group) const
{
    return static_cast<int>(FGroupStarts[group + 1] - FGroupStarts[group]) - 1;
}

void TMatches::CountVerified()
{
    FFlagged = FVerified = 0;
    FGroupsRead.assign(FGroupStarts.size() - 1, false);
    for (std::size_t g = 0; g < FGroupsRead.size(); ++g) {
        FFlagged += FlaggedIn(g);
        FGroupsRead[g] = GroupRead(g);
        FVerified += FGroupsRead[g] ? FlaggedIn(g) : 0;
    }
}

std::optional<TMatches::TResolved> TMatches::Resolve(std::size_t member) const
{
    const std::size_t group = GroupOf(member);
    const std::size_t start = FGroupStarts[group];
    if (member == start)
        return std::nullopt; // the first found of its group is nobody's copy
    const TMember* first = &FMembers[start];
    const auto self = FKnown.find(FMembers[member].FoundOrder);
    if (self == FKnown.end())
        return std::pair{TContent::Unverified, first};
    if (self->second.Since != TSinceSearch::Unchanged)
        return std::pair{TContent::Changed, first};
    if (!self->second.Readable)
        return std::pair{TContent::Unreadable, first};
    // Files found after it too: its bytes may be held by a later file only. Of several, the one
    // that stays is its match: in the folder kept, else the earliest found.
    const auto staysBefore = [&](const TMember* chosen, const TMember& other) {
        return !chosen || (!KeptMember(*chosen) && KeptMember(other));
    };
    bool unknown = false;
    bool anyRead = false;
    const TMember* same = nullptr;
    const TMember* sameAudio = nullptr;
    const TMember* changed = nullptr; // the earliest one that is no longer the file found
    for (std::size_t c = start; c < FGroupStarts[group + 1]; ++c) {
        if (c == member)
            continue;
        const TMember& other = FMembers[c];
        const auto known = FKnown.find(other.FoundOrder);
        if (known == FKnown.end()) {
            unknown = true;
            continue;
        }
        // One found before it that changed would have been its match; one found after it that
        // changed, or went, holds nothing of the search's any more.
        if (known->second.Since != TSinceSearch::Unchanged && !changed && c < member)
            changed = &other;
        if (!known->second.Readable)
            continue;
        anyRead = true;
        if (known->second.SameAs == self->second.SameAs) {
            if (staysBefore(same, other))
                same = &other;
        } else if (self->second.HasAudio && known->second.HasAudio && known->second.AudioAs == self->second.AudioAs &&
                   staysBefore(sameAudio, other)) {
            sameAudio = &other;
        }
    }
    if (same)
        return std::pair{TContent::Same, same};
    if (unknown)
        return std::pair{TContent::Unverified, first};
    if (sameAudio)
        return std::pair{TContent::SameAudio, sameAudio};
    // It may have been a copy of the file that changed: that is not known, and never will be.
    if (changed)
        return std::pair{TContent::Unverified, changed};
    return std::pair{anyRead ? TContent::Differs : TContent::Unreadable, first};
}

bool TMatches::HeldEarlier(const TFindedFile& entry) const
{
    const std::optional<std::size_t> member = MemberOf(entry.FoundOrder);
    const auto self = FKnown.find(entry.FoundOrder);
    if (!member || self == FKnown.end() || self->second.Since != TSinceSearch::Unchanged || !self->second.Readable)
        return false;
    for (std::size_t c = FGroupStarts[GroupOf(*member)]; c < *member; ++c) {
        const auto known = FKnown.find(FMembers[c].FoundOrder);
        if (known != FKnown.end() && known->second.Since == TSinceSearch::Unchanged && known->second.Readable &&
            known->second.SameAs == self->second.SameAs)
            return true;
    }
    return false;
}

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

std::string TMatches::NameOf(const TMember& member) const
{
    return FFiles->Folder(member.Folder).Path + std::string(KnownName(member).value_or("…"));
}

std::optional<TMatches::TResolved> TMatches::Resolve(const TFindedFile& entry) const
{
    const std::optional<std::size_t> member = MemberOf(entry.FoundOrder);
    return member ? Resolve(*member) : std::nullopt;
}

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
            const auto [ref, added] = folders.try_emplace(member.Folder, static_cast<std::uint32_t>(folders.size()));
            if (added)
                groups.Folders.push_back({folder.Path, folder.Id});
            TGroupFiles::TFile& file = groups.Files.emplace_back();
            file.Identity = {{folder.FileDev, folder.InoOf(member.Ino)}, FGroupSizes[g], member.Stamp};
            file.FoundOrder = member.FoundOrder;
            file.Folder = ref->second;
            const std::optional<std::string_view> name = KnownName(member);
            file.NameAt = name ? groups.Names.Add(*name) : 0;
        }
    }
    if (!groups.Files.empty())
        groups.Starts.push_back(groups.Files.size());
    return groups;
}

void TMatches::Learn(const std::vector<TFileContent>& contents)
{
    std::vector<std::size_t> groups;
    for (const TFileContent& content : contents) {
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
    std::sort(groups.begin(), groups.end());
    groups.erase(std::unique(groups.begin(), groups.end()), groups.end());
    for (const std::size_t group : groups) {
        if (!FGroupsRead[group] && GroupRead(group)) {
            FGroupsRead[group] = true;
            FVerified += FlaggedIn(group);
        }
    }
}

void TMatches::LearnChanged(std::uint32_t foundOrder, TSinceSearch how)
{
    TFileContent changed;
    changed.FoundOrder = changed.SameAs = changed.AudioAs = foundOrder;
    changed.Read = true;
    changed.Since = how;
    Learn({changed});
}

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
                      {{folder.FileDev, folder.InoOf(m.Ino)}, FGroupSizes[GroupOf(member)], m.Stamp}};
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
    return TFileIdentity{{FFiles->Folder(m.Folder).FileDev, m.Ino}, FGroupSizes[GroupOf(*member)], m.Stamp};
}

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

std::vector<TMatches::TLookAlike> TMatches::LookAlikesOf(std::uint32_t foundOrder) const
{
    std::vector<TLookAlike> others;
    const std::optional<std::size_t> member = MemberOf(foundOrder);
    if (!member)
        return others;
    const auto self = FKnown.find(foundOrder);
    const bool selfRead =
        self != FKnown.end() && self->second.Since == TSinceSearch::Unchanged && self->second.Readable;
    const std::size_t group = GroupOf(*member);
    for (std::size_t m = FGroupStarts[group]; m < FGroupStarts[group + 1]; ++m) {
        if (m == *member)
            continue;
        const auto known = FKnown.find(FMembers[m].FoundOrder);
        TKinship kinship = TKinship::Unknown;
        if (known != FKnown.end() && known->second.Since == TSinceSearch::Gone)
            kinship = TKinship::Gone;
        else if (known != FKnown.end() && known->second.Since == TSinceSearch::Changed)
            kinship = TKinship::Changed;
        else if (known != FKnown.end() && known->second.Readable && selfRead)
            kinship = known->second.SameAs == self->second.SameAs ? TKinship::Same : TKinship::Other;
        others.push_back({FMembers[m].FoundOrder, kinship});
    }
    return others;
}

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

void TMatches::ForEachContent(const std::function<void(std::span<const TGroupFile>, bool)>& visit) const
{
    std::vector<TGroupFile> files;
    std::vector<std::pair<std::uint32_t, TGroupFile>> bySame; // readable files, by the first holding their bytes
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
            const TKnown& known = FKnown.at(FMembers[m].FoundOrder);
            if (known.Readable)
                bySame.emplace_back(known.SameAs, fileOf(FMembers[m]));
        }
        // Stable: each content's files stay in found order.
        std::stable_sort(bySame.begin(), bySame.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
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
