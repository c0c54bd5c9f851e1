#include "uQuillonAux.h"

#include "FileOps.h"

#include <algorithm>
#include <numeric>

const TFolder TFileInfo::NoFolder;

namespace {

bool RemoveEntryFile(const TFindedFile& entry)
{
    return RemoveFoundFile({.Folder = entry.Info.Path(),
                            .FolderId = entry.Info.Folder->Id,
                            .Name = entry.Info.Name(),
                            .Id = entry.Id(),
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

// ---- TProbeIndex: (size, byte) keys with a count per key ----

std::uint64_t TProbeIndex::KeyOf(const TFileProbe& probe)
{
    // Sizes stay far below 2^55, so size and byte fit one word; +1 keeps 0 free for "unused".
    return (static_cast<std::uint64_t>(probe.Size) << 8 | probe.MiddleByte) + 1;
}

void TProbeIndex::Add(const TFileProbe& probe)
{
    ++FSlots.Get(KeyOf(probe)).Count;
}

void TProbeIndex::AddUnlisted(const TFileProbe& probe, std::uint32_t foundOrder)
{
    TSlot& slot = FSlots.Get(KeyOf(probe));
    ++slot.Count;
    slot.Unlisted = foundOrder + 1;
}

void TProbeIndex::Unlist(const TFileProbe& probe, std::uint32_t foundOrder)
{
    FSlots.Get(KeyOf(probe)).Unlisted = foundOrder + 1;
}

std::uint32_t TProbeIndex::Count(const TFileProbe& probe) const
{
    const TSlot* slot = FSlots.Lookup(KeyOf(probe));
    return slot ? slot->Count : 0;
}

std::optional<std::uint32_t> TProbeIndex::UnlistedFile(const TFileProbe& probe) const
{
    const TSlot* slot = FSlots.Lookup(KeyOf(probe));
    if (!slot || slot->Unlisted == 0)
        return std::nullopt;
    return slot->Unlisted - 1;
}

TProbeIndex TProbeIndex::Unlisted() const
{
    TProbeIndex unlisted = *this;
    unlisted.FSlots.ForEach([](TSlot& slot) { slot.Count = slot.Unlisted != 0 ? 1 : 0; });
    return unlisted;
}

void TProbeIndex::Remove(const TFileProbe& probe)
{
    // The key stays behind with no count: later keys that passed it are still found.
    if (FSlots.Lookup(KeyOf(probe)))
        --FSlots.Get(KeyOf(probe)).Count;
}

void TProbeIndex::Clear()
{
    FSlots.Clear();
}

// ---- TListFindedFiles ----

TListFindedFiles::TListFindedFiles(TListPrompts prompts) : FPrompts(std::move(prompts)) {}

TFindedFile& TListFindedFiles::Add(TFolder& folder, std::string_view name, const TFindedFile& entry)
{
    TFindedFile& added = FItems.push_back(entry);
    added.Info = {&folder, folder.Names.Add(name)};
    if (added.Probe.Probed)
        FIndex.Add(added.Probe);
    added.FoundOrder = FFound++;
    return added;
}

void TListFindedFiles::AddUnlisted(const TFileProbe& probe, const TFileId& id)
{
    if (probe.Probed) {
        FIndex.AddUnlisted(probe, FFound);
        FUnlisted.push_back({FFound, id.Ino});
    }
    ++FFound;
}

TFolder& TListFindedFiles::InternFolder(const std::string& path, const TFileId& id, std::uint64_t fileDev)
{
    // A scan reports the files of one folder together: comparing with the last folder suffices.
    if (!FFolders.empty() && FFolders.back()->Path == path && FFolders.back()->Id == id &&
        FFolders.back()->FileDev == fileDev)
        return *FFolders.back();
    if (!FFolders.empty())
        FFolders.back()->Names.Bytes.shrink_to_fit(); // its files are all in: no room kept for more
    FFolders.push_back(std::make_unique<TFolder>(TFolder{path, id, fileDev, FFound, {}}));
    return *FFolders.back();
}

std::optional<TListFindedFiles::TUnlistedFile> TListFindedFiles::UnlistedFile(const TFileProbe& probe) const
{
    const std::optional<std::uint32_t> order = FIndex.UnlistedFile(probe);
    if (!order)
        return std::nullopt;
    std::size_t low = 0, high = FUnlisted.size();
    while (low < high) {
        const std::size_t middle = (low + high) / 2;
        if (FUnlisted[middle].FoundOrder < *order)
            low = middle + 1;
        else
            high = middle;
    }
    const auto folder = std::upper_bound(FFolders.begin(), FFolders.end(), *order,
                                         [](std::uint32_t o, const auto& f) { return o < f->FirstFound; });
    if (low == FUnlisted.size() || FUnlisted[low].FoundOrder != *order || folder == FFolders.begin())
        return std::nullopt;
    return TUnlistedFile{*order, std::prev(folder)->get(), FUnlisted[low].Ino};
}

void TListFindedFiles::Delete(int index)
{
    if (Items(index).Probe.Probed)
        FIndex.Remove(Items(index).Probe);
    FItems.erase(static_cast<std::size_t>(index));
}

void TListFindedFiles::Clear()
{
    FItems.clear();
    FIndex.Clear();
    FFolders.clear();
    FUnlisted.clear();
    FFound = 0;
}

template <class From>
void TListFindedFiles::Reorder(From from)
{
    FItems.Permute(from);
}

void TListFindedFiles::Sort(int (*compare)(const TFindedFile&, const TFindedFile&))
{
    // Stable, so that equal names keep their scan order in every run.
    std::vector<std::uint32_t> order(FItems.size());
    std::iota(order.begin(), order.end(), 0U);
    std::stable_sort(order.begin(), order.end(),
                     [&](std::uint32_t a, std::uint32_t b) { return compare(FItems[a], FItems[b]) < 0; });
    Reorder([&](std::size_t i) { return order[i]; });
}

namespace {

std::uint64_t NameWord(std::string_view name, std::size_t from)
{
    std::uint64_t word = 0;
    for (std::size_t i = from; i < from + 8; ++i)
        word = word << 8 | (i < name.size() ? static_cast<unsigned char>(name[i]) : 0U);
    return word;
}

} // namespace

void TListFindedFiles::SortByName()
{
    // Sorted by the names' first eight bytes, which tell most names apart without reaching into
    // the entries again; only the runs that share them are sorted further, by the next eight.
    std::vector<TNameKey> keys(FItems.size());
    for (std::uint32_t i = 0; i < keys.size(); ++i)
        keys[i] = {NameWord(FItems[i].Info.Name(), 0), i};
    const auto byWord = [](const TNameKey& a, const TNameKey& b) { return a.Word < b.Word; };
    std::sort(keys.begin(), keys.end(), byWord);
    SortRuns(keys, 0, keys.size(), 8);
    Reorder([&](std::size_t i) { return keys[i].Index; });
}

void TListFindedFiles::SortRuns(std::vector<TNameKey>& keys, std::size_t begin, std::size_t end, std::size_t offset)
{
    for (std::size_t run = begin; run < end;) {
        std::size_t next = run + 1;
        while (next < end && keys[next].Word == keys[run].Word)
            ++next;
        if (next - run > 1) {
            bool longer = false;
            for (std::size_t i = run; i < next; ++i) {
                const std::string_view name = FItems[keys[i].Index].Info.Name();
                keys[i].Word = NameWord(name, offset);
                longer = longer || name.size() > offset;
            }
            if (longer) {
                std::sort(keys.begin() + static_cast<std::ptrdiff_t>(run), keys.begin() + static_cast<std::ptrdiff_t>(next),
                          [](const TNameKey& a, const TNameKey& b) { return a.Word < b.Word; });
                SortRuns(keys, run, next, offset + 8);
            } else {
                // The same name: the order they were found in, as the stable sort keeps them.
                std::sort(keys.begin() + static_cast<std::ptrdiff_t>(run), keys.begin() + static_cast<std::ptrdiff_t>(next),
                          [this](const TNameKey& a, const TNameKey& b) {
                              return FItems[a.Index].FoundOrder < FItems[b.Index].FoundOrder;
                          });
            }
        }
        run = next;
    }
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
    bool inOrder = true;
    FItems.erase_if([&](const TFindedFile& entry) {
        if (entry.Duplicate)
            return false;
        if (entry.Probe.Probed) {
            FIndex.Unlist(entry.Probe, entry.FoundOrder);
            inOrder = inOrder && (FUnlisted.empty() || FUnlisted.back().FoundOrder < entry.FoundOrder);
            FUnlisted.push_back({entry.FoundOrder, entry.Ino});
        }
        return true;
    });
    if (inOrder)
        return;
    // Dropped from a list sorted otherwise than by the search's order: put them back in it.
    std::vector<TUnlisted> unlisted;
    for (std::size_t i = 0; i < FUnlisted.size(); ++i)
        unlisted.push_back(FUnlisted[i]);
    std::sort(unlisted.begin(), unlisted.end(),
              [](const TUnlisted& a, const TUnlisted& b) { return a.FoundOrder < b.FoundOrder; });
    FUnlisted.clear();
    for (const TUnlisted& file : unlisted)
        FUnlisted.push_back(file);
}

int TListFindedFiles::CountDuplicates() const
{
    int count = 0;
    for (int i = 0; i < Count(); ++i)
        count += Items(i).Duplicate ? 1 : 0;
    return count;
}

int TListFindedFiles::CountSelected() const
{
    int count = 0;
    for (int i = 0; i < Count(); ++i)
        count += Items(i).Selected ? 1 : 0;
    return count;
}

void TListFindedFiles::ClearSelection()
{
    for (int i = 0; i < Count(); ++i)
        Items(i).Selected = false;
}

bool TListFindedFiles::AttachToGrid(TGridObjects& grid, int col, bool hasHeader)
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
        const TFindedFile& entry = FItems[i];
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
    FItems.erase_if([&](const TFindedFile& entry) {
        const bool drop = gone[i++];
        if (drop && entry.Probe.Probed)
            FIndex.Remove(entry.Probe);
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
    std::vector<std::uint32_t> byFoundOrder(FItems.size());
    std::iota(byFoundOrder.begin(), byFoundOrder.end(), 0U);
    std::sort(byFoundOrder.begin(), byFoundOrder.end(),
              [this](std::uint32_t a, std::uint32_t b) { return FItems[a].FoundOrder < FItems[b].FoundOrder; });
    TProbeIndex earlier = FIndex.Unlisted();
    for (const std::uint32_t i : byFoundOrder) {
        TFindedFile& entry = FItems[i];
        if (!entry.Probe.Probed)
            continue;
        entry.Duplicate = earlier.Contains(entry.Probe);
        earlier.Add(entry.Probe);
    }
}

int CompareByName(const TFindedFile& a, const TFindedFile& b)
{
    // Names compare as unsigned bytes, a proper prefix first.
    const int c = a.Info.Name().compare(b.Info.Name());
    return (c > 0) - (c < 0);
}
