/*
 * Holds the files one search found, tests them for look-alikes, puts them in order, and deletes or
 * trashes the marked ones. During a scan, InternFolder gives a folder's index, and Add or
 * AddUnlisted takes each file under it; both tell FTest, so a file that gets no entry can still
 * count against later ones. Entries point into the folder records FFolders owns, so the two are
 * cleared and handed over together. FoundEntry, and so WhereIs and EarlierRead, need the entries
 * in found order, which holds only until the list is sorted. Removals pass through RemoveFile;
 * then the entry leaves both FItems and FTest, and RefreshDuplicates sets the flags again.
 */
#include "uQuillonAux.h"

#include "FileOps.h"
#include "Trash.h"

#include <algorithm>
#include <cerrno>
#include <numeric>
#include <ranges>
#include <system_error>

// What a fresh TFileInfo points at until Add or ListUnlisted gives it a real folder, so the
// pointer is not null and Path() gives an empty string.
const TFolder TFileInfo::NoFolder;

std::string CannotOpenMessage(const std::string& fileName)
{
    return "fisierul \"" + fileName + "\" nu poate fi deschis\r\ntrecem peste el ?";
}

namespace {

// Where the file that arrived under another name was left, when it could not go back, and why.
std::string LeftAsLine(const TRemoveOutcome& removal, const char* where)
{
    // An empty LeftAs means nothing was left under another name; the empty string then adds no
    // line to the message.
    if (removal.LeftAs.empty())
        return {};
    // EEXIST means the old name was taken again, so the way back was barred by another file and
    // not by an error worth quoting. The caller's words join the two halves: "is kept as "
    // followed by the name.
    if (removal.LeftBecause == EEXIST)
        return "\nAnother file took its name at that moment; it could not go back and " + std::string(where) +
               removal.LeftAs;
    return "\nThe file could not be moved back: " + std::generic_category().message(removal.LeftBecause) + ", it " +
           where + removal.LeftAs;
}

// Why the file did not go, in plain words.
std::string Reason(const std::string& fullName, const TRemoveOutcome& removal)
{
    switch (removal.Result) {
    // Success has no reason to give: it falls through to the empty string, which ReasonLine turns
    // into no line at all.
    case TRemoveResult::Removed:
        break;
    case TRemoveResult::FolderGone:
        return "Its folder is gone";
    case TRemoveResult::OtherFolder:
        return "Its folder is another folder now";
    case TRemoveResult::FileGone:
        return "It is gone already";
    case TRemoveResult::OtherFile:
        return removal.Replaced ? "Another file took its name" : "It changed since the search";
    case TRemoveResult::Refused:
        // With an error number of 0 the system's own text would speak of success, so a plain
        // refusal is named instead.
        return removal.Error != 0 ? std::generic_category().message(removal.Error) : "The system refused";
    case TRemoveResult::NoTrash:
        return "Its drive has no Trash you may use";
    case TRemoveResult::SameFile:
        return fullName + " and its match are the same file seen through two folders: it stays";
    }
    return {};
}

std::string ReasonLine(const std::string& fullName, const TRemoveOutcome& removal)
{
    // The line break comes with the reason, so a message without one does not end in an empty
    // line.
    const std::string reason = Reason(fullName, removal);
    return reason.empty() ? reason : "\n" + reason;
}

} // namespace

std::string CannotDeleteMessage(const std::string& fullName, const TRemoveOutcome& removal)
{
    return "eroare la stergerea fisierului : " + fullName + ReasonLine(fullName, removal) +
           LeftAsLine(removal, "is kept as ");
}

std::string CannotTrashMessage(const std::string& fullName, const TRemoveOutcome& removal)
{
    return fullName +
           (removal.Result == TRemoveResult::NoTrash ? " cannot be moved to the Trash on this drive"
                                                     : " cannot be moved to the Trash") +
           ReasonLine(fullName, removal) + LeftAsLine(removal, "is in the Trash as ");
}

// ---- TListFindedFiles ----

TListFindedFiles::TListFindedFiles(TListPrompts prompts) : FPrompts(std::move(prompts)) {}

TFindedFile& TListFindedFiles::Add(std::uint32_t folder, std::string_view name, const TFindedFile& entry)
{
    // The entry is copied whole and its Info then replaced, so whatever names the caller's entry
    // carried do not count. The folder must be an index InternFolder gave for this list; it is not
    // checked.
    TFindedFile& added = FItems.push_back(entry);
    added.Info = {FFolders[folder].get(), FFolders[folder]->Names.Add(name)};
    FTest.Listed(added.Probe);
    return added;
}

void TListFindedFiles::AddUnlisted(std::uint32_t folder, std::uint32_t foundOrder, std::string_view name,
                                   const TFileProbe& probe, const TFileIdentity& identity, bool opened)
{
    // Only a file that was read, or that was opened and has bytes to read later, can need finding
    // again. An empty file that was not read is not kept, and its name takes no room in the
    // folder.
    const bool kept = probe.Probed || (opened && probe.Size > 0);
    // Where inode numbers move, its name is the only way back to it.
    TFolder& in = *FFolders[folder];
    // The number handed on has two meanings: the name's position in the folder's names where
    // inodes move, the inode itself elsewhere. WhereIs and ListUnlisted must ask InodesMove before
    // using it, and InoOf turns it back into an inode.
    const std::uint64_t ino = kept && in.InodesMove() ? in.Names.Add(name) : identity.Id.Ino;
    FTest.NotListed({foundOrder, folder, ino, identity.Stamp}, probe, opened);
}

// Only the last record is compared, so a folder met again after another one gets a second record:
// folders A, A, B, A give the indexes 0, 0, 1, 2. Files of one path on another device get a record
// of their own too.
std::uint32_t TListFindedFiles::InternFolder(const std::string& path, const TFileId& id, std::uint64_t fileDev)
{
    // A scan reports the files of one folder together: comparing with the last folder suffices.
    if (!FFolders.empty() && FFolders.back()->Path == path && FFolders.back()->Id == id &&
        FFolders.back()->FileDev == fileDev)
        return FFolders.back()->Index;
    if (!FFolders.empty())
        FFolders.back()->Names.Bytes.shrink_to_fit(); // its files are all in: no room kept for more
    const auto index = static_cast<std::uint32_t>(FFolders.size());
    // Each record has its own allocation, so its address stays put while the vector grows; the
    // entries hold plain pointers to it.
    FFolders.push_back(std::make_unique<TFolder>(TFolder{path, id, fileDev, index, {}}));
    return index;
}

// A binary search by found order, right only while the entries ascend by it. Files not listed
// leave gaps: with entries of orders 2, 5 and 9, asking for 6 stops at 9, which is not equal, and
// gives nothing.
std::optional<int> TListFindedFiles::FoundEntry(std::uint32_t foundOrder) const
{
    const auto entries = std::views::iota(std::size_t{0}, FItems.size());
    const auto at =
        std::ranges::lower_bound(entries, foundOrder, {}, [this](std::size_t i) { return FItems[i].FoundOrder; });
    if (at == entries.end() || FItems[*at].FoundOrder != foundOrder)
        return std::nullopt;
    return static_cast<int>(*at);
}

std::optional<TEarlierFile> TListFindedFiles::WhereIs(std::uint32_t foundOrder) const
{
    // The files not listed are asked first, and only those still unread; a found order unknown
    // there is looked for among the entries.
    if (const std::optional<TUnlistedFile> file = FTest.Unread(foundOrder)) {
        const TFolder& folder = *FFolders[file->Folder];
        const std::string name(folder.InodesMove() ? folder.Names.At(static_cast<std::uint32_t>(file->Ino)) : "");
        // The size is given as -1 because AddUnlisted passes it in the probe and not in the record
        // this is built from.
        return TEarlierFile{folder.Path, folder.Id, name, {{folder.FileDev, folder.InoOf(file->Ino)}, -1, file->Stamp}};
    }
    if (const std::optional<int> index = FoundEntry(foundOrder)) {
        const TFindedFile& entry = Items(*index);
        return TEarlierFile{entry.Info.Path(), entry.Info.Folder->Id, std::string(entry.Info.Name()), entry.Identity()};
    }
    return std::nullopt;
}

void TListFindedFiles::EarlierRead(std::uint32_t foundOrder, const TFileProbe& probe)
{
    // A probe without a byte read changes nothing. Otherwise the test takes it when the file is
    // one of its unread ones, and only if not is it an entry's, whose probe must be replaced as
    // well.
    if (!probe.Probed || FTest.UnreadRead(foundOrder, probe))
        return;
    if (const std::optional<int> index = FoundEntry(foundOrder)) {
        Items(*index).Probe = probe;
        FTest.Listed(probe);
    }
}

void TListFindedFiles::ForgetUnmatchableUnlisted()
{
    FTest.KeepMatchable(FItems.size(), [this](std::size_t i) -> const TFileProbe& { return FItems[i].Probe; });
}

void TListFindedFiles::ListUnlisted(const std::vector<TFileToList>& files)
{
    std::vector<std::uint32_t> listed;
    for (const TFileToList& file : files) {
        // Nothing comes back for a file the test does not keep as not listed; it is passed over
        // and the others still go in.
        const std::optional<TUnlistedFile> unlisted = FTest.Relist(file.FoundOrder, file.Probe);
        if (!unlisted)
            continue;
        TFolder& folder = *FFolders[unlisted->Folder];
        TFindedFile entry;
        // Where inode numbers move, its name is kept already, in its inode's place.
        const std::uint32_t nameAt =
            folder.InodesMove() ? static_cast<std::uint32_t>(unlisted->Ino) : folder.Names.Add(file.Name);
        entry.Info = {&folder, nameAt};
        entry.FoundOrder = file.FoundOrder;
        entry.Probe = file.Probe;
        // The given probe came from the look-alikes, whose size may differ when they are known by
        // their audio, so the size is asked for anew.
        entry.Probe.Size = FTest.UnlistedSize(file.FoundOrder, file.Probe);
        entry.Duplicate = true; // a look-alike of its copies, as they are of it
        entry.Ino = folder.InoOf(unlisted->Ino);
        entry.Stamp = unlisted->Stamp;
        FItems.push_back(entry);
        listed.push_back(file.FoundOrder);
    }
    if (listed.empty())
        return;
    // The new entries were appended behind the sorted ones, so the test is told of them in one go
    // and the whole list is sorted again.
    FTest.Relisted(listed);
    SortByName();
}

void TListFindedFiles::Delete(int index)
{
    // The test is told first, while the entry still has its probe. The entries behind it move up
    // by one, and no flag is set anew here: a caller that needs them right runs RefreshDuplicates,
    // as DropIfRemoved does.
    FTest.Removed(Items(index).Probe);
    FItems.erase(static_cast<std::size_t>(index));
}

void TListFindedFiles::Clear()
{
    // The entries go before the folders they point into. The prompts, SameMusic and the watch
    // stay.
    FItems.clear();
    FTest.Clear();
    FFolders.clear();
}

void TListFindedFiles::TakeFound(TListFindedFiles&& found)
{
    FItems = std::move(found.FItems);
    FTest = std::move(found.FTest);
    // This moves the owning pointers and not the records themselves, so the folder pointers inside
    // the entries just taken stay valid.
    FFolders = std::move(found.FFolders);
    SameMusic = found.SameMusic;
    found.Clear();
}

template <class From> void TListFindedFiles::Reorder(From from)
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
    // order[i] is the place an entry had before: an order of 2, 0, 1 puts the third entry first.
    Reorder([&](std::size_t i) { return order[i]; });
}

namespace {

// Packs eight bytes with the first one highest, so comparing two words compares the names byte by
// byte, unsigned. Bytes past the end count as 0, which puts a prefix first: "ab" gives
// 0x6162000000000000, below "abc" with 0x6162630000000000.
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
    // The entries move only now: until here SortRuns reaches their names through each key's Index,
    // which must still be the place where the entry stands.
    Reorder([&](std::size_t i) { return keys[i].Index; });
}

// The keys must come sorted by word, with equal names up to offset inside each run.
// "holiday-1.jpg" and "holiday-2.jpg" share the word "holiday-"; reloaded from offset 8 their
// words begin with "1" and "2", and the call for offset 16 finds only runs of one. The offset
// grows by eight each time, so the recursion ends once no name in a run reaches past it.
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
                // The end of the run is already known, so its old words may be overwritten without
                // joining or splitting it.
                keys[i].Word = NameWord(name, offset);
                // When no name goes past offset, all bytes have been compared and the names are
                // equal: "a.txt" from two folders has 5 bytes, not more than 8, and is settled by
                // found order. One longer name is enough to go on.
                longer = longer || name.size() > offset;
            }
            if (longer) {
                std::sort(keys.begin() + static_cast<std::ptrdiff_t>(run),
                          keys.begin() + static_cast<std::ptrdiff_t>(next),
                          [](const TNameKey& a, const TNameKey& b) { return a.Word < b.Word; });
                SortRuns(keys, run, next, offset + 8);
            } else {
                // The same name: the order they were found in, as the stable sort keeps them.
                std::sort(keys.begin() + static_cast<std::ptrdiff_t>(run),
                          keys.begin() + static_cast<std::ptrdiff_t>(next),
                          [this](const TNameKey& a, const TNameKey& b) {
                              return FItems[a.Index].FoundOrder < FItems[b.Index].FoundOrder;
                          });
            }
        }
        run = next;
    }
}

void TListFindedFiles::ReadMiddleByte(const std::string& fileName, TFileProbe& probe) const
{
    const std::optional<TFileProbe> read = ProbeFile(fileName);
    if (!read)
        ReportCannotOpen(fileName);
    // Only these two fields are set; the probe keeps the size it came with. A file that could not
    // be opened gets 0 and Probed false, and that flag tells this 0 from a byte really read as 0.
    probe.MiddleByte = read ? read->MiddleByte : 0;
    probe.Probed = read && read->Probed;
}

void TListFindedFiles::ReportCannotOpen(const std::string& fileName) const
{
    // A prompt may be left unset, and calling an empty std::function throws.
    if (FPrompts.CannotOpen)
        FPrompts.CannotOpen(CannotOpenMessage(fileName));
}

void TListFindedFiles::RemoveNotDuplicates()
{
    std::vector<TDuplicateTest::TLeaving> leaving;
    FItems.erase_if([&](const TFindedFile& entry) {
        if (entry.Duplicate)
            return false;
        // An entry whose file was not read goes without a record, as there is no byte of it to
        // compare later files with.
        if (entry.Probe.Probed) {
            // The same double meaning as in AddUnlisted. The name's position stays good after the
            // entry goes, because the folder keeps its names.
            const bool byName = entry.Info.Folder->InodesMove();
            leaving.push_back(
                {{entry.FoundOrder, entry.Info.Folder->Index, byName ? entry.Info.NameAt : entry.Ino, entry.Stamp},
                 entry.Probe});
        }
        return true;
    });
    // Handed over after the sweep, so these files keep counting as earlier look-alikes though they
    // have no entries now.
    FTest.Unlist(leaving);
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

bool TListFindedFiles::AttachToGrid(TGridObjects& grid, int col, bool hasHeader) const
{
    const int firstRow = hasHeader ? 1 : 0;
    // Three entries below a header need exactly 4 rows, and entry 0 then stands in row 1. The
    // slots hold plain indexes, so the grid must be attached again after a sort or a removal.
    if (FItems.empty() || grid.RowCount() != Count() + firstRow)
        return false;
    for (int i = 0; i < Count(); ++i)
        grid.SetObject(col, i + firstRow, i);
    return true;
}

void TListFindedFiles::DeleteSelected()
{
    RemoveSelected([this](const TFindedFile& entry) -> std::optional<std::string> {
        // A null Trash makes RemoveFile delete the file for good.
        const TRemoveOutcome removal = RemoveFile(entry, nullptr);
        if (removal.Result == TRemoveResult::Removed)
            return std::nullopt;
        return CannotDeleteMessage(entry.Info.FullName(), removal);
    });
}

void TListFindedFiles::TrashSelected(const TUserTrash& trash)
{
    RemoveSelected([this, &trash](const TFindedFile& entry) -> std::optional<std::string> {
        const TRemoveOutcome removal = RemoveFile(entry, &trash);
        if (removal.Result == TRemoveResult::Removed)
            return std::nullopt;
        return CannotTrashMessage(entry.Info.FullName(), removal);
    });
}

void TListFindedFiles::RemoveSelected(const std::function<std::optional<std::string>(const TFindedFile&)>& remove)
{
    // One pass, each marked file tried once; the entries of removed files go in one sweep at the
    // end, so that the grid can still show every entry while a question is open.
    std::vector<bool> gone(FItems.size(), false);
    // gone is matched to the entries by position, so the prompts called in this loop must not add,
    // drop or reorder entries.
    bool anyGone = false;
    for (std::size_t i = 0; i < FItems.size(); ++i) {
        const TFindedFile& entry = FItems[i];
        // Changed is looked at before Gone, so an entry marked with both stays.
        if (!entry.Selected || entry.Changed)
            continue;
        if (entry.Gone) {
            gone[i] = anyGone = true; // nothing of it is left: its entry goes, untried
            continue;
        }
        const std::optional<std::string> failure = remove(entry);
        if (!failure) {
            gone[i] = anyGone = true;
        } else if (FPrompts.AbortDeleting && FPrompts.AbortDeleting(*failure)) {
            // Stops the trying but not the sweep: with entries 0, 2 and 5 marked, when 0 went and
            // the user stops at 2, entry 0 is still dropped while 2 and 5 stay marked.
            break;
        }
    }
    if (!anyGone)
        return;
    std::size_t i = 0;
    FItems.erase_if([&](const TFindedFile& entry) {
        // Counts on the sweep asking about each entry once, in list order; i keeps pace with it.
        const bool drop = gone[i++];
        if (drop)
            FTest.Removed(entry.Probe);
        return drop;
    });
    RefreshDuplicates();
}

TRemoveOutcome TListFindedFiles::DeleteFileAt(int index)
{
    // An entry known to be gone is answered without touching the disk, and DropIfRemoved then
    // drops it because of its mark.
    TRemoveOutcome removal =
        Items(index).Gone ? TRemoveOutcome(TRemoveResult::FileGone) : RemoveFile(Items(index), nullptr);
    DropIfRemoved(index, removal);
    return removal;
}

TRemoveOutcome TListFindedFiles::TrashFileAt(int index, const TUserTrash& trash)
{
    TRemoveOutcome removal =
        Items(index).Gone ? TRemoveOutcome(TRemoveResult::FileGone) : RemoveFile(Items(index), &trash);
    DropIfRemoved(index, removal);
    return removal;
}

TRemoveOutcome TListFindedFiles::RemoveFile(const TFindedFile& entry, const TUserTrash* trash)
{
    const std::optional<TFoundFileNames> match = FPrompts.MatchOf ? FPrompts.MatchOf(entry) : std::nullopt;
    const std::optional<TFoundFile> matchFound = match ? std::optional(match->Found()) : std::nullopt;
    // Points into matchFound, which therefore has to live until the removal is over; null means
    // there is no match to look at.
    const TFoundFile* matchFile = matchFound ? &*matchFound : nullptr;
    TRemoveOutcome removal = trash ? MoveFoundFileToTrash(entry.Found(), *trash, Watch(), {}, matchFile)
                                   : RemoveFoundFile(entry.Found(), Watch(), {}, matchFile);
    // Told while the entry is still in the list, since the callers drop it only after this
    // returns.
    if (removal.Result == TRemoveResult::Removed && FPrompts.Removed)
        FPrompts.Removed(entry, removal.TrashedAs);
    return removal;
}

TChangeWatch& TListFindedFiles::Watch()
{
    // Made once and used for each later removal; neither Clear nor TakeFound resets it.
    if (!FWatch)
        FWatch.emplace();
    return *FWatch;
}

void TListFindedFiles::DropIfRemoved(int index, const TRemoveOutcome& removal)
{
    // A FileGone result alone does not drop the entry; it must carry the Gone mark too.
    if (removal.Result != TRemoveResult::Removed && !Items(index).Gone)
        return;
    Delete(index);
    RefreshDuplicates();
}

void TListFindedFiles::RefreshDuplicates()
{
    // The duplicate test run again, in the order the files were found, over the files that are
    // left; the originals dropped from the list come first in their groups and are still there.
    std::vector<std::uint32_t> byFoundOrder(FItems.size());
    std::iota(byFoundOrder.begin(), byFoundOrder.end(), 0U);
    std::sort(byFoundOrder.begin(), byFoundOrder.end(),
              [this](std::uint32_t a, std::uint32_t b) { return FItems[a].FoundOrder < FItems[b].FoundOrder; });
    // Starts with the files not listed, so a copy whose original has no entry keeps its flag.
    TLookAlikeIndex earlier = FTest.UnlistedOnly();
    for (const std::uint32_t i : byFoundOrder) {
        TFindedFile& entry = FItems[i];
        // A file that was not read cannot be compared; its flag stays as it was.
        if (!entry.Probe.Probed)
            continue;
        // Tested before it is added, or each file would find itself. With A, B and C alike, all
        // listed, and A deleted, B finds nothing earlier and loses its flag, while C finds B and
        // keeps it.
        entry.Duplicate = earlier.HasEarlierLookAlike(entry.Probe);
        earlier.Add(entry.Probe);
    }
}

int CompareByName(const TFindedFile& a, const TFindedFile& b)
{
    // Names compare as unsigned bytes, a proper prefix first.
    const int c = a.Info.Name().compare(b.Info.Name());
    // compare may give any positive or negative number; this brings it to 1, 0 or -1. The order
    // must stay the one NameWord's words give, or Sort and SortByName would disagree.
    return (c > 0) - (c < 0);
}
