#pragma once

#include "CallRing.h"
#include "FolderBatch.h"
#include "FolderListings.h"
#include "LookPlan.h"
#include "PlainLooks.h"
#include "RingLooks.h"
#include "RingReads.h"
#include "Thread.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

// Looks at the entries of the folders handed to it, and reads the middle bytes asked for, from
// several threads at once: the reads first, since reports wait for them, then the entries of the
// oldest folder. On a cold disk each inode and each byte waits for a random read, and the device
// serves many of them at a time; on a warm one as many threads as processors share the work.
// Which task is done by which thread changes nothing: every task gets the result it would have
// got in its own turn. How the files a thread takes are looked at, and how the bytes asked for
// are read, is the look plan's (LookPlan.h): the pool asks it, and hands them to the plain looks,
// the ring's, or the ring's reads to carry it out.
class TProbePool {
public:
    // What the search opens, and which bytes it reads then (LookPlan.h).
    using TOpening = ::TOpening;

    // openTogether: a thread may open a run of files in memory together (TCallRing), where the
    // system offers it; its rings hand their calls to the kernel through enter.
    TProbePool(unsigned workers, TOpening opening, bool openTogether,
               const TCallRing::TEnter& enter = TCallRing::EnterKernel);
    ~TProbePool();
    TProbePool(const TProbePool&) = delete;
    TProbePool& operator=(const TProbePool&) = delete;

    // Queues the looks at a batch's entries; the batch must stay until they are done or cancelled.
    void SubmitLooks(TFolderBatch& batch);
    // Queues the reading of the middle bytes of a batch's files, looked at before.
    void SubmitReads(TFolderBatch& batch, const std::vector<std::size_t>& jobs);
    // Queues the reading of earlier files of one folder, which the waiting batch's reports wait
    // for: the folder is listed first, once, for the files whose names were not kept.
    void SubmitEarlierReads(TFolderBatch& waiting, TEarlierFolder& folder);

    [[nodiscard]] static bool LooksDone(const TFolderBatch& batch) { return batch.LooksLeft == 0; }
    [[nodiscard]] static bool ReadsDone(const TFolderBatch& batch) { return batch.ReadsLeft == 0; }

    // Files looked at in runs together so far; the others were looked at alone.
    [[nodiscard]] std::uint64_t LookedInRuns() const { return FLookedInRuns; }

    // A count that grows whenever a batch's looks or reads are all done, or Wake is called.
    [[nodiscard]] std::uint64_t Progress() const { return FProgress; }
    // Waits until Progress has moved on from seen; false after timeout.
    bool WaitForProgress(std::uint64_t seen, std::chrono::milliseconds timeout);
    // Something outside the pool moved on (the walk handed on a folder, or ended).
    void Wake();
    // Drops the tasks not started and waits for the ones running.
    void Cancel();
    // A failure of a task (memory ran out) is raised here, on the caller's thread.
    void RethrowFailure();

private:
    struct TRead {
        TFolderBatch* Batch;     // the batch the read is counted to
        TEarlierFolder* Earlier; // null: one of Batch's jobs is read
        std::size_t First;       // the job, or the first of Earlier's files to read
        std::size_t Count;       // of Earlier's files; the first task of a folder has them all
    };
    struct TTakenRead {
        TRead Read;
        std::size_t Count; // files of it taken
    };
    // What a thread takes at once: reads, or a run of one batch's looks.
    struct TTask {
        std::vector<TTakenRead> Reads;      // one, or several to be read in flight together
        TReadHow ReadHow = TReadHow::Alone; // of the reads, as the plan says
        TFolderBatch* Looked = nullptr;
        std::size_t First = 0;           // of the looks
        std::size_t Count = 0;           // looks taken
        TOpenHow How = TOpenHow::Alone;  // of the looks, as the plan says
        std::unique_ptr<TCallRing> Ring; // lent for looks together, or for reads in flight
    };

    void Work();
    [[nodiscard]] TTask Take();      // under the lock
    void Done(TTask& task);          // under the lock
    [[nodiscard]] TTask TakeReads(); // under the lock
    void Read(const TRead& read, std::size_t count);
    // Reads the files of several reads with their reads in flight together through the ring.
    void ReadInFlight(TCallRing& ring, const std::vector<TTakenRead>& reads);
    // Whether the files of a read are opened without waiting for another process (not FUSE).
    [[nodiscard]] static bool OpensInARow(const TRead& read);
    // Finds again count earlier files of a read from its first, and hands each, with its
    // folder, to read; the folder is listed first when the read is the folder's first.
    void ReadEarlier(const TRead& read, std::size_t count,
                     const std::function<void(int folderFd, TEarlierRead& file)>& readFile);
    [[nodiscard]] bool LooksWait() const; // the disk is waited for of late
    // Finds the names of an earlier folder's files whose names were not kept.
    void FindNames(int folderFd, TEarlierFolder& folder);
    // The rest of an earlier folder's files, once its names are found, in runs several threads take.
    void QueueEarlierRest(const TRead& read, std::size_t done); // under the lock
    [[nodiscard]] std::size_t TakenAtOnce() const;
    [[nodiscard]] unsigned Allowed() const;
    [[nodiscard]] unsigned FreeThreads() const; // under the lock
    void Progressed();                          // under the lock

    const unsigned FProcessors;
    std::mutex FMutex;
    std::condition_variable FWork;
    std::condition_variable FDone;
    std::deque<TRead> FReads;
    std::deque<TFolderBatch*> FLooks;
    unsigned FRunning = 0;
    std::atomic<std::uint64_t> FProgress = 0;
    std::atomic<std::uint64_t> FLookedInRuns = 0;
    bool FCancelling = false;
    bool FStop = false;
    std::exception_ptr FFailure;
    std::chrono::nanoseconds FMeanTask;                 // how long a look has taken of late
    TFolderListings FListings;                          // of the earlier folders, to find their files again
    std::vector<std::unique_ptr<TCallRing>> FFreeRings; // under the lock
    const std::size_t FReadsInFlight;                   // the most files a ring's thread reads at once
    TPlainLooks FPlainLooks;
    TRingLooks FRingLooks;
    std::vector<TThread> FThreads; // last: they start once everything above is in place
};
