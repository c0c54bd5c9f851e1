#pragma once

#include "FileOps.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

// One file of a folder to probe.
struct TProbeJob {
    const char* Name = nullptr;
    std::int64_t Size = 0;
    TMiddleByte Result;
};

// Probes the files of one folder from several threads at once. On a cold disk each probe waits
// for one random read, and the device serves many of them at a time; on a warm one the work is
// shared between the processors. Which file is probed by which thread changes nothing: every
// job gets the result a probe in its own turn would have given.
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
