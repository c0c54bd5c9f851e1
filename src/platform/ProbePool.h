#pragma once

#include "CallRing.h"
#include "FolderBatch.h"
#include "FolderListings.h"
#include "MemoryReads.h"
#include "OpenTable.h"
#include "Thread.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

// Looks at the entries of the folders handed to it, and reads the middle bytes asked for, from
// several threads at once: the reads first, since reports wait for them, then the entries of the
// oldest folder. On a cold disk each inode and each byte waits for a random read, and the device
// serves many of them at a time; on a warm one as many threads as processors share the work.
// Which task is done by which thread changes nothing: every task gets the result it would have
// got in its own turn.
class TProbePool {
public:
    enum class TOpening {
        None,      // entries are only looked at: no file is opened
        ReadAsked, // every regular file is opened; its byte is read only when asked for
        // As ReadAsked, and its byte is read then too when it is already in memory; where that
        // cannot be asked (overlayfs), when a file of its size was looked at before it, since the
        // byte of a size that repeats is read anyway.
        ReadCached,
        ReadEvery, // every regular file is opened and its byte read then
        // As ReadCached, and a music file (mp3, flac) whose audio can be told is looked at then
        // in place of its middle byte (TAudioLook), since its size tells nothing of its copies;
        // files are looked at alone.
        LookPastTags,
    };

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
    // What a thread takes at once: a read, or a run of one batch's looks.
    struct TTask {
        std::optional<TRead> Read;
        TFolderBatch* Looked = nullptr;
        std::size_t First = 0;           // of the looks
        std::size_t Count = 0;           // looks taken, or files read
        std::unique_ptr<TCallRing> Ring; // lent for a run of looks, when one is free
    };

    void Work();
    [[nodiscard]] TTask Take(); // under the lock
    void Done(TTask& task);     // under the lock
    void Look(TFolderBatch& batch, std::size_t job);
    // Looks at a run of a batch's files together: their opens take one call, their reads and
    // closes another. A file that cannot be looked at so is looked at alone.
    void LookTogether(TCallRing& ring, TFolderBatch& batch, std::size_t first, std::size_t count);
    struct TRunFile;
    // Whether a batch's files are looked at in runs: only where nothing in a run waits for the
    // disk while the run's other files are open and locked (overlayfs reads bytes it cannot
    // see in memory, and a search that reads every byte reads them from the disk).
    [[nodiscard]] bool TakesRuns(const TFolderBatch& batch) const;
    // Queues the reading of the middle byte of a file opened in a run when it is to be read then
    // and is in memory.
    void QueueRead(TCallRing& ring, const TFd& fd, TProbeJob& job, TRunFile& file);
    // What the ring's read of a file's byte gave.
    void TakeRead(TProbeJob& job, const TRunFile& file, int result);
    // Opens a run of a batch's files in one call: a descriptor each, or -errno.
    static void OpenTogether(TCallRing& ring, const TFolderBatch& batch, std::size_t first, std::span<int> opened);
    // Reads the middle byte of a file just opened in a look, when it is to be read then; or,
    // looking past tags, the audio of a music file.
    void ReadAtOnce(const TFolderBatch& batch, std::size_t job, const TFd& fd, TFileProbe& probe);
    // Opens exclusively a file with several names that could not be at once.
    [[nodiscard]] static TFd OpenExclusiveOfLinked(int folderFd, const char* name);
    // True when a file of this size was looked at before, in a folder whose pages are kept below.
    [[nodiscard]] bool SizeSeenBelow(std::int64_t size);
    void Read(const TRead& read, std::size_t count);
    // Finds the names of an earlier folder's files whose names were not kept.
    void FindNames(int folderFd, TEarlierFolder& folder);
    // The rest of an earlier folder's files, once its names are found, in runs several threads take.
    void QueueEarlierRest(const TRead& read, std::size_t done); // under the lock
    [[nodiscard]] std::size_t TakenAtOnce() const;
    [[nodiscard]] unsigned Allowed() const;
    [[nodiscard]] unsigned FreeThreads() const; // under the lock
    void Progressed();                          // under the lock

    const TOpening FOpening;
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
    std::chrono::nanoseconds FMeanTask; // how long a look has taken of late
    TFolderListings FListings;          // of the earlier folders, to find their files again
    struct TSizeSeen {
        std::uint64_t Key; // the size + 1
    };
    std::mutex FSizesBelowMutex;
    TOpenTable<TSizeSeen> FSizesBelow;                  // looked at in folders whose pages are kept below
    std::vector<std::unique_ptr<TCallRing>> FFreeRings; // under the lock
    TMemoryReads FMemoryReads;     // whether the runs' bytes are read from memory without asking first
    std::vector<TThread> FThreads; // last: they start once everything above is in place
};
