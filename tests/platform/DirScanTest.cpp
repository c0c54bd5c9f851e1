#include "DirScan.h"
#include "TempTree.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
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
        found.push_back({path.substr(tree.Root().size()) + rec.Name, rec.Size});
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
    ASSERT_TRUE(scan.Execute());
    EXPECT_EQ(names, (Strings{tree.Path("Music/A/a.mp3")}));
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
        scan.Probe = true;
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
            EXPECT_EQ(rec.Probe->Status, TProbeStatus::Read);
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

TEST(DirScanTest, AFolderThatCannotBeOpenedIsSkipped)
{
    TTempTree tree;
    tree.File("a.mp3");
    EXPECT_EQ(Names(Scan(tree, "*.mp3", true)), (Strings{"a.mp3"}));
    TVrDirScan scan;
    scan.Path = tree.Path("Nowhere");
    bool notified = false;
    scan.OnNotify = [&] { notified = true; };
    EXPECT_TRUE(scan.Execute());
    EXPECT_TRUE(notified);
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
    scan.Probe = true;
    std::vector<std::string> names;
    scan.OnLocate = [&](const std::string& path, const TSearchRec& rec, bool&) {
        names.push_back(path.substr(tree.Root().size()) + rec.Name);
        ASSERT_TRUE(rec.Probe.has_value());
        const TMiddleByte alone = ProbeMiddleByte(path + rec.Name);
        EXPECT_EQ(rec.Probe->Status, alone.Status) << names.back();
        EXPECT_EQ(rec.Probe->Byte, alone.Byte) << names.back();
    };
    ASSERT_TRUE(scan.Execute());
    EXPECT_EQ(names, expectedNames);
}

TEST(DirScanTest, StopsWhenToldAndThenDoesNotNotify)
{
    TTempTree tree;
    for (const char* name : {"a.mp3", "b.mp3", "Sub/c.mp3"})
        tree.File(name);

    for (const bool byCancelFlag : {true, false}) {
        TVrDirScan scan;
        scan.Path = tree.Root();
        scan.Mask = "*.mp3";
        scan.Recursive = true;
        int located = 0;
        scan.OnLocate = [&](const std::string&, const TSearchRec&, bool& cancel) {
            ++located;
            cancel = byCancelFlag;
        };
        scan.ShouldStop = [&] { return located > 0; };
        bool notified = false;
        scan.OnNotify = [&] { notified = true; };
        EXPECT_FALSE(scan.Execute());
        EXPECT_EQ(located, 1);
        EXPECT_FALSE(notified);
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
