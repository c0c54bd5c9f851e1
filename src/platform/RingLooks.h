#pragma once

#include "CallRing.h"
#include "FolderBatch.h"
#include "LookPlan.h"
#include "MemoryReads.h"
#include "PlainLooks.h"

#include <cstddef>
#include <span>

// Carries out the look plan through a ring (TCallRing): a run of a folder's files is opened in
// one call, and their reads and closes go in another. A file the ring cannot look at (held,
// gone, a link, no descriptor left, a call the kernel never took) is looked at alone, by the
// plain looks, once the run's files are closed. Shared by the search's threads, each with a ring
// of its own.
class TRingLooks {
public:
    // The most files of a run: each takes a read and a close in one submission.
    static constexpr std::size_t LongestRun = 16;
    static_assert(2 * LongestRun <= TCallRing::Capacity);

    explicit TRingLooks(TPlainLooks& alone) : FAlone(alone) {}

    // Looks at count files of a batch from first (at most LongestRun) together; the number of
    // them looked at in the run, the others having been looked at alone.
    std::size_t Look(TCallRing& ring, TFolderBatch& batch, std::size_t first, std::size_t count);

private:
    struct TRunFile;
    // Opens a run of a batch's files in one call: a descriptor each, or -errno.
    static void OpenTogether(TCallRing& ring, const TFolderBatch& batch, std::size_t first, std::span<int> opened);
    // Reads the middle byte of a file opened in the run as the plan says: one in memory through
    // the ring, with the run's closes; any other by the plain looks, at once.
    void QueueRead(TCallRing& ring, const TFd& fd, TByteRead when, TProbeJob& job, TRunFile& file);
    // What the ring's read of a file's byte gave.
    void TakeRead(TProbeJob& job, const TRunFile& file, int result);

    TPlainLooks& FAlone;
    TMemoryReads FMemoryReads; // whether the runs' bytes are read from memory without asking first
};
