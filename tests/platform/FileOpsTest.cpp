#include "FileOps.h"
#include "TempTree.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

namespace fs = std::filesystem;

namespace {

// What a search saw of a file, kept with the strings it points into.
struct Seen {
    std::string Folder, Name;
    TFoundFile File;

    Seen(const std::string& folder, const std::string& name) : Folder(folder), Name(name)
    {
        struct stat folderStat {}, fileStat {};
        EXPECT_EQ(::stat(Folder.c_str(), &folderStat), 0);
        EXPECT_EQ(::lstat((Folder + Name).c_str(), &fileStat), 0);
        File = {Folder, IdOf(folderStat), Name, IdOf(fileStat), fileStat.st_size, ModifiedNsOf(fileStat)};
    }
};

struct TreeChange {
    const char* Title;
    std::function<void(const TTempTree&)> Change;
    TRemoveResult Expected;
};

// The ways a tree can change between the search and the Delete. Music/a.mp3 was found; the
// same name also stands in Other/.
const TreeChange kTreeChanges[] = {
    {"Unchanged", [](const TTempTree&) {}, TRemoveResult::Removed},
    {"ReadOnlyFile", [](const TTempTree& t) { fs::permissions(t.Path("Music/a.mp3"), fs::perms::owner_read); },
     TRemoveResult::Removed},
    {"FolderSwappedForALink",
     [](const TTempTree& t) {
         fs::rename(t.Path("Music"), t.Path("Music.old"));
         fs::create_directory_symlink(t.Path("Other"), t.Path("Music"));
     },
     TRemoveResult::OtherFolder},
    {"FolderRenamedAndAnotherMadeInItsPlace",
     [](const TTempTree& t) {
         fs::rename(t.Path("Music"), t.Path("Music.old"));
         t.File("Music/a.mp3", "found");
     },
     TRemoveResult::OtherFolder},
    {"FolderGone", [](const TTempTree& t) { fs::rename(t.Path("Music"), t.Path("Gone")); }, TRemoveResult::FolderGone},
    {"FileGone", [](const TTempTree& t) { fs::remove(t.Path("Music/a.mp3")); }, TRemoveResult::FileGone},
    {"FileReplacedByAnother",
     [](const TTempTree& t) { fs::rename(t.File("Music/new.part", "found"), t.Path("Music/a.mp3")); },
     TRemoveResult::OtherFile},
    {"FileReplacedByALink",
     [](const TTempTree& t) {
         fs::remove(t.Path("Music/a.mp3"));
         fs::create_symlink(t.Path("Other/a.mp3"), t.Path("Music/a.mp3"));
     },
     TRemoveResult::OtherFile},
    {"FileRewrittenWithANewSize", [](const TTempTree& t) { t.File("Music/a.mp3", "found again"); },
     TRemoveResult::OtherFile},
    {"FileRewrittenWithANewTime",
     [](const TTempTree& t) {
         const struct timespec times[2] = {{0, UTIME_OMIT}, {1'000'000'000, 0}};
         ::utimensat(AT_FDCWD, t.Path("Music/a.mp3").c_str(), times, 0);
     },
     TRemoveResult::OtherFile},
};

TEST(FileOpsTest, RemovesTheFoundFileAndNothingElse)
{
    for (const TreeChange& c : kTreeChanges) {
        TTempTree tree;
        tree.File("Music/a.mp3", "found");
        tree.File("Other/a.mp3", "other");
        const Seen seen(tree.Path("Music/"), "a.mp3");
        c.Change(tree);
        const bool wasThere = fs::exists(fs::symlink_status(tree.Path("Music/a.mp3")));
        EXPECT_EQ(RemoveFoundFile(seen.File), c.Expected) << c.Title;
        EXPECT_TRUE(fs::exists(tree.Path("Other/a.mp3"))) << c.Title;
        EXPECT_EQ(fs::exists(fs::symlink_status(tree.Path("Music/a.mp3"))),
                  wasThere && c.Expected != TRemoveResult::Removed)
            << c.Title << ": only the found file goes";
    }
}

TEST(FileOpsTest, RemovesAFileDeeperThanAnyPath)
{
    TTempTree tree;
    const std::string step(99, 'd');
    const std::string deep = tree.DeepFile("Music", step, 60, "a.mp3");
    ASSERT_GT(deep.size(), 6000U);
    // What the search saw, reached a folder at a time as the walk reaches it.
    int folder = ::open(tree.Path("Music").c_str(), O_RDONLY | O_DIRECTORY);
    for (int i = 0; i < 60; ++i) {
        const int next = ::openat(folder, step.c_str(), O_RDONLY | O_DIRECTORY);
        ::close(folder);
        folder = next;
    }
    struct stat folderStat {}, fileStat {};
    ASSERT_EQ(::fstat(folder, &folderStat), 0);
    ASSERT_EQ(::fstatat(folder, "a.mp3", &fileStat, 0), 0);
    const std::string path = deep.substr(0, deep.size() - 5);
    const TFoundFile file{path, IdOf(folderStat), "a.mp3", IdOf(fileStat), fileStat.st_size, ModifiedNsOf(fileStat)};
    EXPECT_EQ(RemoveFoundFile(file), TRemoveResult::Removed);
    EXPECT_NE(::fstatat(folder, "a.mp3", &fileStat, 0), 0);
    ::close(folder);
}

TEST(FileOpsTest, ReadsTheByteAtHalfTheLength)
{
    TTempTree tree;
    struct Case {
        std::string Contents;
        char Expected;
    };
    // offsets 0, 2 and 3
    for (const Case& c : {Case{"A", 'A'}, Case{"01234", '2'}, Case{"012345", '3'}}) {
        const TMiddleByte probe = ProbeMiddleByte(tree.File("f.mp3", c.Contents));
        EXPECT_EQ(probe.Status, TProbeStatus::Read) << c.Contents;
        EXPECT_EQ(probe.Byte, static_cast<unsigned char>(c.Expected)) << c.Contents;
    }
}

TEST(FileOpsTest, ReadsTheRealMiddleOfAFileBeyondFourGigabytes)
{
    TTempTree tree;
    const TMiddleByte probe = ProbeMiddleByte(tree.SparseFile("big.mp3", 5LL << 30, 0x5A));
    EXPECT_EQ(probe.Status, TProbeStatus::Read);
    EXPECT_EQ(probe.Byte, 0x5A);
}

TEST(FileOpsTest, EmptyFileGivesNothing)
{
    TTempTree tree;
    const TMiddleByte probe = ProbeMiddleByte(tree.File("empty.mp3", ""));
    EXPECT_EQ(probe.Status, TProbeStatus::NothingRead);
    EXPECT_EQ(probe.Byte, 0);
}

TEST(FileOpsTest, LockedOrMissingFileCannotBeOpened)
{
    TTempTree tree;
    const std::string busy = tree.File("busy.mp3", "abc");
    {
        TFileLock lock(busy);
        EXPECT_EQ(ProbeMiddleByte(busy).Status, TProbeStatus::CannotOpen);
    }
    EXPECT_EQ(ProbeMiddleByte(busy).Status, TProbeStatus::Read) << "the lock is gone with its holder";
    EXPECT_EQ(ProbeMiddleByte(tree.Path("missing.mp3")).Status, TProbeStatus::CannotOpen);
}

TEST(FileOpsTest, NeverWaitsOnAFifo)
{
    TTempTree tree;
    ASSERT_EQ(::mkfifo(tree.Path("pipe.mp3").c_str(), 0644), 0);
    EXPECT_NE(ProbeMiddleByte(tree.Path("pipe.mp3")).Status, TProbeStatus::Read);
}

TEST(FileOpsTest, DirectoryExists)
{
    TTempTree tree;
    tree.File("file.mp3");
    tree.Folder("Music");
    EXPECT_TRUE(DirectoryExists(tree.Root()));
    EXPECT_TRUE(DirectoryExists(tree.Path("Music")));
    EXPECT_FALSE(DirectoryExists(tree.Path("file.mp3")));
    EXPECT_FALSE(DirectoryExists(tree.Path("Nowhere")));
    EXPECT_FALSE(DirectoryExists(""));
}

} // namespace
