#pragma once

#include "Fd.h"
#include "Matches.h"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

// Reads look-alike groups on threads of its own and tells what their files hold, a group at a
// time: first the names of the files not listed (found by their inode in their folder), then the
// contents. Each file is read once and hashed; only files whose hashes agree are compared byte
// for byte, so a hash alone never says two files are the same. Stops promptly when destroyed.
class TVerifier {
public:
    // Called on a reading thread with what was found of one folder's names or one group.
    using TReport = std::function<void(std::vector<TFileContent> contents)>;
    // Called on the last reading thread once everything was read, after its last report.
    using TDone = std::function<void()>;
    enum class TWork { NamesOnly, Contents };

    TVerifier(TGroupFiles groups, TReport report, unsigned threads, TWork work = TWork::Contents, TDone done = {});
    // Reads the groups the matches do not know yet, waits, and teaches the matches what was found.
    static void VerifyNow(TMatches& matches, unsigned threads, TWork work = TWork::Contents);
    ~TVerifier();
    TVerifier(const TVerifier&) = delete;
    TVerifier& operator=(const TVerifier&) = delete;

    // Waits until every group has been read.
    void Wait();

private:
    void Work();
    // Finds the names of the files of one folder that are not known yet.
    void FindNames(const std::vector<std::size_t>& files);
    void ReadGroup(std::size_t group);
    [[nodiscard]] TFd Open(const TGroupFiles::TFile& file) const;
    [[nodiscard]] bool Stopped() const { return FStop.load(std::memory_order_relaxed); }

    TGroupFiles FGroups;
    std::vector<std::vector<std::size_t>> FNameTasks; // the files of one folder each
    const TReport FReport;
    const TWork FWork;
    const TDone FDone;
    std::atomic<unsigned> FRunning{0};
    std::atomic<std::size_t> FNext{0};
    std::atomic<bool> FStop{false};
    std::mutex FMutex; // over the names found, and the count of folders done
    std::condition_variable FNamesFound;
    std::size_t FNameTasksDone = 0;
    std::vector<std::thread> FThreads; // last: they start once everything above is in place
};
