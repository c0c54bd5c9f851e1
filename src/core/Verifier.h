#pragma once

#include "Fd.h"
#include "FileContents.h"
#include "Matches.h"
#include "Thread.h"

#include <atomic>
#include <barrier>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

// The readings of one set of matches: each reads the groups the matches do not know yet. A file
// that changed while it was read is left unread, so it is read once more, and then found changed
// since the search; the rounds end when everything is known, or after the last of them.
class TVerifyRounds {
public:
    // The groups the next round reads, or nothing when the rounds are over.
    [[nodiscard]] std::optional<TGroupFiles> Next(const TMatches& matches);

private:
    static constexpr int MaxRounds = 3;
    int FRounds = 0; // begun so far
};

// Reads look-alike groups on threads of its own and tells what their files hold, in two phases:
// first the names of the files not listed (found by their inode in their folder), then, once
// every name has been looked for, the contents, a group at a time. Each file is read once and
// hashed; only files whose hashes agree are compared byte for byte, so a hash alone never says
// two files are the same. A verdict holds only for files that, once read, were still the files
// opened and still under their names: a file that changed meanwhile is left unread, to be read
// again by a later verifier (and then found changed since the search). Stops promptly when
// destroyed.
class TVerifier {
public:
    // Called on a reading thread with what was found of one folder's names or one group.
    using TReport = std::function<void(std::vector<TFileContent> contents)>;
    // Called on the last reading thread once everything was read, after its last report.
    using TDone = std::function<void()>;
    // Called on a reading thread once a file was read, before it is checked to be the file read:
    // where a test changes the tree.
    using TAfterRead = std::function<void(std::uint32_t foundOrder)>;
    enum class TWork { NamesOnly, Contents };

    TVerifier(TGroupFiles groups, TReport report, unsigned threads, TWork work = TWork::Contents, TDone done = {},
              TAfterRead afterRead = {});
    // Reads the groups the matches do not know yet, in rounds (TVerifyRounds), waits, and teaches
    // the matches what was found. A failure is raised here.
    static void VerifyNow(TMatches& matches, unsigned threads, TWork work = TWork::Contents, TAfterRead afterRead = {});
    ~TVerifier();
    TVerifier(const TVerifier&) = delete;
    TVerifier& operator=(const TVerifier&) = delete;

    // Waits until every group has been read; a failure of a reading thread is raised here.
    void Wait();
    // A failure of a reading thread (memory ran out), once they have ended.
    [[nodiscard]] std::exception_ptr Failure() const { return FFailure; }

private:
    // One file as read: its hashes, or nothing when it could not be read; where its audio is,
    // for an MP3 or FLAC file whose tags check out; Changed when it was not, after the reading,
    // the file opened or under its name any more; Since when it was not the file the search found
    // to begin with, and so was not read.
    struct TRead {
        std::optional<TContentHashes> Hashes;
        std::optional<TAudioRange> Audio;
        bool Changed = false;
        TSinceSearch Since = TSinceSearch::Unchanged;
    };

    void Work();
    // Runs one phase's tasks, holding on to the first failure.
    template <class Task> void RunTasks(std::atomic<std::size_t>& next, std::size_t count, Task task);
    // Finds the names of the files of one folder that are not known yet.
    void FindNames(const std::vector<std::size_t>& files);
    void ReadGroup(std::size_t group);
    [[nodiscard]] TRead ReadFile(const TGroupFiles::TFile& file) const;
    // Whether two files of a group hold the same bytes, or (given their ranges) the same audio;
    // nothing when either changed meanwhile, which the file's read then says.
    [[nodiscard]] std::optional<bool> Compare(const TGroupFiles::TFile& a, TRead& readA, const TGroupFiles::TFile& b,
                                              TRead& readB, bool audio) const;
    [[nodiscard]] TFd Open(const TGroupFiles::TFile& file) const;
    // Why a file that could not be opened was not: it is not the file the search found any more,
    // or (Unchanged) it could not be read.
    [[nodiscard]] TSinceSearch WhyNotOpened(const TGroupFiles::TFile& file) const;
    [[nodiscard]] bool StillAsOpened(const TFd& fd, const TGroupFiles::TFile& file) const;
    [[nodiscard]] bool Stopped() const { return FStop.load(std::memory_order_relaxed); }

    TGroupFiles FGroups;
    std::vector<std::vector<std::size_t>> FNameTasks; // the files of one folder each
    const TReport FReport;
    const TWork FWork;
    const TDone FDone;
    const TAfterRead FAfterRead;
    std::atomic<unsigned> FRunning{0};
    std::atomic<std::size_t> FNextName{0};
    std::atomic<std::size_t> FNextGroup{0};
    std::atomic<bool> FStop{false};
    // The names found in the first phase are added to FGroups.Names under FMutex; the second
    // phase reads them without it, after every thread has passed FNamesFound.
    std::mutex FMutex;
    std::barrier<> FNamesFound;
    std::exception_ptr FFailure;   // under FMutex while the threads run
    std::vector<TThread> FThreads; // last: they start once everything above is in place
};
