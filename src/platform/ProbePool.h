#pragma once

#include "FileOps.h"

#include <sys/stat.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

// One entry of a folder to look at: what its inode says and, for a regular file, its middle byte.
struct TProbeJob {
    const char* Name = nullptr;
    bool Matches = false; // its name matches the mask: only then is it probed
    bool Found = false; // the entry could be looked at (it was not removed meanwhile)
    struct stat Stat {};
    TMiddleByte Result;
};

// Looks at an entry without following a symbolic link, and probes it when probe is set and it is
// a regular file whose name matches.
void StatAndProbe(int folderFd, TProbeJob& job, bool probe);

// Looks at and probes the entries of one folder from several threads at once. On a cold disk
// each inode and each middle byte waits for a random read, and the device serves many of them
// at a time; on a warm one the work is shared between the processors. Which entry is done by
// which thread changes nothing: every job gets the result it would have got in its own turn.
class TProbePool {
public:
    explicit TProbePool(unsigned workers);
    ~TProbePool();
    TProbePool(const TProbePool&) = delete;
    TProbePool& operator=(const TProbePool&) = delete;

    // Fills every job's Result and returns when all are done; the calling thread works too.
    void Run(int folderFd, std::span<TProbeJob> jobs);

private:
    void Work();
    void DoJobs(int folderFd, std::span<TProbeJob> jobs);
    // How many workers to wake for a batch, from how long the last batch's probes took.
    [[nodiscard]] std::size_t Helpers(std::size_t jobs) const;

    std::mutex FMutex;
    std::condition_variable FWake;
    std::condition_variable FDone;
    int FFolderFd = -1;
    std::span<TProbeJob> FJobs;
    bool FOpen = false;    // a batch is being worked on: workers may join it
    std::uint64_t FBatch = 0; // counts the batches, so that a worker joins each once
    unsigned FActive = 0; // workers inside the batch
    bool FStop = false;
    std::atomic<std::size_t> FNext{0};
    std::atomic<std::int64_t> FSpentNs{0}; // time the batch's probes took, all threads together
    bool FSlow = true; // the last probes waited for the disk (assumed before the first batch)
    std::vector<std::thread> FThreads;
};
