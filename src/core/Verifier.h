#pragma once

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

    TVerifier(std::vector<std::vector<TGroupFile>> groups, TReport report, unsigned threads,
              TWork work = TWork::Contents, TDone done = {});
    ~TVerifier();
    TVerifier(const TVerifier&) = delete;
    TVerifier& operator=(const TVerifier&) = delete;

    // Waits until every group has been read.
    void Wait();

private:
    // The files of one folder whose names are to be found.
    struct TNameTask {
        std::vector<std::pair<std::size_t, std::size_t>> Files; // group, file
    };

    void Work();
    void FindNames(const TNameTask& task);
    void ReadGroup(std::vector<TGroupFile>& group);
    [[nodiscard]] bool Stopped() const { return FStop.load(std::memory_order_relaxed); }

    std::vector<std::vector<TGroupFile>> FGroups;
    std::vector<TNameTask> FNameTasks;
    const TReport FReport;
    const TWork FWork;
    const TDone FDone;
    std::atomic<unsigned> FRunning{0};
    std::atomic<std::size_t> FNext{0};
    std::atomic<bool> FStop{false};
    std::mutex FMutex;
    std::condition_variable FNamesFound;
    std::size_t FNameTasksDone = 0;
    std::vector<std::thread> FThreads; // last: they start once everything above is in place
};
