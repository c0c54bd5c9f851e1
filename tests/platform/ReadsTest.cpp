#include "CallRing.h"
#include "FileOps.h"
#include "Mirror.h"
#include "RingReads.h"
#include "TempTree.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

enum class TExecutor {
    Plain,        // each file alone (ReadMiddleByteIfUnchanged)
    Ring,         // all in flight together (TRingReads)
    RingRefusing, // through a ring whose kernel takes no read: each read alone after all
};

// What happens to a file between the moment it was found and its read.
enum class TKind {
    InMemory,    // nothing; its pages still in memory
    OnDisk,      // nothing; its pages let go
    Held,        // another program locks it
    Gone,        // removed
    CutShort,    // cut to half its size
    Replaced,    // another file of its size put in its place
    LinkInstead, // a link to another file put in its place
};

struct FileCase {
    const char* Name;
    TKind Kind;
    std::int64_t Size;
    char Byte; // at its middle
};

const FileCase kFiles[] = {
    {"1.mp3", TKind::InMemory, 1000, 'a'}, {"2.mp3", TKind::OnDisk, 70000, 'b'},
    {"3.mp3", TKind::Held, 2000, 'c'},     {"4.mp3", TKind::Gone, 2000, 'd'},
    {"5.mp3", TKind::CutShort, 2000, 'e'}, {"6.mp3", TKind::Replaced, 2000, 'f'},
    {"7.mp3", TKind::InMemory, 0, 0},      {"8.mp3", TKind::LinkInstead, 2000, 'g'},
    {"9.mp3", TKind::OnDisk, 1, 'h'},
};
// What reading each again gives, a letter each: r its true byte read (! a wrong one), g gone,
// c changed (an empty file has no middle byte: as if cut short), f failed.
const char* const kRead = "rrrgcccfr";

// The error a reason carries here: a name that leads nowhere, or only to a link.
int ErrorOf(TNotReadAgain why)
{
    return why == TNotReadAgain::Gone ? ENOENT : why == TNotReadAgain::Failed ? ELOOP : 0;
}

class ReadsTest : public ::testing::TestWithParam<TExecutor> {
protected:
    void SetUp() override
    {
        if (GetParam() != TExecutor::Plain && !TCallRing::Make())
            GTEST_SKIP() << "this system offers no io_uring: the search reads every file alone";
    }

    // The folder's files, each as it was found, and then changed behind the search's back.
    std::vector<TFileIdentity> MakeFolder()
    {
        std::vector<TFileIdentity> found;
        for (const FileCase& file : kFiles) {
            std::string contents(static_cast<std::size_t>(file.Size), '.');
            if (file.Size > 0)
                contents[static_cast<std::size_t>(file.Size / 2)] = file.Byte;
            const std::string path = Tree.File(file.Name, contents);
            struct stat st {};
            EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
            found.push_back(IdentityOf(st));
            Change(file, path, contents);
        }
        return found;
    }

    void Change(const FileCase& file, const std::string& path, const std::string& contents)
    {
        switch (file.Kind) {
        case TKind::InMemory:
            return;
        case TKind::OnDisk: {
            const TFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
            ASSERT_TRUE(fd.Valid());
            ASSERT_EQ(::fsync(fd.Get()), 0);
            ASSERT_EQ(::posix_fadvise(fd.Get(), 0, 0, POSIX_FADV_DONTNEED), 0);
            return;
        }
        case TKind::Held:
            Locks.push_back(std::make_unique<TFileLock>(path));
            return;
        case TKind::Gone:
            EXPECT_EQ(::unlink(path.c_str()), 0);
            return;
        case TKind::CutShort:
            EXPECT_EQ(::truncate(path.c_str(), file.Size / 2), 0);
            return;
        case TKind::Replaced:
            EXPECT_EQ(::rename(Tree.File("other", contents).c_str(), path.c_str()), 0);
            return;
        case TKind::LinkInstead:
            EXPECT_EQ(::unlink(path.c_str()), 0);
            EXPECT_EQ(::symlink(kFiles[0].Name, path.c_str()), 0);
            return;
        }
    }

    // Reads every file again with the executor under test.
    std::vector<TReadAgain> ReadAgain(const TFd& folder, const std::vector<TFileIdentity>& found) const
    {
        std::vector<TReadAgain> answers(found.size());
        if (GetParam() == TExecutor::Plain) {
            for (std::size_t i = 0; i < found.size(); ++i)
                answers[i] = ReadMiddleByteIfUnchanged(folder.Get(), kFiles[i].Name, found[i]);
            return answers;
        }
        auto refuse = std::make_shared<bool>(false);
        const std::unique_ptr<TCallRing> ring = TCallRing::Make([refuse](int fd, unsigned toSubmit, unsigned least) {
            return *refuse && toSubmit > 0 ? -EAGAIN : TCallRing::EnterKernel(fd, toSubmit, least);
        });
        EXPECT_TRUE(ring);
        if (!ring)
            return answers;
        *refuse = GetParam() == TExecutor::RingRefusing;
        TRingReads reads(*ring);
        for (std::size_t i = 0; i < found.size(); ++i)
            reads.Add(folder.Get(), kFiles[i].Name, found[i], answers[i]);
        reads.ReadAll();
        return answers;
    }

    static char LetterOf(const TReadAgain& read, const FileCase& file)
    {
        switch (read.Why) {
        case TNotReadAgain::No:
            return read.Probe.Probed && read.Probe.MiddleByte == static_cast<std::uint8_t>(file.Byte) ? 'r' : '!';
        case TNotReadAgain::FolderGone:
            return 'd';
        case TNotReadAgain::Gone:
            return 'g';
        case TNotReadAgain::Changed:
            return 'c';
        case TNotReadAgain::Failed:
            return 'f';
        }
        return '?';
    }

    TTempTree Tree;
    std::vector<std::unique_ptr<TFileLock>> Locks;
};

TEST_P(ReadsTest, EachWayOfReadingAgainGivesTheSame)
{
    const std::vector<TFileIdentity> found = MakeFolder();
    const TFd folder = OpenFolder(Tree.Root());
    ASSERT_TRUE(folder.Valid());
    const auto descriptors = std::distance(std::filesystem::directory_iterator("/proc/self/fd"), {});

    const std::vector<TReadAgain> answers = ReadAgain(folder, found);

    std::string read;
    for (std::size_t i = 0; i < answers.size(); ++i) {
        read += LetterOf(answers[i], kFiles[i]);
        EXPECT_EQ(answers[i].Probe.Size, kFiles[i].Size) << kFiles[i].Name;
        EXPECT_EQ(answers[i].Error, ErrorOf(answers[i].Why)) << kFiles[i].Name;
    }
    EXPECT_EQ(read, kRead);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator("/proc/self/fd"), {}), descriptors)
        << "every file read is closed again";
}

// A FUSE file system answers from its own process: the kernel's workers wait for it, and where
// they would not, each read is read alone.
TEST(RingReadsTest, ReadsTheFilesOfAFuseFileSystem)
{
    const std::unique_ptr<TCallRing> ring = TCallRing::Make();
    if (!ring)
        GTEST_SKIP() << "this system offers no io_uring: the search reads every file alone";
    TTempTree tree;
    tree.File("music/a.mp3", "..a..");
    tree.File("music/b.mp3", "...b...");
    const TMirror mirror(tree.Root() + "/music", tree.Folder("mirror"));
    if (!mirror.Mounted())
        GTEST_SKIP() << NoMirror;
    const TFd folder = OpenFolder(tree.Root() + "/mirror");
    ASSERT_TRUE(folder.Valid());
    struct stat a {};
    struct stat b {};
    ASSERT_EQ(::fstatat(folder.Get(), "a.mp3", &a, AT_SYMLINK_NOFOLLOW), 0);
    ASSERT_EQ(::fstatat(folder.Get(), "b.mp3", &b, AT_SYMLINK_NOFOLLOW), 0);

    TRingReads reads(*ring);
    TReadAgain readA;
    TReadAgain readB;
    reads.Add(folder.Get(), "a.mp3", IdentityOf(a), readA);
    reads.Add(folder.Get(), "b.mp3", IdentityOf(b), readB);
    reads.ReadAll();

    EXPECT_EQ(readA.Why, TNotReadAgain::No);
    EXPECT_EQ(readA.Probe.MiddleByte, 'a');
    EXPECT_EQ(readB.Why, TNotReadAgain::No);
    EXPECT_EQ(readB.Probe.MiddleByte, 'b');
}

// Files read together are held open until their reads are done: when no descriptor is left for
// the next, the ones held are read and given back first, and every file is still read.
TEST(RingReadsTest, ReadsEveryFileWhenTheDescriptorsRunOut)
{
    const std::unique_ptr<TCallRing> ring = TCallRing::Make();
    if (!ring)
        GTEST_SKIP() << "this system offers no io_uring: the search reads every file alone";
    TTempTree tree;
    const std::string names = "abcdefgh";
    for (const char name : names)
        tree.File(std::string(1, name) + ".mp3", std::string(3, name));
    const TFd folder = OpenFolder(tree.Root());
    ASSERT_TRUE(folder.Valid());
    std::vector<TFileIdentity> found;
    for (const char name : names) {
        struct stat st {};
        ASSERT_EQ(::fstatat(folder.Get(), (std::string(1, name) + ".mp3").c_str(), &st, AT_SYMLINK_NOFOLLOW), 0);
        found.push_back(IdentityOf(st));
    }
    struct rlimit before {};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &before), 0);
    const int firstFree = ::dup(0);
    ASSERT_GE(firstFree, 0);
    ::close(firstFree);

    std::vector<TReadAgain> answers(names.size());
    {
        struct rlimit few = before;
        few.rlim_cur = static_cast<rlim_t>(firstFree) + 3; // three files at once at most
        ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &few), 0);
        TRingReads reads(*ring);
        for (std::size_t i = 0; i < names.size(); ++i)
            reads.Add(folder.Get(), std::string(1, names[i]) + ".mp3", found[i], answers[i]);
        reads.ReadAll();
        ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &before), 0);
    }

    for (std::size_t i = 0; i < names.size(); ++i) {
        EXPECT_EQ(answers[i].Why, TNotReadAgain::No) << names[i];
        EXPECT_EQ(answers[i].Probe.MiddleByte, names[i]) << names[i];
    }
}

INSTANTIATE_TEST_SUITE_P(PlainAndRing, ReadsTest,
                         ::testing::Values(TExecutor::Plain, TExecutor::Ring, TExecutor::RingRefusing),
                         [](const ::testing::TestParamInfo<TExecutor>& executor) {
                             switch (executor.param) {
                             case TExecutor::Plain:
                                 return "PlainCalls";
                             case TExecutor::Ring:
                                 return "Ring";
                             case TExecutor::RingRefusing:
                                 return "RingThatTakesNoRead";
                             }
                             return "";
                         });

} // namespace
