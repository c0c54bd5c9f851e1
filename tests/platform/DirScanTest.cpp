#include "DirScan.h"
#include "CallRing.h"
#include "Child.h"
#include "FileOps.h"
#include "OwnMounts.h"
#include "SizesOnly.h"
#include "TempTree.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace {

struct Found {
    std::string Relative; // folder below the root + name
    std::int64_t Size;
    bool operator==(const Found&) const = default;
};

// Runs a scan of the tree and lists what it reported, relative to the root.
std::vector<Found> Scan(const TTempTree& tree, const std::string& mask, bool recursive)
{
    std::vector<Found> found;
    TVrDirScan scan;
    scan.Path = tree.Root();
    scan.Mask = mask;
    scan.Recursive = recursive;
    scan.OnLocate = [&](const std::string& path, const TSearchRec& rec, bool&) {
        EXPECT_EQ(path.back(), '/');
        found.push_back({path.substr(tree.Root().size()) + rec.Name, rec.Probe.Size});
    };
    bool notified = false;
    scan.OnNotify = [&] { notified = true; };
    EXPECT_TRUE(scan.Execute());
    EXPECT_TRUE(notified);
    return found;
}

std::vector<std::string> Names(const std::vector<Found>& found)
{
    std::vector<std::string> names;
    for (const Found& f : found)
        names.push_back(f.Relative);
    return names;
}

using Strings = std::vector<std::string>;

TEST(DirScanTest, ReportsAFoldersFilesBeforeItsSubfoldersInNameOrder)
{
    TTempTree tree;
    for (const char* name : {"b.mp3", "a.mp3", "Sub/c.mp3", "Alpha/d.mp3", "Alpha/Deep/e.mp3", "z.mp3", "a.txt"})
        tree.File(name);
    EXPECT_EQ(Names(Scan(tree, "*.mp3", true)),
              (Strings{"a.mp3", "b.mp3", "z.mp3", "Alpha/d.mp3", "Alpha/Deep/e.mp3", "Sub/c.mp3"}));
    EXPECT_EQ(Names(Scan(tree, "*.mp3", false)), (Strings{"a.mp3", "b.mp3", "z.mp3"}));
}

TEST(DirScanTest, LeavesOutWhatTheUserCannotSeeOrIsNoPlainFile)
{
    TTempTree tree;
    tree.File("song.mp3");
    tree.File(".hidden.mp3");
    tree.File(".Trash/files/gone.mp3");
    tree.File("Music/.thumbnails/t.mp3");
    tree.Folder("Album.mp3"); // a folder whose name matches
    ASSERT_EQ(::link(tree.Path("song.mp3").c_str(), tree.Path("Music/hardlink.mp3").c_str()), 0);
    ASSERT_EQ(::symlink(tree.Path("song.mp3").c_str(), tree.Path("Music/symlink.mp3").c_str()), 0);
    ASSERT_EQ(::symlink(tree.Path("Music").c_str(), tree.Path("Linked").c_str()), 0);
    ASSERT_EQ(::symlink(tree.Root().c_str(), tree.Path("Music/Up").c_str()), 0);
    ASSERT_EQ(::mkfifo(tree.Path("Music/pipe.mp3").c_str(), 0644), 0);
    EXPECT_EQ(Names(Scan(tree, "*.mp3", true)), (Strings{"song.mp3"}));
}

TEST(DirScanTest, NamesTheFilesAStoppedDeleteLeftInEveryFolderItWalks)
{
    TTempTree tree;
    tree.File("a.mp3");
    tree.File(".quillon-deleting.a.mp3");
    tree.File(".quillon-deleting.notes.txt"); // whatever the mask: it is no search's file
    tree.File("Music/.quillon-deleting.#2.b.mp3");
    tree.File("Music/.quillon-deleting.b.mp3");
    tree.File("Music/Deep/.quillon-deleting.c.mp3");
    tree.File(".hidden/.quillon-deleting.d.mp3"); // a folder the walk does not enter
    tree.Folder("Music/.quillon-deleting.Album"); // a folder: the user's own
    tree.File("Music/.other.mp3");
    struct Case {
        bool Recursive;
        Strings LeftAside;
    };
    const Case cases[] = {
        {true,
         {".quillon-deleting.a.mp3", ".quillon-deleting.notes.txt", "Music/.quillon-deleting.#2.b.mp3",
          "Music/.quillon-deleting.b.mp3", "Music/Deep/.quillon-deleting.c.mp3"}},
        {false, {".quillon-deleting.a.mp3", ".quillon-deleting.notes.txt"}},
    };
    for (const Case& c : cases) {
        TVrDirScan scan;
        scan.Path = tree.Root();
        scan.Mask = "*.mp3";
        scan.Recursive = c.Recursive;
        Strings found;
        scan.OnLocate = [&](const std::string& path, const TSearchRec& rec, bool&) {
            found.push_back(path.substr(tree.Root().size()) + rec.Name);
        };
        Strings left;
        scan.OnLeftAside = [&](const TLeftAside& file) {
            EXPECT_EQ(file.Folder.back(), '/');
            left.push_back(file.Folder.substr(tree.Root().size()) + file.Name);
        };
        ASSERT_TRUE(scan.Execute());
        EXPECT_EQ(left, c.LeftAside) << "recursive " << c.Recursive << ": each once, in walk order";
        EXPECT_EQ(found, Strings{"a.mp3"}) << "recursive " << c.Recursive << ": still hidden from the results";
    }
}

TEST(DirScanTest, AFileWithSeveralLinksIsReportedUnderItsFirstName)
{
    TTempTree tree;
    tree.File("B/song.mp3");
    tree.Folder("A");
    ASSERT_EQ(::link(tree.Path("B/song.mp3").c_str(), tree.Path("A/copy.mp3").c_str()), 0);
    EXPECT_EQ(Names(Scan(tree, "*.mp3", true)), (Strings{"A/copy.mp3"}));
}

TEST(DirScanTest, AFolderSwappedForALinkDuringTheWalkIsNotEntered)
{
    TTempTree tree;
    tree.File("Music/A/a.mp3");
    tree.File("Music/B/b.mp3");
    tree.File("Elsewhere/B/outside.mp3");
    TVrDirScan scan;
    scan.Path = tree.Path("Music");
    scan.Mask = "*.mp3";
    scan.Recursive = true;
    // B was listed as a folder; by the time the walk comes to it, it is a link out of the tree.
    scan.BeforeEnterFolder = [&](const std::string& path) {
        if (path == tree.Path("Music/A/")) {
            std::filesystem::rename(tree.Path("Music/B"), tree.Path("Music/B.old"));
            std::filesystem::create_directory_symlink(tree.Path("Elsewhere/B"), tree.Path("Music/B"));
        }
    };
    std::vector<std::string> names;
    scan.OnLocate = [&](const std::string& path, const TSearchRec& rec, bool&) { names.push_back(path + rec.Name); };
    int failures = 0;
    scan.OnFolderFailed = [&](const TFolderFailure&) { ++failures; };
    ASSERT_TRUE(scan.Execute());
    EXPECT_EQ(names, (Strings{tree.Path("Music/A/a.mp3")}));
    EXPECT_EQ(failures, 0) << "a folder that went away is no failure";
}

TEST(DirScanTest, ATreeDeeperThanAnyPathIsSearchedToTheBottomAndBack)
{
    // 100 folders of 60 bytes: a 6,100-byte path, and more folders than the walk keeps open, so
    // the way back opens the folders above again; one swapped for a link meanwhile is left.
    const std::string step(59, 'd');
    for (const bool swapOnTheWayDown : {false, true}) {
        TTempTree tree;
        const std::string bottom = tree.DeepFile("Music", step, 100, "deep.mp3");
        tree.File("Music/top.mp3");
        tree.File("Music/" + step + "/zz/side.mp3");
        tree.File("Elsewhere/zz/outside.mp3");
        ASSERT_GT(bottom.size(), 6000U);
        TVrDirScan scan;
        scan.Path = tree.Path("Music");
        scan.Mask = "*.mp3";
        scan.Recursive = true;
        scan.Probing = TVrDirScan::TProbing::Every;
        if (swapOnTheWayDown) {
            scan.BeforeEnterFolder = [&, entered = 0](const std::string&) mutable {
                if (++entered == 60) {
                    std::filesystem::rename(tree.Path("Music/" + step), tree.Path("Music/Moved"));
                    std::filesystem::create_directory_symlink(tree.Path("Elsewhere"), tree.Path("Music/" + step));
                }
            };
        }
        std::vector<std::string> names;
        scan.OnLocate = [&](const std::string& path, const TSearchRec& rec, bool&) {
            names.push_back(rec.Name);
            EXPECT_TRUE(rec.Probe.Probed);
            if (rec.Name == "deep.mp3") {
                EXPECT_TRUE(path + rec.Name == bottom) << "the full folder name, however long";
            }
        };
        ASSERT_TRUE(scan.Execute());
        Strings expected{"top.mp3", "deep.mp3"};
        if (!swapOnTheWayDown)
            expected.push_back("side.mp3");
        EXPECT_EQ(names, expected) << swapOnTheWayDown;
    }
}

TEST(DirScanTest, MasksAsTheUserTypesThem)
{
    TTempTree tree;
    for (const char* name : {"A.MP3", "b.Mp3", "c.mp3", "README", "notes.txt", "x.mp3.txt"})
        tree.File(name);
    EXPECT_EQ(Names(Scan(tree, "*.mp3", false)), (Strings{"A.MP3", "b.Mp3", "c.mp3"}));
    EXPECT_EQ(Names(Scan(tree, "*.mp3  ", false)), (Strings{"A.MP3", "b.Mp3", "c.mp3"}));
    EXPECT_EQ(Names(Scan(tree, "*.", false)), (Strings{"README"}));
    EXPECT_EQ(Names(Scan(tree, "*.*", false)).size(), 6U);
}

TEST(DirScanTest, KeepsNamesAsRawBytesAndSizesWhole)
{
    TTempTree tree;
    const std::string latin1 = "Caf\xe9 \xff.mp3"; // not valid UTF-8
    tree.File(latin1, "12345");
    tree.SparseFile("huge.mp3", 3LL << 30, 1);
    EXPECT_EQ(Scan(tree, "*.mp3", false), (std::vector<Found>{{latin1, 5}, {"huge.mp3", 3LL << 30}}));
}

TEST(DirScanTest, AFolderThatCannotBeOpenedIsSkippedAndNamed)
{
    TTempTree tree;
    tree.File("a.mp3");
    tree.File("Closed/b.mp3");
    const std::string closed = tree.Path("Closed/");
    ::chmod(tree.Root().c_str(), 0755);
    if (!NobodyCanReach(tree.Root()))
        GTEST_SKIP() << NobodyCannotReach;
    ::chmod(closed.c_str(), 0);
    // Permissions bind every user but root: the walk runs as another user, in a child.
    const auto seen = InChild([&]() -> std::optional<std::string> {
        if (::geteuid() == 0 && !BecomeNobody())
            return std::nullopt;
        std::string what;
        TVrDirScan scan;
        scan.Path = tree.Root();
        scan.Mask = "*.mp3";
        scan.Recursive = true;
        scan.OnLocate = [&](const std::string&, const TSearchRec& rec, bool&) { what += rec.Name + " "; };
        std::string failed;
        scan.OnFolderFailed = [&](const TFolderFailure& failure) {
            failed += "failed " + failure.Path.substr(tree.Root().size()) + " " + std::to_string(failure.Error);
        };
        bool notified = false;
        scan.OnNotify = [&] { notified = true; };
        return scan.Execute() && notified ? std::optional(what + failed) : std::nullopt;
    });
    ::chmod(closed.c_str(), 0755);
    EXPECT_EQ(seen, "a.mp3 failed Closed/ " + std::to_string(EACCES));

    TVrDirScan scan; // a folder that is not there at all is nothing found, not a failure
    scan.Path = tree.Path("Nowhere");
    bool failed = false, notified = false;
    scan.OnFolderFailed = [&](const TFolderFailure&) { failed = true; };
    scan.OnNotify = [&] { notified = true; };
    EXPECT_TRUE(scan.Execute());
    EXPECT_TRUE(notified);
    EXPECT_FALSE(failed);
}

TEST(DirScanTest, ProbesManyFilesAtATimeAndReportsThemInOrder)
{
    TTempTree tree;
    std::vector<std::string> expectedNames;
    for (int i = 0; i < 300; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "%s/%03d.mp3", i < 200 ? "Big" : "Big/Sub", i);
        tree.File(name, std::string(static_cast<std::size_t>(i % 7), 'a') + static_cast<char>('A' + i % 26));
        expectedNames.push_back(name);
    }
    tree.File("Big/empty.mp3", "");
    expectedNames.insert(expectedNames.begin() + 200, "Big/empty.mp3");
    TFileLock lock(tree.Path("Big/100.mp3"));

    TVrDirScan scan;
    scan.Path = tree.Root();
    scan.Mask = "*.mp3";
    scan.Recursive = true;
    scan.Probing = TVrDirScan::TProbing::Every;
    std::vector<std::string> names;
    scan.OnLocate = [&](const std::string& path, const TSearchRec& rec, bool&) {
        names.push_back(path.substr(tree.Root().size()) + rec.Name);
        const std::optional<TFileProbe> alone = ProbeFile(path + rec.Name);
        EXPECT_EQ(rec.CannotOpen, !alone.has_value()) << names.back();
        EXPECT_EQ(rec.Probe.Probed, alone && alone->Probed) << names.back();
        EXPECT_EQ(rec.Probe.MiddleByte, alone ? alone->MiddleByte : 0) << names.back();
    };
    ASSERT_TRUE(scan.Execute());
    EXPECT_EQ(names, expectedNames);
}

// Watches the files of a folder being opened and read.
class TFileWatch {
public:
    explicit TFileWatch(const std::string& folder) : FFd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        EXPECT_GE(::inotify_add_watch(FFd, folder.c_str(), IN_OPEN | IN_ACCESS), 0);
    }
    ~TFileWatch() { ::close(FFd); }

    // "o" for each time a file was opened, "r" for each time it was read, by name.
    std::map<std::string, std::string> Events()
    {
        alignas(inotify_event) char buffer[64 * 1024];
        for (ssize_t n; (n = ::read(FFd, buffer, sizeof buffer)) > 0;) {
            for (ssize_t at = 0; at < n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
                if (event->len > 0 && (event->mask & IN_ISDIR) == 0)
                    FEvents[event->name] += (event->mask & IN_ACCESS) ? "r" : "o";
            }
        }
        return FEvents;
    }

private:
    int FFd;
    std::map<std::string, std::string> FEvents;
};

// A scan that opens every file and reads a byte only where sizes repeat, with what it reported
// and what it read of earlier files, in the order it happened.
struct SizesFirstScan : TEarlierFiles {
    explicit SizesFirstScan(const TTempTree& tree)
    {
        Scan.Path = tree.Root();
        Scan.Mask = "*.mp3";
        Scan.Recursive = true;
        Scan.Probing = TVrDirScan::TProbing::WhereSizesRepeat;
        Scan.Earlier = this;
        Scan.OnLocate = [this](const std::string& path, const TSearchRec& rec, bool&) {
            const std::lock_guard lock(Mutex);
            EXPECT_EQ(rec.FoundOrder, Reported.size()) << rec.Name << ": reported in found order";
            if (rec.Probe.Probed)
                Read.insert(rec.FoundOrder);
            Reported.push_back({path, rec});
            Log += rec.Name +
                   (rec.CannotOpen     ? "!"
                    : rec.Probe.Probed ? std::string(1, char(rec.Probe.MiddleByte))
                                       : "-") +
                   " ";
            Located.notify_all();
        };
    }

    TSizeTable::TAnswer SizeFound(std::int64_t size, std::uint32_t foundOrder,
                                  std::optional<std::uint8_t> byte) override
    {
        return Sizes.Found(size, foundOrder, byte);
    }

    std::optional<TEarlierFile> WhereIs(std::uint32_t foundOrder) const override
    {
        ++LookedFor;
        if (Forgets)
            return std::nullopt;
        const auto& [path, rec] = Reported.at(foundOrder);
        if (KeepNames)
            return TEarlierFile{path, rec.FolderId, rec.Name, rec.Identity};
        return TEarlierFile{path, rec.FolderId, {}, {rec.Identity.Id, -1, rec.Identity.Stamp}};
    }

    void EarlierRead(std::uint32_t foundOrder, const TFileProbe& probe) override
    {
        if (probe.Probed)
            Read.insert(foundOrder);
        Log += "[" + Reported.at(foundOrder).second.Name +
               (probe.Probed ? "=" + std::string(1, char(probe.MiddleByte)) : "?") + "] ";
    }

    // Holds the walk before it opens the folder, until everything before it has been reported:
    // the earlier files are then read by their folder's name, as long gone files are.
    void HoldBefore(const std::string& folder, std::size_t reported, std::function<void()> meanwhile = {})
    {
        Scan.BeforeEnterFolder = [=, this](const std::string& path) {
            if (path != folder)
                return;
            std::unique_lock lock(Mutex);
            EXPECT_TRUE(Located.wait_for(lock, std::chrono::seconds(10), [&] { return Reported.size() >= reported; }));
            if (meanwhile)
                meanwhile();
        };
    }

    TVrDirScan Scan;
    TSizeTable Sizes;
    bool KeepNames = true;
    bool Forgets = false;      // knows no earlier file
    mutable int LookedFor = 0; // earlier files asked for
    std::mutex Mutex;
    std::condition_variable Located;
    std::vector<std::pair<std::string, TSearchRec>> Reported;
    std::set<std::uint32_t> Read; // found orders of the files whose byte was read
    std::string Log; // "name" + its byte, "-" not read, "!" cannot be opened; "[name=byte]" an earlier file read
};

TEST(DirScanTest, AFileLookedAtUnderTwoNamesAtOnceIsNeverTakenForHeld)
{
    // The search's threads may hold the lock of a file under one name while another opens it
    // under the next: that is not another program holding it.
    TTempTree tree;
    const std::string song = tree.File("Album/a.mp3", "song");
    for (int n = 0; n < 200; ++n)
        ASSERT_EQ(::link(song.c_str(), tree.Path("Album/l" + std::to_string(n) + ".mp3").c_str()), 0);
    SizesFirstScan scan(tree);
    ASSERT_TRUE(scan.Scan.Execute());
    EXPECT_EQ(scan.Log, "a.mp3- ") << "one file, found under its first name, never held";
}

TEST(DirScanTest, AFileOfAUniqueSizeIsOpenedButNotRead)
{
    TTempTree tree;
    tree.File("a.mp3", "abc");
    tree.File("b.mp3", "hello"); // the only one of its size
    tree.File("c.mp3", "xbz");
    const std::string locked = tree.File("d.mp3", "unique!");
    TFileLock lock(locked);
    TFileWatch watch(tree.Root());
    SizesFirstScan scan(tree);
    ASSERT_TRUE(scan.Scan.Execute());
    EXPECT_EQ(scan.Log, "a.mp3b b.mp3- c.mp3b d.mp3! ") << "the first of a size read for the second";
    const auto events = watch.Events();
    EXPECT_EQ(events.at("b.mp3"), "o") << "opened, never read";
    EXPECT_NE(events.at("a.mp3").find('r'), std::string::npos);
    EXPECT_NE(events.at("c.mp3").find('r'), std::string::npos);
}

TEST(DirScanTest, TheFirstOfASizeIsReadWhenTheSecondAppears)
{
    for (const bool keepNames : {true, false}) {
        TTempTree tree;
        tree.File("A/first.mp3", "abc");
        tree.File("A/other.mp3", "hello");
        tree.File("B/second.mp3", "xbz");
        tree.File("B/third.mp3", "ybq");
        SizesFirstScan scan(tree);
        scan.KeepNames = keepNames;
        scan.HoldBefore(tree.Path("B/"), 2);
        ASSERT_TRUE(scan.Scan.Execute());
        EXPECT_EQ(scan.Log, "first.mp3- other.mp3- [first.mp3=b] second.mp3b third.mp3b ")
            << (keepNames ? "by name" : "by its identity in the folder");
    }
}

TEST(DirScanTest, AFirstFileChangedBetweenTheTwoIsNotRead)
{
    for (const bool keepNames : {true, false}) {
        TTempTree tree;
        tree.File("A/first.mp3", "aZc");
        tree.File("B/second.mp3", "xbz");
        SizesFirstScan scan(tree);
        scan.KeepNames = keepNames;
        // Rewritten with the byte the second has, its date put back: were it read, the second
        // would look like it.
        scan.HoldBefore(tree.Path("B/"), 1, [&] { tree.RewriteKeepingDate("A/first.mp3", "abc"); });
        ASSERT_TRUE(scan.Scan.Execute());
        EXPECT_EQ(scan.Log, "first.mp3- [first.mp3?] second.mp3b ") << (keepNames ? "by name" : "by its identity");
    }
}

bool MiddleInPageCache(const std::string& file, std::int64_t size)
{
    const TFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
    return InPageCache(fd.Get(), size / 2);
}

TEST(DirScanTest, FilesWhoseBytesAreInMemoryAreOpenedOnce)
{
    TTempTree tree;
    const std::string a = tree.File("a.mp3", "hello");
    // A second name of a.mp3 before them: found once, so the files' found places are not their
    // places in the folder.
    ASSERT_EQ(::link(a.c_str(), tree.Path("a2.mp3").c_str()), 0);
    const std::string first = tree.File("b.mp3", "abc");
    tree.File("c.mp3", "xbz");
    if (!MiddleInPageCache(first, 3))
        GTEST_SKIP() << "this system does not tell what is in the page cache";
    TFileWatch watch(tree.Root());
    SizesFirstScan scan(tree);
    scan.Scan.ReadCachedAtOnce = true;
    ASSERT_TRUE(scan.Scan.Execute());
    EXPECT_EQ(scan.Log, "a.mp3- b.mp3b c.mp3b ") << "the first of a size given its byte read at once";
    const auto events = watch.Events();
    EXPECT_EQ(events.at("b.mp3"), "or") << "opened once, read then";
    EXPECT_EQ(events.at("c.mp3"), "or");
}

TEST(DirScanTest, OnAnOverlayALaterFileOfASizeIsOpenedOnce)
{
    // Overlayfs keeps the pages below, out of the page cache's sight: a file of a size already
    // looked at is read at once, since its byte is wanted anyway.
    TTempTree tree;
    tree.File("lower/first.mp3", "abc");
    tree.File("lower/second.mp3", "xbz");
    tree.File("lower/other.mp3", "hello");
    std::filesystem::create_directories(tree.Path("upper"));
    std::filesystem::create_directories(tree.Path("work"));
    std::filesystem::create_directories(tree.Path("merged"));
    const auto opened = InOwnMounts([&]() -> std::string {
        const std::string options =
            "lowerdir=" + tree.Path("lower") + ",upperdir=" + tree.Path("upper") + ",workdir=" + tree.Path("work");
        if (::mount("overlay", tree.Path("merged").c_str(), "overlay", 0, options.c_str()) != 0)
            return NoMount;
        TFileWatch watch(tree.Path("merged"));
        SizesFirstScan scan(tree);
        scan.Scan.Path = tree.Path("merged");
        scan.Scan.ReadCachedAtOnce = true;
        if (!scan.Scan.Execute())
            return "stopped";
        const auto events = watch.Events();
        const std::string pair = events.at("first.mp3") + events.at("second.mp3");
        return scan.Log + "| " + std::to_string(std::count(pair.begin(), pair.end(), 'o')) + " opens, " +
               events.at("other.mp3");
    });
    if (!opened || *opened == NoMount)
        GTEST_SKIP() << "no overlay could be mounted here";
    // Whichever of the two was looked at second was read then; the other is read once the second
    // is found, by opening it again.
    EXPECT_EQ(*opened, "first.mp3b other.mp3- second.mp3b | 3 opens, o");
}

TEST(DirScanTest, AFirstFileWhoseByteWasInMemoryIsNotLookedForAgain)
{
    TTempTree tree;
    const std::string first = tree.File("A/first.mp3", "abc");
    tree.File("B/second.mp3", "xbz");
    if (!MiddleInPageCache(first, 3))
        GTEST_SKIP() << "this system does not tell what is in the page cache";
    SizesFirstScan scan(tree);
    scan.Scan.ReadCachedAtOnce = true;
    scan.KeepNames = false;
    scan.Forgets = true;
    // Gone by the time the second comes: what was read of it when it was found stands, as in a
    // search that reads every file as it finds it.
    scan.HoldBefore(tree.Path("B/"), 1, [&] { std::filesystem::remove_all(tree.Path("A")); });
    ASSERT_TRUE(scan.Scan.Execute());
    EXPECT_EQ(scan.Log, "first.mp3- [first.mp3=b] second.mp3b ") << "reported as a file of a size met once is";
    EXPECT_EQ(scan.LookedFor, 0);
}

TEST(DirScanTest, FilesLookedAtInRunsGiveWhatEachGivesAlone)
{
    // Enough files that the search, finding them in memory, takes them in runs: held ones,
    // entries that are no files, other names of one file side by side, and files whose pages
    // were dropped from memory among them.
    const bool runs = TCallRing::Make() != nullptr; // else every file is looked at alone
    TTempTree tree;
    std::set<std::string> held;
    std::vector<std::unique_ptr<TFileLock>> locks;
    std::map<std::string, std::string> contents;
    for (int n = 0; n < 1200; ++n) {
        char name[32];
        std::snprintf(name, sizeof name, "F%d/%04d.mp3", n / 600, n);
        const std::string text(static_cast<std::size_t>(1 + n % 97), static_cast<char>('a' + n % 23));
        const std::string file = tree.File(name, text);
        contents[name] = text;
        if (n % 5 == 0) {
            const TFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
            ::fdatasync(fd.Get());
            ::posix_fadvise(fd.Get(), 0, 0, POSIX_FADV_DONTNEED);
        }
        if (n % 37 == 0) {
            locks.push_back(std::make_unique<TFileLock>(file));
            held.insert(name);
        }
        if (n % 101 == 0) {
            ASSERT_EQ(::link(file.c_str(), (file + ".also.mp3").c_str()), 0);
            ASSERT_EQ(::symlink(file.c_str(), (file + ".link.mp3").c_str()), 0);
            ASSERT_EQ(::mkfifo((file + ".pipe.mp3").c_str(), 0644), 0);
            tree.Folder(std::string(name) + ".folder.mp3");
        }
    }
    for (const bool readCachedAtOnce : {true, false}) {
        SizesFirstScan scan(tree);
        scan.Scan.ReadCachedAtOnce = readCachedAtOnce;
        ASSERT_TRUE(scan.Scan.Execute());
        if (runs) {
            EXPECT_GT(scan.Scan.Progress().LookedAtInRuns, 0U) << "files were looked at in runs";
        }
        std::map<std::int64_t, int> ofSize;
        for (const auto& [path, rec] : scan.Reported) {
            const std::string name = path.substr(tree.Root().size()) + rec.Name;
            ASSERT_TRUE(contents.contains(name)) << name << " is no file of its own";
            EXPECT_EQ(rec.CannotOpen, held.contains(name)) << name;
            // A copy of the size: the probe is packed, and a reference to its size may be misaligned.
            if (!rec.CannotOpen)
                ++ofSize[std::int64_t{rec.Probe.Size}];
        }
        EXPECT_EQ(scan.Reported.size(), contents.size());
        for (std::uint32_t order = 0; order < scan.Reported.size(); ++order) {
            const auto& [path, rec] = scan.Reported[order];
            const std::string name = path.substr(tree.Root().size()) + rec.Name;
            const std::string& text = contents[name];
            if (rec.Probe.Probed) {
                EXPECT_EQ(rec.Probe.MiddleByte, static_cast<std::uint8_t>(text[text.size() / 2])) << name;
            }
            if (!rec.CannotOpen && ofSize[std::int64_t{rec.Probe.Size}] > 1) {
                EXPECT_TRUE(scan.Read.contains(order)) << name << " shares its size and was never read";
            }
        }
    }
}

// Makes files whose sizes all repeat in folder, scans them reading what is in memory at once,
// and says how many were opened more than once (or that runs were never taken where they could be).
std::string OpenedAgain(const std::string& folder)
{
    constexpr int Files = 2000;
    for (int n = 0; n < Files; ++n) {
        std::ofstream(folder + "/" + std::to_string(n) + ".mp3", std::ios::binary)
            << std::string(static_cast<std::size_t>(1 + n % 50), static_cast<char>('a' + n % 3));
    }
    TFileWatch watch(folder);
    TVrDirScan scan;
    scan.Path = folder;
    scan.Mask = "*.mp3";
    scan.Probing = TVrDirScan::TProbing::WhereSizesRepeat;
    scan.ReadCachedAtOnce = true;
    scan.OnLocate = [](const std::string&, const TSearchRec&, bool&) {};
    TSizesOnly sizes;
    scan.Earlier = &sizes;
    if (!scan.Execute())
        return "stopped";
    if (scan.Progress().LookedAtInRuns == 0 && TCallRing::Make())
        return "none looked at in runs";
    const auto events = watch.Events();
    const auto again =
        std::ranges::count_if(events, [](const auto& event) { return std::ranges::count(event.second, 'o') > 1; });
    // Those read while the search learns that the file system cannot read from memory at once:
    // a run of sixteen on each of at most fifteen threads.
    return again <= 15 * 16 ? "few" : std::to_string(again) + " of " + std::to_string(Files);
}

TEST(DirScanTest, FilesInMemoryAreOpenedOnceWhereverTheyLie)
{
    TTempTree tree;
    if (!MiddleInPageCache(tree.File("probe.txt", "abc"), 3))
        GTEST_SKIP() << "this system does not tell what is in the page cache";
    EXPECT_EQ(OpenedAgain(tree.Folder("Here")), "few") << "on the file system of the temporary folder";
    const auto inMemory = InOwnMounts([&]() -> std::string {
        if (::mount("tmpfs", tree.Folder("Tmpfs").c_str(), "tmpfs", 0, "size=64m") != 0)
            return NoMount;
        return OpenedAgain(tree.Path("Tmpfs"));
    });
    if (!inMemory || *inMemory == NoMount)
        GTEST_SKIP() << "no tmpfs could be mounted here";
    EXPECT_EQ(*inMemory, "few") << "on tmpfs, which reads nothing from memory without waiting";
}

TEST(DirScanTest, ListsEveryFileWithFewDescriptorsToSpare)
{
    TTempTree tree;
    tree.Files(120, FourToAFolder, [](int n) { return std::string(static_cast<std::size_t>(1 + n % 9), 'x'); });
    const auto counted = InChild([&]() -> std::optional<std::string> {
        const struct rlimit few = {24, 24};
        if (::setrlimit(RLIMIT_NOFILE, &few) != 0)
            return std::nullopt;
        SizesFirstScan scan(tree);
        int failures = 0;
        scan.Scan.OnFolderFailed = [&](const TFolderFailure&) { ++failures; };
        if (!scan.Scan.Execute())
            return std::nullopt;
        return std::to_string(scan.Reported.size()) + " found, " + std::to_string(scan.Read.size()) + " read, " +
               std::to_string(failures) + " failed";
    });
    EXPECT_EQ(counted, "120 found, 120 read, 0 failed") << "every file, though 24 descriptors is all there is";
}

TEST(DirScanTest, StopsWhenToldAndThenDoesNotNotify)
{
    TTempTree tree;
    for (const char* name : {"a.mp3", "b.mp3", "Sub/c.mp3"})
        tree.File(name);

    struct Case {
        const char* Title;
        bool ByCancelFlag;
        int StopAfter; // files located
    };
    for (const Case& c : {Case{"CancelFlag", true, 1}, Case{"StopTest", false, 1}, Case{"StopAtOnce", false, 0}}) {
        TVrDirScan scan;
        scan.Path = tree.Root();
        scan.Mask = "*.mp3";
        scan.Recursive = true;
        int located = 0;
        scan.OnLocate = [&](const std::string&, const TSearchRec&, bool& cancel) {
            ++located;
            cancel = c.ByCancelFlag;
        };
        scan.ShouldStop = [&] { return located >= c.StopAfter; };
        bool notified = false;
        scan.OnNotify = [&] { notified = true; };
        EXPECT_FALSE(scan.Execute()) << c.Title;
        EXPECT_EQ(located, c.StopAfter) << c.Title;
        EXPECT_FALSE(notified) << c.Title;
    }
}

TEST(DirScanTest, LetsTheEventLoopRunWithTheProgressSoFar)
{
    TTempTree tree;
    for (const char* name : {"a.mp3", "b.mp3", "Sub/c.mp3"})
        tree.File(name);
    TVrDirScan scan;
    scan.Path = tree.Root();
    scan.Mask = "*.mp3";
    scan.Recursive = true;
    scan.ProcessInterval = std::chrono::milliseconds(0);
    TScanProgress last;
    int calls = 0;
    scan.OnProcessMessages = [&](const TScanProgress& progress) {
        ++calls;
        last = progress;
    };
    EXPECT_TRUE(scan.Execute());
    EXPECT_GE(calls, 3);
    EXPECT_EQ(last.Files, 3U);
    EXPECT_EQ(last.Folders, 2U);
}

} // namespace
