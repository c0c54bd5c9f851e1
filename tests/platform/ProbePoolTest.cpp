#include "ProbePool.h"
#include "Child.h"
#include "FileOps.h"
#include "TempTree.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Strings = std::vector<std::string>;

// Descriptors this process holds.
std::size_t OpenDescriptors()
{
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
        ++count;
    return count;
}

struct TLooked {
    std::string Text;         // what was learnt of each entry, a line each
    std::string Found;        // as Text, without the bytes read
    std::string Bytes;        // the bytes read, a line each
    std::uint64_t InRuns = 0; // entries looked at in runs together
};

std::string Describe(const TProbeJob& job)
{
    return std::to_string(static_cast<int>(job.Look)) + " ino " + std::to_string(job.Identity.Id.Ino) + " size " +
           std::to_string(job.Identity.Size) + " stamp " + std::to_string(job.Identity.Stamp) + " probe " +
           std::to_string(job.Probe.Size);
}

// Looks at the entries of a folder as a search that reads what is in memory at once does, with
// one thread, in runs (through enter) or each alone.
TLooked LookAt(const std::string& folder, const Strings& names, bool together,
               const TCallRing::TEnter& enter = TCallRing::EnterKernel)
{
    TFolderBatch batch;
    batch.Path = folder;
    batch.Folder = OpenFolder(folder);
    batch.Names = names;
    batch.Jobs.resize(names.size());
    batch.LooksLeft = names.size();
    TLooked looked;
    {
        TProbePool pool(1, TProbePool::TOpening::ReadCached, together, enter);
        pool.SubmitLooks(batch);
        for (;;) {
            const std::uint64_t seen = pool.Progress();
            if (TProbePool::LooksDone(batch))
                break;
            pool.WaitForProgress(seen, std::chrono::seconds(1));
            pool.RethrowFailure();
        }
        looked.InRuns = pool.LookedInRuns();
    }
    for (std::size_t i = 0; i < names.size(); ++i) {
        const TFileProbe& probe = batch.Jobs[i].Probe;
        const std::string byte = probe.Probed ? " byte " + std::to_string(probe.MiddleByte) : "";
        looked.Text += names[i] + ": " + Describe(batch.Jobs[i]) + byte + "\n";
        looked.Found += names[i] + ": " + Describe(batch.Jobs[i]) + "\n";
        if (probe.Probed)
            looked.Bytes += names[i] + byte + "\n";
    }
    return looked;
}

enum class TFault {
    None,     // the submission is taken whole
    Refuse,   // refused until the ring stops asking
    TakeHalf, // half of it is taken, the rest refused until the ring stops asking
};

// A kernel that refuses (with error), or takes only part of, the submissions fault names,
// counted from the ring's first (the probe that makes it); waits are answered as the kernel
// answers them.
TCallRing::TEnter FaultyKernel(std::function<TFault(int submission)> fault, int error)
{
    struct TState {
        std::function<TFault(int)> Fault;
        int Error;
        int Submission = 0;
        int Refused = 0;
        bool TookPart = false;
        void Next()
        {
            ++Submission;
            Refused = 0;
            TookPart = false;
        }
    };
    auto state = std::make_shared<TState>(TState{std::move(fault), error});
    return [state](int ring, unsigned toSubmit, unsigned minComplete) {
        if (toSubmit == 0)
            return TCallRing::EnterKernel(ring, 0, minComplete);
        const TFault now = state->Fault(state->Submission);
        if (now == TFault::None) {
            state->Next();
            return TCallRing::EnterKernel(ring, toSubmit, minComplete);
        }
        if (now == TFault::TakeHalf && !state->TookPart && toSubmit > 1) {
            state->TookPart = true;
            return TCallRing::EnterKernel(ring, toSubmit / 2, toSubmit / 2);
        }
        if (++state->Refused == TCallRing::Refusals)
            state->Next();
        return -state->Error;
    };
}

class ProbePoolTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!TCallRing::Make())
            GTEST_SKIP() << "this system offers no io_uring: the search looks at every file alone";
    }

    // Files in memory, their sizes and bytes varied, with entries that are no files and files
    // another program holds among them.
    Strings MakeFiles(const std::string& folder, int count)
    {
        Strings names;
        for (int n = 0; n < count; ++n) {
            char name[32];
            std::snprintf(name, sizeof name, "%04d.mp3", n);
            names.emplace_back(name);
            const std::string path = Tree.Path(folder + "/" + name);
            if (n % 53 == 7) {
                Tree.Folder(folder + "/" + name);
            } else if (n % 53 == 9) {
                EXPECT_EQ(::symlink("0000.mp3", path.c_str()), 0);
            } else {
                Tree.File(folder + "/" + name, std::string(static_cast<std::size_t>(1 + n % 97), ByteOf(n)));
                if (n % 41 == 3)
                    Locks.push_back(std::make_unique<TFileLock>(path));
            }
        }
        return names;
    }

    static char ByteOf(int n) { return static_cast<char>('a' + n % 23); }

    // What each file would have read of itself, on the lines of TLooked::Bytes.
    static std::string TrueBytes(const std::string& bytes)
    {
        std::string expected;
        std::istringstream lines(bytes);
        for (std::string name, word, byte; lines >> name >> word >> byte;)
            expected += name + " byte " + std::to_string(static_cast<int>(ByteOf(std::stoi(name)))) + "\n";
        return expected;
    }

    TTempTree Tree;
    std::vector<std::unique_ptr<TFileLock>> Locks;
};

struct FaultCase {
    const char* Name;
    std::function<TFault(int submission)> Fault;
    int Error;
    bool Runs; // whether files are still looked at in runs
};

// Submissions counted from the ring's probe (0). With one thread and every file the searcher's
// own, a run makes two: its opens (the first run's are 1, the second's 3), then its reads and
// closes (2, then 4). A ring that gave up on a kernel that kept refusing is not used again: the
// first run goes in a run, the second's files and all later ones alone.
const FaultCase kFaults[] = {
    {"Answered", [](int) { return TFault::None; }, EAGAIN, true},
    {"OpensRefused", [](int s) { return s == 3 ? TFault::Refuse : TFault::None; }, EAGAIN, true},
    {"ReadsAndClosesRefused", [](int s) { return s == 4 ? TFault::Refuse : TFault::None; }, EINTR, true},
    {"OnlyPartTaken", [](int s) { return s == 0 ? TFault::None : TFault::TakeHalf; }, EBUSY, true},
    {"EverySubmissionRefused", [](int s) { return s == 0 ? TFault::None : TFault::Refuse; }, EAGAIN, false},
    {"TheProbeRefused", [](int) { return TFault::Refuse; }, EINTR, false},
};

TEST_F(ProbePoolTest, CallsTheKernelRefusesAreMadeAloneWithTheSameResults)
{
    const Strings names = MakeFiles("Here", 320);
    const std::string folder = Tree.Path("Here");
    const std::size_t descriptors = OpenDescriptors();
    const TLooked alone = LookAt(folder, names, false);
    ASSERT_EQ(alone.InRuns, 0U);
    for (const FaultCase& row : kFaults) {
        const TLooked looked = LookAt(folder, names, true, FaultyKernel(row.Fault, row.Error));
        EXPECT_EQ(looked.Text, alone.Text) << row.Name;
        EXPECT_EQ(OpenDescriptors(), descriptors) << row.Name << ": every file opened is closed";
        if (row.Runs) {
            EXPECT_GT(looked.InRuns, 0U) << row.Name << ": files were looked at in runs";
        } else {
            EXPECT_EQ(looked.InRuns, 0U) << row.Name;
        }
    }
}

TEST_F(ProbePoolTest, AnotherUsersFilesAmongOnesOwnAreLookedAtInRunsAsAlone)
{
    // Only a file's owner may open it without touching its access time: a search by another user
    // opens those files again without, in a folder where some files are the searcher's own. (Only
    // the owner may ask whether a file's pages are in memory: looked at alone, another user's
    // files have their bytes read later, when their sizes repeat.)
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can give files to another user";
    const Strings names = MakeFiles("Mixed", 320);
    std::size_t own = 0;
    for (std::size_t n = 0; n < names.size(); ++n) {
        if (n % 8 == 5 && ::lchown(Tree.Path("Mixed/" + names[n]).c_str(), Nobody, Nobody) == 0)
            ++own;
    }
    ASSERT_EQ(::chmod(Tree.Root().c_str(), 0755), 0);
    if (!NobodyCanReach(Tree.Path("Mixed")))
        GTEST_SKIP() << NobodyCannotReach;
    const std::string folder = Tree.Path("Mixed");
    const auto result = InChild([&]() -> std::optional<std::string> {
        if (!BecomeNobody())
            return std::nullopt;
        const std::size_t descriptors = OpenDescriptors();
        const TLooked alone = LookAt(folder, names, false);
        const TLooked together = LookAt(folder, names, true);
        std::string said =
            together.Found == alone.Found ? "alike" : "unlike:\n" + together.Found + "alone:\n" + alone.Found;
        said += together.Bytes == TrueBytes(together.Bytes) ? ", bytes true" : ", bytes wrong:\n" + together.Bytes;
        said += OpenDescriptors() == descriptors ? ", all closed" : ", descriptors left open";
        said += together.InRuns > own ? ", another user's in runs" : ", only own files in runs";
        return said;
    });
    ASSERT_TRUE(result) << "the child could not become another user";
    EXPECT_EQ(*result, "alike, bytes true, all closed, another user's in runs");
}

} // namespace
