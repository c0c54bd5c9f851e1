#include "CallRing.h"
#include "FileOps.h"
#include "PlainLooks.h"
#include "RingLooks.h"
#include "TempTree.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

enum class TExecutor { Plain, Ring };

enum class TKind {
    InMemory, // written and left in the page cache
    OnDisk,   // its pages let go after it was written
    Held,     // locked by another program
    Gone,     // listed, then removed before it is looked at
    Folder,
    Link, // to the first file
};

struct FileCase {
    const char* Name;
    TKind Kind;
    std::int64_t Size;
    char Byte; // at its middle
};

// One folder's files in byte order: two sizes that repeat, one in memory and one not, an empty
// file and a file of one byte among files that cannot be opened and entries that are no files.
const FileCase kFiles[] = {
    {"1.mp3", TKind::InMemory, 1000, 'a'}, {"2.mp3", TKind::InMemory, 3000, 'b'}, {"3.mp3", TKind::InMemory, 1000, 'c'},
    {"4.mp3", TKind::OnDisk, 70000, 'd'},  {"5.mp3", TKind::OnDisk, 70000, 'e'},  {"6.mp3", TKind::InMemory, 1, 'f'},
    {"7.mp3", TKind::Held, 2000, 'g'},     {"8.mp3", TKind::Gone, 2000, 'h'},     {"9.mp3", TKind::InMemory, 0, 0},
    {"A.mp3", TKind::Folder, 0, 0},        {"B.mp3", TKind::Link, 0, 0},
};

struct FactsCase {
    const char* Name;
    TOpening Opening;
    bool PagesBelow;
    // What each file of kFiles was found to be, a letter each: o opened, r opened and its true
    // byte read (! a wrong one), h held or unreadable, g gone, n not a file.
    const char* Looked;
};

const FactsCase kFacts[] = {
    {"ReadAsked", TOpening::ReadAsked, false, "oooooohgonn"},
    {"ReadCached", TOpening::ReadCached, false, "rrroorhgonn"},
    // Memory cannot be asked: the second file of a size is read, from the disk if need be.
    {"ReadCachedBelow", TOpening::ReadCached, true, "oororohgonn"},
    {"ReadEvery", TOpening::ReadEvery, false, "rrrrrrhgonn"},
};

class LooksTest : public ::testing::TestWithParam<TExecutor> {
protected:
    void SetUp() override
    {
        if (GetParam() == TExecutor::Ring && !TCallRing::Make())
            GTEST_SKIP() << "this system offers no io_uring: the search looks at every file alone";
    }

    // The folder's files made afresh (what one case reads is in memory for the next), and what
    // each regular file is, as the search should see it.
    void MakeFolder(const std::string& folder, TFolderBatch& batch,
                    std::vector<std::optional<TFileIdentity>>& identities)
    {
        batch.Path = Tree.Folder(folder);
        for (const FileCase& file : kFiles) {
            const std::string path = batch.Path + "/" + file.Name;
            std::string contents(static_cast<std::size_t>(file.Size), '.');
            if (file.Size > 0)
                contents[static_cast<std::size_t>(file.Size / 2)] = file.Byte;
            if (file.Kind == TKind::Folder) {
                Tree.Folder(folder + "/" + file.Name);
            } else if (file.Kind == TKind::Link) {
                EXPECT_EQ(::symlink(kFiles[0].Name, path.c_str()), 0);
            } else {
                Tree.File(folder + "/" + file.Name, contents);
            }
            if (file.Kind == TKind::OnDisk)
                LetGo(path);
            if (file.Kind == TKind::Held)
                Locks.push_back(std::make_unique<TFileLock>(path));
            struct stat st {};
            const bool regular = ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
            identities.push_back(regular ? std::optional(IdentityOf(st)) : std::nullopt);
            if (file.Kind == TKind::Gone) {
                EXPECT_EQ(::unlink(path.c_str()), 0);
            }
            batch.Names.emplace_back(file.Name);
        }
        batch.Folder = OpenFolder(batch.Path);
        batch.Jobs.resize(batch.Names.size());
    }

    // Lets go of a file's pages, as if it had not been read since the machine started.
    static void LetGo(const std::string& path)
    {
        const TFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
        ASSERT_TRUE(fd.Valid());
        ASSERT_EQ(::fsync(fd.Get()), 0);
        ASSERT_EQ(::posix_fadvise(fd.Get(), 0, 0, POSIX_FADV_DONTNEED), 0);
    }

    // Whether the middle of a file is in memory, as the search would ask.
    static bool InMemory(const std::string& path, std::int64_t size)
    {
        const TFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
        return fd.Valid() && InPageCache(fd.Get(), size / 2);
    }

    // Looks at every file of the batch with the executor under test.
    static void LookAt(TExecutor executor, TOpening opening, TFolderBatch& batch)
    {
        TPlainLooks plain(opening);
        if (executor == TExecutor::Plain) {
            for (std::size_t i = 0; i < batch.Jobs.size(); ++i)
                plain.Look(batch, i, TOpenHow::Alone);
            return;
        }
        const std::unique_ptr<TCallRing> ring = TCallRing::Make();
        ASSERT_TRUE(ring);
        TRingLooks looks(plain);
        for (std::size_t first = 0; first < batch.Jobs.size(); first += TRingLooks::LongestRun)
            looks.Look(*ring, batch, first, std::min(TRingLooks::LongestRun, batch.Jobs.size() - first));
    }

    static char LetterOf(const TProbeJob& job, const FileCase& file)
    {
        switch (job.Look) {
        case TLook::Pending:
            return 'p';
        case TLook::Gone:
            return 'g';
        case TLook::NotAFile:
            return 'n';
        case TLook::CannotOpen:
            return 'h';
        case TLook::Opened:
            break;
        }
        if (!job.Probe.Probed)
            return 'o';
        return job.Probe.MiddleByte == static_cast<std::uint8_t>(file.Byte) ? 'r' : '!';
    }

    TTempTree Tree;
    std::vector<std::unique_ptr<TFileLock>> Locks;
};

TEST_P(LooksTest, EachWayOfLookingFindsTheSame)
{
    for (const FactsCase& row : kFacts) {
        std::vector<std::optional<TFileIdentity>> identities;
        TFolderBatch batch;
        MakeFolder(row.Name, batch, identities);
        batch.PagesBelow = row.PagesBelow;
        ASSERT_TRUE(batch.Folder.Valid());
        if (!InMemory(batch.Path + "/" + kFiles[0].Name, kFiles[0].Size))
            GTEST_SKIP() << "this system cannot tell what of a file is in memory: nothing is read from memory";
        if (InMemory(batch.Path + "/" + kFiles[3].Name, kFiles[3].Size))
            GTEST_SKIP() << "the pages of a file written here cannot be let go (a file system in memory)";

        LookAt(GetParam(), row.Opening, batch);

        std::string looked;
        for (std::size_t i = 0; i < batch.Jobs.size(); ++i) {
            const TProbeJob& job = batch.Jobs[i];
            looked += LetterOf(job, kFiles[i]);
            if (job.Look == TLook::Opened || job.Look == TLook::CannotOpen) {
                EXPECT_EQ(std::optional(job.Identity), identities[i]) << row.Name << ": " << kFiles[i].Name;
                EXPECT_EQ(job.Probe.Size, kFiles[i].Size) << row.Name << ": " << kFiles[i].Name;
            }
        }
        EXPECT_EQ(looked, row.Looked) << row.Name;
    }
}

INSTANTIATE_TEST_SUITE_P(PlainAndRing, LooksTest, ::testing::Values(TExecutor::Plain, TExecutor::Ring),
                         [](const ::testing::TestParamInfo<TExecutor>& executor) {
                             return executor.param == TExecutor::Plain ? "PlainCalls" : "Ring";
                         });

} // namespace
