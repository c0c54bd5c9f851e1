/*
 * Exercises the duplicate search on real temporary trees, from the scan through matching, sorting
 * and filling the grid to deletion. Most tests build a tree, let SearchRun scan it into a
 * TListFindedFiles, and compare the flags, names and messages that result. Tests about matches
 * then call FinishSearch, build a TMatches and run the verifier before asking for a name, in that
 * order. The deletion tests share a fixture that numbers its files, so list positions and names on
 * disk can be checked against each other.
 */
#include "uQuillonAux.h"
#include "Matches.h"
#include "OwnMounts.h"
#include "SearchRun.h"
#include "TempTree.h"
#include "Verifier.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <sys/mount.h>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace {

struct DuplicateCase {
    const char* Title;
    std::vector<std::pair<std::string, std::string>> Files; // name, contents; scanned in name order
    // Built like SearchRun::Flags, one character per entry, so its length also checks how many
    // files were listed.
    const char* Flags;
};

// Look-alikes share size and middle byte, not contents: "abcde" and "xyczz" both have 5 bytes with
// c at index 2, so the second is flagged, while "abXde" has X there and is not. In
// OtherSizeSameMiddle all three have b in the middle, but just the two 5-byte files pair up, which
// gives "--=".
const DuplicateCase kDuplicateCases[] = {
    {"IdenticalPair", {{"a.mp3", "hello"}, {"b.mp3", "hello"}}, "-="},
    {"IdenticalTriple", {{"a.mp3", "hello"}, {"b.mp3", "hello"}, {"c.mp3", "hello"}}, "-=="},
    {"EqualSizeSameMiddleLookAlike", {{"a.mp3", "abcde"}, {"b.mp3", "xyczz"}}, "-="},
    {"EqualSizeOtherMiddle", {{"a.mp3", "abcde"}, {"b.mp3", "abXde"}}, "--"},
    {"OtherSizeSameMiddle", {{"a.mp3", "abc"}, {"b.mp3", "xxbxx"}, {"c.mp3", "yybyy"}}, "--="},
    {"EqualOneByteFiles", {{"a.mp3", "Q"}, {"b.mp3", "Q"}}, "-="},
    {"EmptyFilesNeverFlagged", {{"a.mp3", ""}, {"b.mp3", ""}, {"c.mp3", "x"}, {"d.mp3", ""}}, "----"},
    {"FolderBeforeSubfolder", {{"Old/a.mp3", "hello"}, {"z.mp3", "hello"}}, "-="},
};

TEST(DuplicateTest, FlagsEveryLaterLookAlikeButNeverTheFirst)
{
    for (const DuplicateCase& c : kDuplicateCases) {
        TTempTree tree;
        for (const auto& [name, contents] : c.Files)
            tree.File(name, contents);
        // Bytes read where sizes repeat (at once when in memory, or only later), or every byte.
        for (const char* reading : {"in memory at once", "later", "every file"}) {
            SearchRun search;
            // The first letter of the label picks the mode: i turns on ReadCachedAtOnce, e makes
            // Run probe every file, and l does neither. Rewording a label can therefore change
            // what is tested.
            search.Prepare = [&](TVrDirScan& scan) { scan.ReadCachedAtOnce = reading[0] == 'i'; };
            search.Run(tree, reading[0] == 'e');
            EXPECT_EQ(search.Flags(), c.Flags) << c.Title << ", read " << reading;
            EXPECT_TRUE(search.Messages.empty()) << c.Title;
        }
    }
}

TEST(DuplicateTest, AFileThatCannotBeOpenedIsListedButMatchesNothing)
{
    TTempTree tree;
    const std::string locked = tree.File("a.mp3", "abc");
    // The explicit length is needed because a string built from the bare literal would end at its
    // first zero byte and be empty.
    tree.File("b.mp3", std::string("\0\0\0", 3)); // same size, middle byte 0 like the unread one
    tree.File("c.mp3", "xbx");
    const std::string alone = tree.File("d.mp3", "the only one of its size");
    // Both locks last until the end of the test, because the direct ReadMiddleByte call further
    // down must fail as well.
    TFileLock lock(locked), lockAlone(alone);
    SearchRun search;
    search.Run(tree);
    EXPECT_EQ(search.Flags(), "----");
    // The unread file carries byte 0 and size 3, the same values as b.mp3. Probed is what keeps
    // the two from matching, so a comparison that ignored it would flag b.mp3.
    EXPECT_FALSE(search.Files.Items(0).Probe.Probed);
    EXPECT_EQ(search.Files.Items(0).Probe.MiddleByte, 0);
    EXPECT_EQ(search.Files.Items(0).Probe.Size, 3);
    const auto message = [](const std::string& name) {
        return "fisierul \"" + name + "\" nu poate fi deschis\r\ntrecem peste el ?";
    };
    EXPECT_EQ(search.Messages, (std::vector<std::string>{message(locked), message(alone)}))
        << "a file is opened when found, whether its byte is wanted or not";

    // The list's own reading says so too, and reads nothing.
    search.Messages.clear();
    // Starts out as a successful probe with byte x, so the checks below prove that a failed read
    // resets both fields instead of leaving old values behind.
    TFileProbe probe{3, 'x', true};
    search.Files.ReadMiddleByte(locked, probe);
    EXPECT_FALSE(probe.Probed);
    EXPECT_EQ(probe.MiddleByte, 0);
    EXPECT_EQ(search.Messages, std::vector<std::string>{message(locked)});
}

// Holds the walk before it enters the folder until a file has been reported, then runs meanwhile:
// the files reported before it are found again through the list alone, as files whose bytes were
// not in memory when they were found are.
void HoldUntilReported(SearchRun& search, const std::string& folder, const std::function<void()>& meanwhile = {})
{
    // Copies folder and meanwhile, since the lambda runs later, inside Run, when the arguments of
    // this call may be gone. Run calls Prepare after it has set OnLocate, which is why there is a
    // callback to wrap here.
    search.Prepare = [=](TVrDirScan& scan) {
        scan.ReadCachedAtOnce = false;
        // Shared by the two callbacks and owned by both, so it lives as long as either. It is
        // atomic because one callback waits for the other to raise it.
        auto reported = std::make_shared<std::atomic<int>>(0);
        scan.OnLocate = [reported, locate = scan.OnLocate](const std::string& path, const TSearchRec& rec,
                                                           bool& cancel) {
            locate(path, rec, cancel);
            // Counted after the wrapped call returns, so whoever sees a nonzero count knows that
            // the file has already gone through LocateFile.
            ++*reported;
        };
        scan.BeforeEnterFolder = [=](const std::string& path) {
            if (path != folder)
                return;
            // Gives up after 10000 sleeps of a millisecond, at least ten seconds, so a scan that
            // reports nothing makes the test fail on its results instead of hanging.
            for (int waited = 0; *reported == 0 && waited < 10000; ++waited)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            if (meanwhile)
                meanwhile();
        };
    };
}

TEST(DuplicateTest, AnEarlierFileIsReadThroughTheListWhenASecondOfItsSizeComes)
{
    for (const bool onlyDuplicates : {false, true}) {
        TTempTree tree;
        // All three files have 3 bytes with b in the middle. first.mp3 is alone in its size when
        // reported, so its byte is wanted only once second.mp3 turns up, after the hold.
        tree.File("A/first.mp3", "abc");
        tree.File("B/second.mp3", "xbz");
        tree.File("B/third.mp3", "ybq");
        SearchRun search;
        HoldUntilReported(search, tree.Path("B/"));
        search.Run(tree, false, onlyDuplicates);
        EXPECT_EQ(search.Flags(), onlyDuplicates ? "==" : "-==") << onlyDuplicates;
        FinishSearch(search.Files, onlyDuplicates);
        TMatches matches;
        matches.Build(search.Files);
        TVerifier::VerifyNow(matches, 1, TVerifier::TWork::NamesOnly);
        // With everything listed, second.mp3 follows first.mp3 at index 1. With only copies
        // listed, first.mp3 has no entry and second.mp3 moves to index 0, yet its match must still
        // name first.mp3.
        const int second = search.Files.Count() == 3 ? 1 : 0;
        EXPECT_EQ(matches.MatchOf(search.Files.Items(second))->Name, tree.Path("A/first.mp3")) << onlyDuplicates;
    }
}

// Makes the first file of a size among neighbours of its size whose names the mask leaves out,
// made in the same tick of the file system's clock where that clock is coarse: then size, device
// and change stamp cannot tell them apart, only the inode can.
void MakeFirstAmongLookAlikeNeighbours(const TTempTree& tree)
{
    // Yields 0 when stat fails, so a missing file gives a stamp instead of stopping the test.
    const auto stampOf = [](const std::string& name) {
        struct stat st {};
        return ::stat(name.c_str(), &st) == 0 ? ChangeStampOf(st) : 0;
    };
    // Each attempt starts from an empty folder and is accepted only if all 40 neighbours carry the
    // first file's stamp. After 20 attempts the last set is used as it is, so on a file system
    // with a fine clock the test still runs, but with stamps that differ.
    for (int attempt = 0; attempt < 20; ++attempt) {
        std::filesystem::remove_all(tree.Path("A"));
        // The middle byte Z differs from the b of the neighbours and of the files in B. If a
        // neighbour were read in place of first.mp3, second.mp3 would be flagged and the list of
        // all files would show "-==" instead of "--=".
        const std::uint64_t first = stampOf(tree.File("A/first.mp3", "aZa"));
        std::vector<std::string> neighbours;
        for (int i = 0; i < 40; ++i)
            neighbours.push_back(tree.File("A/c" + std::to_string(i) + ".txt", "xbx"));
        if (std::all_of(neighbours.begin(), neighbours.end(), [&](const auto& n) { return stampOf(n) == first; }))
            return;
    }
}

TEST(DuplicateTest, AFirstFileGoneAfterItsFolderWasReportedIsNeverTakenForAnother)
{
    for (const bool onlyDuplicates : {false, true}) {
        TTempTree tree;
        MakeFirstAmongLookAlikeNeighbours(tree);
        tree.File("B/second.mp3", "ybq");
        tree.File("B/third.mp3", "zbz");
        SearchRun search;
        // Runs once first.mp3 has been reported and before the walk enters B, so its entry exists
        // but its middle byte can no longer be read.
        HoldUntilReported(search, tree.Path("B/"), [&] { std::filesystem::remove(tree.Path("A/first.mp3")); });
        search.Run(tree, false, onlyDuplicates);
        FinishSearch(search.Files, onlyDuplicates);
        TMatches matches;
        matches.Build(search.Files);
        TVerifier::VerifyNow(matches, 1, TVerifier::TWork::NamesOnly);

        const std::string mode = onlyDuplicates ? "only copies" : "all";
        EXPECT_EQ(search.Flags(), onlyDuplicates ? "=" : "--=") << mode << ": first.mp3 is gone, unread";
        // third.mp3 is the last entry in both modes: index 2 of three, or index 0 when only copies
        // are listed.
        const TFindedFile& third = search.Files.Items(search.Files.Count() - 1);
        ASSERT_EQ(third.Info.Name(), "third.mp3") << mode;
        EXPECT_EQ(matches.MatchOf(third)->Name, tree.Path("B/second.mp3")) << mode;
    }
}

TEST(DuplicateTest, IdenticalFilesOfThreeGigabytesAreFound)
{
    TTempTree tree;
    // 3LL << 30 is 3221225472, above the signed 32-bit maximum of 2147483647, so a size squeezed
    // into such an integer would fail here. The LL suffix keeps the shift itself from overflowing
    // int.
    tree.SparseFile("a.mp3", 3LL << 30, 0x7F);
    tree.SparseFile("b.mp3", 3LL << 30, 0x7F);
    SearchRun search;
    search.Run(tree);
    EXPECT_EQ(search.Flags(), "-=");
    EXPECT_EQ(search.Files.Items(1).Probe.Size, 3LL << 30);
    EXPECT_EQ(search.Files.Items(1).Probe.MiddleByte, 0x7F);
}

TEST(DuplicateTest, AFileMountedOverASecondNameIsOneFileNotACopy)
{
    TTempTree tree;
    tree.File("Music/a.mp3", "song");
    tree.File("Music/b.mp3", "other");
    const auto found = InOwnMounts([&]() -> std::string {
        // The bind mount makes b.mp3 show the very file behind a.mp3, with the same device and
        // inode. The search has to run inside this callback, while the mount is in place.
        if (::mount(tree.Path("Music/a.mp3").c_str(), tree.Path("Music/b.mp3").c_str(), nullptr, MS_BIND, nullptr) != 0)
            return NoMount;
        SearchRun search;
        search.Run(tree);
        std::string names;
        // Names and flags travel back as one string. If the second name were taken for a copy, it
        // would read "a.mp3 b.mp3 -=" instead.
        for (int i = 0; i < search.Files.Count(); ++i)
            names.append(search.Files.Items(i).Info.Name()).append(" ");
        return names + search.Flags();
    });
    if (!found)
        GTEST_SKIP() << "mounting is not permitted here: a file mounted over a second name was not tried";
    EXPECT_EQ(*found, "a.mp3 -") << "reported once, where the walk first met it, and not flagged";
}

TEST(DuplicateTest, AnswersFromTheEntriesNowInTheList)
{
    TListFindedFiles files;
    const TFileProbe probe{10, 'x', true};
    EXPECT_FALSE(files.IsDuplicate(probe));
    TFindedFile entry;
    // The entry is added by hand with a finished probe, without a scan, so the answers depend on
    // the list alone. Deleting the entry must also take its size and byte out of whatever
    // IsDuplicate looks at.
    entry.Probe = probe;
    files.Add(files.InternFolder("/music/", {}), "a.mp3", entry);
    EXPECT_TRUE(files.IsDuplicate(probe));
    EXPECT_FALSE(files.IsDuplicate({10, 'x', false})) << "an unprobed file is never a copy";
    EXPECT_FALSE(files.IsDuplicate({11, 'x', true}));
    files.Delete(0);
    EXPECT_FALSE(files.IsDuplicate(probe));
}

TEST(ListTest, RemoveNotDuplicatesKeepsTheFlaggedInOrder)
{
    TTempTree tree;
    tree.File("a.mp3", "same");
    tree.File("b.mp3", "one");
    tree.File("c.mp3", "same");
    tree.File("d.mp3", "same");
    SearchRun search;
    search.Run(tree);
    // The first file of a group is never flagged, so a.mp3 goes along with the unique b.mp3, and
    // just the later copies stay.
    search.Files.RemoveNotDuplicates();
    ASSERT_EQ(search.Files.Count(), 2);
    EXPECT_EQ(search.Files.Items(0).Info.Name(), "c.mp3");
    EXPECT_EQ(search.Files.Items(1).Info.Name(), "d.mp3");

    TTempTree originals;
    originals.File("a.mp3", "one");
    originals.File("b.mp3", "three");
    SearchRun none;
    none.Run(originals);
    none.Files.RemoveNotDuplicates();
    EXPECT_EQ(none.Files.Count(), 0);
}

TEST(ListTest, ListingOnlyCopiesDuringTheSearchEndsAsDroppingTheRestAfterIt)
{
    TTempTree tree;
    for (const char* name : {"a.mp3", "b.mp3", "Old/c.mp3", "Old/d.mp3", "e.mp3"})
        tree.File(name, name[0] == 'e' ? "other" : "same");
    // Two routes to one result: this run lists all five files and drops the unflagged ones at the
    // end, while the other leaves them out as they are found and also probes every file. Four
    // files hold "same", so three copies remain either way.
    SearchRun dropAfter;
    dropAfter.Run(tree);
    FinishSearch(dropAfter.Files, true);
    SearchRun dropDuring;
    dropDuring.Run(tree, true, true);
    FinishSearch(dropDuring.Files, true);

    ASSERT_EQ(dropDuring.Files.Count(), 3);
    ASSERT_EQ(dropAfter.Files.Count(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(dropDuring.Files.Items(i).Info.FullName(), dropAfter.Files.Items(i).Info.FullName());
        // The found order must not depend on whether files before this one were listed.
        EXPECT_EQ(dropDuring.Files.Items(i).FoundOrder, dropAfter.Files.Items(i).FoundOrder);
    }
    EXPECT_EQ(dropDuring.Flags(), "===");
}

TEST(ListTest, CountsAndClearsMarks)
{
    TTempTree tree;
    for (const char* name : {"a.mp3", "b.mp3", "c.mp3"})
        tree.File(name, "same");
    SearchRun search;
    search.Run(tree);
    // Marks and flags are independent: entry 0 is the unflagged original and still counts as
    // selected. Both counts come to 2, but from different entries.
    search.Files.Items(0).Selected = true;
    search.Files.Items(2).Selected = true;
    EXPECT_EQ(search.Files.CountDuplicates(), 2);
    EXPECT_EQ(search.Files.CountSelected(), 2);
    search.Files.ClearSelection();
    EXPECT_EQ(search.Files.CountSelected(), 0);
}

TEST(ListTest, EntryNamesAreFilledFromTheScan)
{
    TTempTree tree;
    tree.File("Sub/x.mp3", "abc");
    SearchRun search;
    search.Run(tree);
    ASSERT_EQ(search.Files.Count(), 1);
    const TFileInfo& info = search.Files.Items(0).Info;
    EXPECT_EQ(info.Name(), "x.mp3");
    EXPECT_EQ(info.Path(), tree.Path("Sub/"));
    EXPECT_EQ(info.FullName(), tree.Path("Sub/x.mp3"));
}

TEST(ListTest, SortsNamesByUnsignedBytes)
{
    TListFindedFiles files;
    // As an unsigned byte \xe9 is 233 and sorts last; as a signed char it would be -23 and sort
    // first. "a" and "a.mp3" check that a name comes before a longer one it begins.
    for (const char* name : {"b.mp3", "A.mp3", "\xe9t\xe9.mp3", "a.mp3", "a", "Z.mp3"})
        files.Add(files.InternFolder("/music/", {}), name);
    files.Sort(CompareByName);
    std::vector<std::string> names;
    for (int i = 0; i < files.Count(); ++i)
        names.emplace_back(files.Items(i).Info.Name());
    EXPECT_EQ(names, (std::vector<std::string>{"A.mp3", "Z.mp3", "a", "a.mp3", "b.mp3", "\xe9t\xe9.mp3"}));
    // The comparison gives exactly -1, 0 or 1, not just a sign, and equal names give 0.
    EXPECT_EQ(CompareByName(files.Items(3), files.Items(3)), 0);
    EXPECT_EQ(CompareByName(files.Items(2), files.Items(3)), -1);
    EXPECT_EQ(CompareByName(files.Items(3), files.Items(2)), 1);
}

TEST(ListTest, TheFastSortGivesTheStableSortsOrder)
{
    // The repeated "01 - Song.mp3" at 0, 1 and 4 must keep that order, which shows whether ties
    // stay stable. The two 300-byte names differ in their last byte alone, so a sort that looked
    // only at the beginning of a name could not place them reliably.
    const std::vector<std::string> names = {"01 - Song.mp3",
                                            "01 - Song.mp3",
                                            "01 - Song (copy).mp3",
                                            "01 - Songs.mp3",
                                            "01 - Song.mp3",
                                            "A",
                                            "",
                                            "01 - Song and Dance Tonight.mp3",
                                            "01 - Song and Dance Tonight!.mp3",
                                            "\xff\xfe.mp3",
                                            "Z.mp3",
                                            "a.mp3",
                                            std::string(300, 'n'),
                                            std::string(299, 'n') + "o"};
    TListFindedFiles stable, fast;
    for (TListFindedFiles* list : {&stable, &fast}) {
        for (std::uint32_t order = 0; order < names.size(); ++order) {
            TFindedFile entry;
            // The input index serves as found order, so after sorting each entry can be traced
            // back to the name it was added with, and equal names can be told apart.
            entry.FoundOrder = order;
            list->Add(list->InternFolder(names[order].empty() ? "/a/" : "/b/", {}), names[order], entry);
        }
    }
    stable.Sort(CompareByName);
    fast.SortByName();
    for (int i = 0; i < stable.Count(); ++i) {
        EXPECT_EQ(fast.Items(i).Info.Name(), stable.Items(i).Info.Name()) << i;
        EXPECT_EQ(fast.Items(i).Info.Name(), names[fast.Items(i).FoundOrder]) << "kept whole, however long";
        EXPECT_EQ(fast.Items(i).FoundOrder, stable.Items(i).FoundOrder) << i;
    }
}

// A grid with a given row count that records what was stored in it (-1: nothing).
class FakeGrid : public TGridObjects {
public:
    // Every slot starts at -1, which no entry index can be, so an untouched row is recognisable.
    explicit FakeGrid(int rows) : Slots(static_cast<std::size_t>(rows), -1), FRows(rows) {}
    [[nodiscard]] int RowCount() const override { return FRows; }
    void SetObject(int col, int row, int entry) override
    {
        EXPECT_EQ(col, 1);
        // The row is not range-checked here, so callers must keep it within RowCount.
        Slots[static_cast<std::size_t>(row)] = entry;
    }
    std::vector<int> Slots;

private:
    int FRows;
};

TEST(ListTest, AttachToGridFillsOneSlotPerEntryOrRefuses)
{
    TListFindedFiles files;
    FakeGrid emptyGrid(2);
    EXPECT_FALSE(files.AttachToGrid(emptyGrid, 1, true));
    for (const char* name : {"a.mp3", "b.mp3"})
        files.Add(files.InternFolder("/music/", {}), name);

    // Two entries and a header need exactly three rows. One row fewer or more is refused, and the
    // slots must still be all -1, so the count has to be checked before anything is stored.
    for (const int rows : {2, 4}) {
        FakeGrid offByOne(rows);
        EXPECT_FALSE(files.AttachToGrid(offByOne, 1, true)) << rows;
        EXPECT_EQ(offByOne.Slots, std::vector<int>(static_cast<std::size_t>(rows), -1));
    }
    FakeGrid withHeader(3);
    ASSERT_TRUE(files.AttachToGrid(withHeader, 1, true));
    EXPECT_EQ(withHeader.Slots, (std::vector<int>{-1, 0, 1}));
    FakeGrid noHeader(2);
    ASSERT_TRUE(files.AttachToGrid(noHeader, 1, false));
    // Without a header, entry 0 goes to row 0; with one, rows shift by one and row 0 stays
    // untouched.
    EXPECT_EQ(noHeader.Slots, (std::vector<int>{0, 1}));
}

} // namespace

namespace {

// A search over files named 0.mp3, 1.mp3 ... with the given contents, everything listed.
class DeleteTest : public ::testing::Test {
protected:
    // Lists everything during the scan and lets FinishSearch drop the rest when only copies are
    // wanted. Keep to ten files at most: 10.mp3 would sort before 2.mp3, so positions would stop
    // matching numbers, and Names shows a single digit.
    void Build(const std::vector<std::string>& contents, bool onlyDuplicates = false)
    {
        for (std::size_t i = 0; i < contents.size(); ++i)
            Tree.File(std::to_string(i) + ".mp3", contents[i]);
        Search.Run(Tree);
        FinishSearch(Search.Files, onlyDuplicates);
    }
    // Takes list positions, not file numbers. They differ once the list has shrunk: with "1 2 "
    // listed, position 0 is 1.mp3.
    void Mark(std::initializer_list<int> indices)
    {
        for (const int i : indices)
            Search.Files.Items(i).Selected = true;
    }
    // Writes the digit of each entry, a star if it is marked, and a space, so "1* 3* " means 1.mp3
    // and 3.mp3, both marked.
    [[nodiscard]] std::string Names() const
    {
        std::string names;
        for (int i = 0; i < Search.Files.Count(); ++i)
            names += std::string(Search.Files.Items(i).Info.Name().substr(0, 1)) +
                     (Search.Files.Items(i).Selected ? "*" : "") + " ";
        return names;
    }
    // Takes the number in the file name, whatever its position in the list, so it also works for
    // files whose entries are gone.
    [[nodiscard]] bool OnDisk(int n) const { return std::filesystem::exists(Tree.Path(std::to_string(n) + ".mp3")); }

    TTempTree Tree;
    SearchRun Search;
};

struct MessageCase {
    const char* Title;
    TRemoveOutcome Removal;
    const char* Delete; // the box's lines after the first
    const char* Trash;
};

TEST(MessageTest, EachBoxSaysWhyTheFileDidNotGo)
{
    // Result stays OtherFile; the Replaced flag alone turns "It changed since the search" into
    // "Another file took its name".
    const auto replaced = [] {
        TRemoveOutcome other{TRemoveResult::OtherFile};
        other.Replaced = true;
        return other;
    };
    // A removal that also holds a path and an error number gets a second line saying where the
    // file ended up. EEXIST has its own wording, while EPERM is given as the system's error text.
    // The two boxes then differ in "is kept as" against "is in the Trash as".
    const MessageCase cases[] = {
        {"FolderGone", {TRemoveResult::FolderGone}, "Its folder is gone", "Its folder is gone"},
        {"OtherFolder",
         {TRemoveResult::OtherFolder},
         "Its folder is another folder now",
         "Its folder is another folder now"},
        {"FileGone", {TRemoveResult::FileGone}, "It is gone already", "It is gone already"},
        {"Changed", {TRemoveResult::OtherFile}, "It changed since the search", "It changed since the search"},
        {"Replaced", replaced(), "Another file took its name", "Another file took its name"},
        {"PermissionDenied", RefusedBecause(EACCES), "Permission denied", "Permission denied"},
        {"ReadOnly", RefusedBecause(EROFS), "Read-only file system", "Read-only file system"},
        {"RefusedWithoutAWord", {TRemoveResult::Refused}, "The system refused", "The system refused"},
        {"SameFile",
         {TRemoveResult::SameFile},
         "/m/a.mp3 and its match are the same file seen through two folders: it stays",
         "/m/a.mp3 and its match are the same file seen through two folders: it stays"},
        {"NameTakenAgain",
         {TRemoveResult::OtherFile, "/m/.quillon-deleting.a.mp3", EEXIST},
         "It changed since the search\n"
         "Another file took its name at that moment; it could not go back and is kept as /m/.quillon-deleting.a.mp3",
         "It changed since the search\n"
         "Another file took its name at that moment; it could not go back and is in the Trash as "
         "/m/.quillon-deleting.a.mp3"},
        {"NoLinks",
         {TRemoveResult::OtherFile, "/m/.quillon-deleting.a.mp3", EPERM},
         "It changed since the search\n"
         "The file could not be moved back: Operation not permitted, it is kept as /m/.quillon-deleting.a.mp3",
         "It changed since the search\n"
         "The file could not be moved back: Operation not permitted, it is in the Trash as "
         "/m/.quillon-deleting.a.mp3"},
    };
    for (const MessageCase& c : cases) {
        EXPECT_EQ(CannotDeleteMessage("/m/a.mp3", c.Removal),
                  std::string("eroare la stergerea fisierului : /m/a.mp3\n") + c.Delete)
            << c.Title;
        EXPECT_EQ(CannotTrashMessage("/m/a.mp3", c.Removal),
                  std::string("/m/a.mp3 cannot be moved to the Trash\n") + c.Trash)
            << c.Title;
    }
    // Kept out of the table because NoTrash changes the first line too, adding "on this drive",
    // while the loop expects the same first line for each case.
    EXPECT_EQ(CannotTrashMessage("/m/a.mp3", {TRemoveResult::NoTrash}),
              "/m/a.mp3 cannot be moved to the Trash on this drive\nIts drive has no Trash you may use");
}

TEST_F(DeleteTest, DeletesTheMarkedFilesAndTheirEntries)
{
    Build({"a", "b", "c"});
    // Marks on both sides of a file that stays: removing entry 0 shifts the later ones, and 2.mp3
    // must still be the one deleted.
    Mark({0, 2});
    Search.Files.DeleteSelected();
    EXPECT_EQ(Names(), "1 ");
    EXPECT_FALSE(OnDisk(0));
    EXPECT_TRUE(OnDisk(1));
    EXPECT_FALSE(OnDisk(2));
    EXPECT_TRUE(Search.Messages.empty());
}

TEST_F(DeleteTest, NothingMarkedTouchesNothing)
{
    Build({"a", "b"});
    Search.Files.DeleteSelected();
    EXPECT_EQ(Names(), "0 1 ");
    EXPECT_TRUE(OnDisk(0) && OnDisk(1));
}

TEST_F(DeleteTest, EachFailureIsAskedOnceAndAbortStops)
{
    Build({"a", "b", "c", "d", "e"});
    Mark({0, 1, 2, 3, 4});
    // Gone behind the program's back: deleting them fails.
    std::filesystem::remove(Tree.Path("1.mp3"));
    std::filesystem::remove(Tree.Path("3.mp3"));
    // The answers are used up in order. 0 is deleted, 1 fails and is ignored, 2 is deleted, 3
    // fails and aborts, so 4 is never tried and the entries 1, 3 and 4 remain.
    Search.Answers = {false, true}; // Ignore, then Abort
    Search.Files.DeleteSelected();
    EXPECT_EQ(Search.Messages, (std::vector<std::string>{
                                   "eroare la stergerea fisierului : " + Tree.Path("1.mp3") + "\nIt is gone already",
                                   "eroare la stergerea fisierului : " + Tree.Path("3.mp3") + "\nIt is gone already"}));
    EXPECT_EQ(Names(), "1* 3* 4* ") << "what was not deleted keeps its mark until the grid is redrawn";
    EXPECT_FALSE(OnDisk(0));
    EXPECT_FALSE(OnDisk(2));
    EXPECT_TRUE(OnDisk(4)) << "nothing after Abort is touched";
}

TEST_F(DeleteTest, AReadOnlyFileIsDeletedLikeAnyOther)
{
    Tree.File("0.mp3", "a");
    // Deleting a file on a POSIX system needs write permission on its folder, not on the file. The
    // mode is set before the search, so what the search records already includes it; that is why
    // Build is not used.
    std::filesystem::permissions(Tree.Path("0.mp3"), std::filesystem::perms::owner_read);
    Search.Run(Tree);
    FinishSearch(Search.Files, false);
    Mark({0});
    Search.Files.DeleteSelected();
    EXPECT_EQ(Search.Files.Count(), 0);
    EXPECT_FALSE(OnDisk(0));
}

TEST_F(DeleteTest, AFlagLastsOnlyWhileTheFileItMatchedExists)
{
    Build({"same", "same", "same", "other"});
    EXPECT_EQ(Search.Flags(), "-==-");
    Mark({0});
    Search.Files.DeleteSelected();
    // With 0.mp3 gone, 1.mp3 loses its flag and 2.mp3 keeps its own, matching 1.mp3. The next
    // deletion at position 0 removes 1.mp3, which leaves 2.mp3 without a partner and unflagged
    // too.
    EXPECT_EQ(Search.Flags(), "-=-") << "the copy found next becomes the one to keep";
    EXPECT_EQ(Search.Files.CountDuplicates(), 1);

    ASSERT_EQ(Search.Files.DeleteFileAt(0).Result, TRemoveResult::Removed);
    EXPECT_EQ(Search.Flags(), "--");
    EXPECT_FALSE(OnDisk(1));
}

TEST_F(DeleteTest, AnOriginalThatIsNotListedStillCounts)
{
    Build({"same", "same", "same"}, true);
    EXPECT_EQ(Names(), "1 2 ");
    // Position 0 is 1.mp3. After it goes, 2.mp3 stays flagged because its match is 0.mp3, which
    // has no entry but is still on disk.
    Mark({0});
    Search.Files.DeleteSelected();
    EXPECT_EQ(Search.Flags(), "=") << "0.mp3 was never listed and still exists";
}

TEST_F(DeleteTest, DeleteFileAtChangesNothingWhenTheFileCannotGo)
{
    Build({"a", "b"});
    std::filesystem::remove(Tree.Path("0.mp3"));
    // The failure comes back as the result, and the entry stays in the list even though its file
    // no longer exists.
    EXPECT_EQ(Search.Files.DeleteFileAt(0).Result, TRemoveResult::FileGone);
    EXPECT_EQ(Names(), "0 1 ");
}

} // namespace
