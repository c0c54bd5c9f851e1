#include "FileOps.h"
#include "TempTree.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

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
