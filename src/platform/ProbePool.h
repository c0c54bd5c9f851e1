#pragma once

#include "Fd.h"
#include "FileId.h"
#include "FileOps.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

// One entry of a folder to look at: what its inode says and, for a regular file, its middle byte.
struct TProbeJob {
    const char* Name = nullptr;
    bool Found = false; // the entry could be looked at (it was not removed meanwhile)
    struct stat Stat {};
    TMiddleByte Result;
};

// One folder as the walk found it: the entries whose names match, to be looked at.
struct TFolderBatch {
    std::string Path; // ends in "/"
    TFd Folder;       // open until the batch is gone: the jobs name their files relative to it
    TFileId Id;       // the folder's own
    std::vector<std::string> Names;
    std::vector<TProbeJob> Jobs; // one per name, in the same order
    std::size_t Next = 0;        // the next job to hand out, under the pool's lock
    std::size_t Pending = 0;     // jobs not done yet, under the pool's lock
};

// Looks at the entries of the folders handed to it, from several threads at once, the oldest
// folder first. On a cold disk each inode and each middle byte waits for a random read, and the
// device serves many of them at a time; on a warm one as many threads as processors share the
// work. Which entry is done by which thread changes nothing: every job gets the result it would
// have got in its own turn.
class TProbePool {
public:
    TProbePool(unsigned workers, bool probe);
    ~TProbePool();
    TProbePool(const TProbePool&) = delete;
    TProbePool& operator=(const TProbePool&) = delete;

    // Queues the batch's jobs; the batch must stay until they are done or cancelled.
    void Submit(TFolderBatch& batch);
    // True when every job of the batch is done; false after timeout.
    [[nodiscard]] bool WaitFor(TFolderBatch& batch, std::chrono::milliseconds timeout);
    // Drops the jobs not started and waits for the ones running.
    void Cancel();

private:
    void Work();
    [[nodiscard]] unsigned Allowed() const;

    const bool FProbe;
    const unsigned FProcessors;
    std::mutex FMutex;
    std::condition_variable FWork;
    std::condition_variable FDone;
    std::deque<TFolderBatch*> FQueue;
    unsigned FRunning = 0;
    bool FCancelling = false;
    bool FStop = false;
    std::chrono::nanoseconds FMeanJob; // how long a job has taken of late
    std::vector<std::thread> FThreads;
};
