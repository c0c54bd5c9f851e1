/*
 * Exercises a ring that queues file opens, one-byte reads and closes, then hands them to the
 * kernel together through io_uring. Submit answers with one number per queued call, in queue
 * order: a descriptor, a byte count or zero on success, a negative errno otherwise. Tests
 * therefore read answers by position, and a failed call leaves its neighbours' answers in place.
 * The later tests pass Make a function that stands in for the kernel entry, so that refusals and
 * interrupted waits can be produced at will.
 */
#include "CallRing.h"
#include "FileOps.h"
#include "TempTree.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <span>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// A skip in SetUp keeps the test body from running, so Ring is never null there; tests that build
// their own ring are skipped along with the rest.
class CallRingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Ring = TCallRing::Make();
        if (!Ring)
            GTEST_SKIP() << "this system offers no io_uring: the search opens files one call at a time";
        Folder = OpenFolder(Tree.Root());
        ASSERT_TRUE(Folder.Valid());
    }

    std::vector<int> Submit()
    {
        // The span is only a view of the results, so they are copied out and stay readable after
        // later submissions.
        const std::span<const int> results = Ring->Submit();
        return {results.begin(), results.end()};
    }

    TTempTree Tree;
    std::unique_ptr<TCallRing> Ring;
    TFd Folder;
};

TEST_F(CallRingTest, OpensReadsAndClosesSeveralFilesInOneCall)
{
    Tree.File("a.mp3", "hello");
    Tree.File("b.mp3", "xyz");
    Ring->Open(Folder.Get(), "a.mp3", kExclusiveOpenFlags);
    Ring->Open(Folder.Get(), "missing.mp3", kExclusiveOpenFlags);
    Ring->Open(Folder.Get(), "b.mp3", kExclusiveOpenFlags);
    const std::vector<int> opened = Submit();
    ASSERT_EQ(opened.size(), 3U);
    ASSERT_GE(opened[0], 0);
    EXPECT_EQ(opened[1], -EAGAIN) << "a name never asked for is not in memory: left to the caller";
    ASSERT_GE(opened[2], 0);
    EXPECT_EQ(Ring->Queued(), 0U);

    std::uint8_t a = 0;
    std::uint8_t b = 0;
    // Offset 2 of "hello" is 'l'. The last argument is true where a Close of the same descriptor
    // is queued right behind the read, and false where none follows.
    Ring->ReadByte(opened[0], &a, 2, false, true);
    Ring->Close(opened[0]);
    Ring->ReadByte(opened[2], &b, 9, false, true); // past its end: nothing read, closed all the same
    Ring->Close(opened[2]);
    const std::vector<int> done = Submit();
    // In queue order: one byte read, a close, nothing read at offset 9 of the three-byte "xyz", a
    // close.
    EXPECT_EQ(done, (std::vector<int>{1, 0, 0, 0}));
    EXPECT_EQ(a, 'l');
    EXPECT_EQ(::fcntl(opened[0], F_GETFD), -1) << "closed";
    EXPECT_EQ(::fcntl(opened[2], F_GETFD), -1) << "closed";
}

TEST_F(CallRingTest, AByteNotInMemoryIsNotReadFromMemoryButTheFileIsClosed)
{
    const std::string file = Tree.File("a.mp3", "hello");
    {
        const TFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
        // Dirty pages survive POSIX_FADV_DONTNEED, so the data is written out before the pages are
        // dropped.
        ASSERT_EQ(::fdatasync(fd.Get()), 0);
        ASSERT_EQ(::posix_fadvise(fd.Get(), 0, 0, POSIX_FADV_DONTNEED), 0);
        if (InPageCache(fd.Get(), 2))
            GTEST_SKIP() << "this file system keeps the page in memory";
    }
    TFd fd = OpenExclusive(Folder.Get(), "a.mp3");
    ASSERT_TRUE(fd.Valid());
    std::uint8_t byte = 0;
    // Ownership passes to the queued Close; if the TFd kept the number, it would close it a second
    // time.
    const int descriptor = fd.Release();
    Ring->ReadByte(descriptor, &byte, 2, true, true);
    Ring->Close(descriptor);
    const std::vector<int> done = Submit();
    ASSERT_EQ(done.size(), 2U);
    EXPECT_TRUE(done[0] == -EAGAIN || done[0] == -EOPNOTSUPP)
        << "not read, where the file system can tell at once or not";
    EXPECT_EQ(done[1], 0);
    EXPECT_EQ(::fcntl(descriptor, F_GETFD), -1) << "closed";

    fd = OpenExclusive(Folder.Get(), "a.mp3");
    ASSERT_TRUE(fd.Valid()) << "the lock went with the close";
    Ring->ReadByte(fd.Get(), &byte, 2, false, false);
    EXPECT_EQ(Ring->Submit()[0], 1);
    EXPECT_EQ(byte, 'l') << "read from the disk when asked to";
}

TEST_F(CallRingTest, NoRingWhereTheKernelKeepsRefusingItsFirstCall)
{
    for (const int error : {EAGAIN, EINTR, EBUSY, EPERM}) {
        int asked = 0;
        const auto refusing = [&asked, error](int ring, unsigned toSubmit, unsigned minComplete) {
            // Calls that submit nothing reach the real kernel, so only refused submissions are
            // counted.
            if (toSubmit == 0)
                return TCallRing::EnterKernel(ring, toSubmit, minComplete);
            ++asked;
            return -error;
        };
        EXPECT_EQ(TCallRing::Make(refusing), nullptr) << error;
        EXPECT_LE(asked, TCallRing::Refusals) << error << ": asked a few times, then given up";
    }
}

TEST_F(CallRingTest, AfterARefusedSubmissionEachCallGetsItsOwnAnswer)
{
    Tree.File("a.mp3", "a");
    Tree.File("b.mp3", "b");
    const std::string c = Tree.File("c.mp3", "c");
    // Shared with the function held by the ring, so the test can switch refusal on after Make has
    // succeeded and off again later.
    auto refuse = std::make_shared<bool>(false);
    const std::unique_ptr<TCallRing> ring = TCallRing::Make([refuse](int fd, unsigned toSubmit, unsigned minComplete) {
        return *refuse && toSubmit > 0 ? -EAGAIN : TCallRing::EnterKernel(fd, toSubmit, minComplete);
    });
    ASSERT_NE(ring, nullptr);
    *refuse = true;
    ring->Open(Folder.Get(), "a.mp3", kExclusiveOpenFlags);
    ring->Open(Folder.Get(), "b.mp3", kExclusiveOpenFlags);
    const std::span<const int> refused = ring->Submit();
    EXPECT_EQ(std::vector<int>(refused.begin(), refused.end()), (std::vector<int>{-ECANCELED, -ECANCELED}));
    EXPECT_EQ(ring->Queued(), 0U);
    EXPECT_TRUE(ring->Refusing()) << "a search lends it no more";

    *refuse = false;
    // The iterator's own descriptor is counted both times and cancels out. One more is expected
    // for c.mp3; had the two refused opens gone in with it, there would be three more.
    const auto descriptors = std::distance(std::filesystem::directory_iterator("/proc/self/fd"), {});
    ring->Open(Folder.Get(), "c.mp3", kExclusiveOpenFlags);
    const std::span<const int> opened = ring->Submit();
    ASSERT_EQ(opened.size(), 1U);
    ASSERT_GE(opened[0], 0);
    const TFd fd(opened[0]);
    struct stat st {};
    struct stat expected {};
    ASSERT_EQ(::fstat(fd.Get(), &st), 0);
    ASSERT_EQ(::stat(c.c_str(), &expected), 0);
    EXPECT_EQ(st.st_ino, expected.st_ino) << "the file asked for, not one of the calls refused";
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator("/proc/self/fd"), {}), descriptors + 1)
        << "the calls refused were never made";
}

TEST_F(CallRingTest, CallsTakenButNeverAnsweredEndTheProgramOnceWaitedForLongEnough)
{
    int ends[2];
    ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
    const TFd readEnd(ends[0]);
    // Kept open because a pipe without a writer reports end of file at once, which would answer
    // the read.
    const TFd writeEnd(ends[1]);
    // The calls are taken, but every wait for their answers is interrupted.
    const auto neverAnswering = [](int ring, unsigned toSubmit, unsigned) {
        // A minimum of zero completions lets the submission return without waiting for the pipe.
        return toSubmit == 0 ? -EINTR : TCallRing::EnterKernel(ring, toSubmit, 0);
    };
    EXPECT_DEATH(
        {
            const std::unique_ptr<TCallRing> ring = TCallRing::Make(neverAnswering);
            std::uint8_t byte = 0;
            ring->ReadByte(readEnd.Get(), &byte, 0, false, false); // a pipe nobody writes to
            (void)ring->Submit();
        },
        "");
}

} // namespace
