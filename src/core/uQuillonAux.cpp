#include "uQuillonAux.h"

#include "FileOps.h"

#include <algorithm>

const TFolder TFileInfo::NoFolder;

namespace {

bool RemoveEntryFile(const TFindedFile& entry)
{
    return RemoveFoundFile({.Folder = entry.Info.Path(),
                            .FolderId = entry.Info.Folder->Id,
                            .Name = entry.Info.Name,
                            .Id = entry.Id,
                            .Size = entry.Probe.Size,
                            .ModifiedNs = entry.ModifiedNs}) == TRemoveResult::Removed;
}

} // namespace

std::string CannotOpenMessage(const std::string& fileName)
{
    return "fisierul \"" + fileName + "\" nu poate fi deschis\r\ntrecem peste el ?";
}

std::string CannotDeleteMessage(const std::string& fullName)
{
    return "eroare la stergerea fisierului : " + fullName;
}

// ---- TProbeIndex: open addressing over (size, byte) keys, with a count per key ----

std::uint64_t TProbeIndex::KeyOf(const TFileProbe& probe)
{
    // Sizes stay far below 2^55, so size and byte fit one word; +1 keeps 0 free for "unused".
    return (static_cast<std::uint64_t>(probe.Size) << 8 | probe.MiddleByte) + 1;
}

std::size_t TProbeIndex::Find(std::uint64_t key) const
{
    const std::size_t mask = FSlots.size() - 1;
    std::size_t i = static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ULL) >> 20) & mask;
    while (FSlots[i].Key != 0 && FSlots[i].Key != key)
        i = (i + 1) & mask;
    return i;
}

void TProbeIndex::Grow()
{
    std::vector<TSlot> old = std::move(FSlots);
    FSlots.assign(old.empty() ? 1024 : old.size() * 2, TSlot{});
    FUsed = 0;
    for (const TSlot& slot : old) {
        if (slot.Count > 0) {
            FSlots[Find(slot.Key)] = slot;
            ++FUsed;
        }
    }
}

TProbeIndex::TSlot& TProbeIndex::SlotFor(const TFileProbe& probe)
{
    if ((FUsed + 1) * 2 > FSlots.size())
        Grow();
    TSlot& slot = FSlots[Find(KeyOf(probe))];
    if (slot.Key == 0) {
        slot.Key = KeyOf(probe);
        ++FUsed;
    }
    return slot;
}

void TProbeIndex::Add(const TFileProbe& probe)
{
    ++SlotFor(probe).Count;
}

void TProbeIndex::AddUnlisted(const TFileProbe& probe, std::uint32_t foundOrder)
{
    TSlot& slot = SlotFor(probe);
    ++slot.Count;
    slot.Unlisted = foundOrder + 1;
}

void TProbeIndex::Unlist(const TFileProbe& probe, std::uint32_t foundOrder)
{
    SlotFor(probe).Unlisted = foundOrder + 1;
}

std::uint32_t TProbeIndex::Count(const TFileProbe& probe) const
{
    return FSlots.empty() ? 0 : FSlots[Find(KeyOf(probe))].Count;
}

std::optional<std::uint32_t> TProbeIndex::UnlistedFile(const TFileProbe& probe) const
{
    if (FSlots.empty())
        return std::nullopt;
    const TSlot& slot = FSlots[Find(KeyOf(probe))];
    if (slot.Unlisted == 0)
        return std::nullopt;
    return slot.Unlisted - 1;
}

TProbeIndex TProbeIndex::Unlisted() const
{
    TProbeIndex unlisted;
    unlisted.FSlots = FSlots;
    unlisted.FUsed = FUsed;
    for (TSlot& slot : unlisted.FSlots)
        slot.Count = slot.Unlisted != 0 ? 1 : 0;
    return unlisted;
}

void TProbeIndex::Remove(const TFileProbe& probe)
{
    if (FSlots.empty())
        return;
    TSlot& slot = FSlots[Find(KeyOf(probe))];
    if (slot.Count > 0)
        --slot.Count; // the key stays behind, so later keys of its chain are still found
}

void TProbeIndex::Clear()
{
    FSlots.clear();
    FUsed = 0;
}


// ---- TListFindedFiles ----

TListFindedFiles::TListFindedFiles(TListPrompts prompts) : FPrompts(std::move(prompts)) {}

void TListFindedFiles::Add(std::unique_ptr<TFindedFile> entry)
{
    if (entry->Probe.Probed)
        FIndex.Add(entry->Probe);
    entry->FoundOrder = FFound++;
    FItems.push_back(std::move(entry));
}

void TListFindedFiles::AddUnlisted(const TFileProbe& probe, const TFileId& id)
{
    if (probe.Probed) {
        FIndex.AddUnlisted(probe, FFound);
        FUnlisted.push_back({FFound, id.Ino});
    }
    ++FFound;
}

const TFolder& TListFindedFiles::InternFolder(const std::string& path, const TFileId& id)
{
    // A scan reports the files of one folder together: comparing with the last folder suffices.
    if (FFolders.empty() || FFolders.back()->Path != path || FFolders.back()->Id != id)
        FFolders.push_back(std::make_unique<TFolder>(TFolder{path, id, FFound}));
    return *FFolders.back();
}

std::optional<TListFindedFiles::TUnlistedFile> TListFindedFiles::UnlistedFile(const TFileProbe& probe) const
{
    const std::optional<std::uint32_t> order = FIndex.UnlistedFile(probe);
    if (!order)
        return std::nullopt;
    const auto unlisted = std::lower_bound(FUnlisted.begin(), FUnlisted.end(), *order,
                                           [](const TUnlisted& u, std::uint32_t o) { return u.FoundOrder < o; });
    const auto folder = std::upper_bound(FFolders.begin(), FFolders.end(), *order,
                                         [](std::uint32_t o, const auto& f) { return o < f->FirstFound; });
    if (unlisted == FUnlisted.end() || unlisted->FoundOrder != *order || folder == FFolders.begin())
        return std::nullopt;
    return TUnlistedFile{*order, std::prev(folder)->get(), unlisted->Ino};
}

void TListFindedFiles::Delete(int index)
{
    const auto at = FItems.begin() + index;
    if ((*at)->Probe.Probed)
        FIndex.Remove((*at)->Probe);
    FItems.erase(at);
}

void TListFindedFiles::Clear()
{
    FItems.clear();
    FIndex.Clear();
    FFolders.clear();
    FUnlisted.clear();
    FFound = 0;
}

void TListFindedFiles::Sort(int (*compare)(const TFindedFile&, const TFindedFile&))
{
    // Stable, so that equal names keep their scan order in every run.
    std::stable_sort(FItems.begin(), FItems.end(),
                     [compare](const auto& a, const auto& b) { return compare(*a, *b) < 0; });
}

void TListFindedFiles::SortByName()
{
    struct TKeyed {
        std::uint64_t High, Low; // the name's first sixteen bytes, most significant first
        std::string_view Name;   // the whole name, reached only when those are equal
        std::uint32_t FoundOrder;
        std::uint32_t Index;     // where the entry stands now
    };
    const auto bytes = [](std::string_view name, std::size_t from) {
        std::uint64_t word = 0;
        for (std::size_t i = from; i < from + 8; ++i)
            word = word << 8 | (i < name.size() ? static_cast<unsigned char>(name[i]) : 0U);
        return word;
    };
    std::vector<TKeyed> keyed;
    keyed.reserve(FItems.size());
    for (std::uint32_t i = 0; i < FItems.size(); ++i) {
        const std::string_view name = FItems[i]->Info.Name;
        keyed.push_back({bytes(name, 0), bytes(name, 8), name, FItems[i]->FoundOrder, i});
    }
    // Equal names keep the order they were found in, as the stable sort keeps them.
    std::sort(keyed.begin(), keyed.end(), [](const TKeyed& a, const TKeyed& b) {
        if (a.High != b.High)
            return a.High < b.High;
        if (a.Low != b.Low)
            return a.Low < b.Low;
        if (const int c = a.Name.compare(b.Name); c != 0)
            return c < 0;
        return a.FoundOrder < b.FoundOrder;
    });
    std::vector<std::unique_ptr<TFindedFile>> sorted;
    sorted.reserve(FItems.size());
    for (const TKeyed& key : keyed)
        sorted.push_back(std::move(FItems[key.Index]));
    FItems = std::move(sorted);
}

std::pair<std::uint8_t, bool> TListFindedFiles::ReadMiddleByte(const std::string& fileName) const
{
    return AcceptProbe(ProbeMiddleByte(fileName), {}, fileName);
}

std::pair<std::uint8_t, bool> TListFindedFiles::AcceptProbe(const TMiddleByte& probe, std::string_view folder,
                                                            std::string_view name) const
{
    if (probe.Status == TProbeStatus::CannotOpen && FPrompts.CannotOpen)
        FPrompts.CannotOpen(CannotOpenMessage(std::string(folder).append(name)));
    return {probe.Byte, probe.Status == TProbeStatus::Read};
}

bool TListFindedFiles::IsDuplicate(const TFileProbe& probe) const
{
    return probe.Probed && FIndex.Contains(probe);
}

void TListFindedFiles::RemoveNotDuplicates()
{
    std::erase_if(FItems, [this](const auto& entry) {
        if (entry->Duplicate)
            return false;
        if (entry->Probe.Probed) {
            FIndex.Unlist(entry->Probe, entry->FoundOrder);
            FUnlisted.push_back({entry->FoundOrder, entry->Id.Ino});
        }
        return true;
    });
    std::sort(FUnlisted.begin(), FUnlisted.end(),
              [](const TUnlisted& a, const TUnlisted& b) { return a.FoundOrder < b.FoundOrder; });
}

int TListFindedFiles::CountDuplicates() const
{
    return static_cast<int>(std::count_if(FItems.begin(), FItems.end(), [](const auto& e) { return e->Duplicate; }));
}

int TListFindedFiles::CountSelected() const
{
    return static_cast<int>(std::count_if(FItems.begin(), FItems.end(), [](const auto& e) { return e->Selected; }));
}

void TListFindedFiles::ClearSelection()
{
    for (const auto& entry : FItems)
        entry->Selected = false;
}

bool TListFindedFiles::AttachToGrid(TGridObjects& grid, int col, bool hasHeader) const
{
    const int firstRow = hasHeader ? 1 : 0;
    if (FItems.empty() || grid.RowCount() != Count() + firstRow)
        return false;
    for (int i = 0; i < Count(); ++i)
        grid.SetObject(col, i + firstRow, &Items(i));
    return true;
}

void TListFindedFiles::DeleteSelected()
{
    // One pass, each marked file tried once; the entries of deleted files go in one sweep at the
    // end, so that the grid can still show every entry while a question is open.
    std::vector<bool> gone(FItems.size(), false);
    bool anyGone = false;
    for (std::size_t i = 0; i < FItems.size(); ++i) {
        const TFindedFile& entry = *FItems[i];
        if (!entry.Selected)
            continue;
        if (RemoveEntryFile(entry)) {
            gone[i] = anyGone = true;
        } else if (FPrompts.AbortDeleting && FPrompts.AbortDeleting(CannotDeleteMessage(entry.Info.FullName()))) {
            break;
        }
    }
    if (!anyGone)
        return;
    std::size_t i = 0;
    std::erase_if(FItems, [&](const auto& entry) {
        const bool drop = gone[i++];
        if (drop && entry->Probe.Probed)
            FIndex.Remove(entry->Probe);
        return drop;
    });
    RefreshDuplicates();
}

bool TListFindedFiles::DeleteFileAt(int index)
{
    if (!RemoveEntryFile(Items(index)))
        return false;
    Delete(index);
    RefreshDuplicates();
    return true;
}

void TListFindedFiles::RefreshDuplicates()
{
    // The duplicate test run again, in the order the files were found, over the files that are
    // left; the originals dropped from the list come first in their groups and are still there.
    std::vector<TFindedFile*> byFoundOrder(FFound, nullptr);
    for (const auto& entry : FItems)
        byFoundOrder[entry->FoundOrder] = entry.get();
    TProbeIndex earlier = FIndex.Unlisted();
    for (TFindedFile* entry : byFoundOrder) {
        if (!entry || !entry->Probe.Probed)
            continue;
        entry->Duplicate = earlier.Contains(entry->Probe);
        earlier.Add(entry->Probe);
    }
}

int CompareByName(const TFindedFile& a, const TFindedFile& b)
{
    // std::string compares as unsigned bytes, a proper prefix first.
    const int c = a.Info.Name.compare(b.Info.Name);
    return (c > 0) - (c < 0);
}
