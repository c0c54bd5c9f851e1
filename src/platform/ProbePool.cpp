#include "ProbePool.h"

#include <algorithm>
#include <fcntl.h>

namespace {

// A job that takes longer waited for the disk: then many in flight pay, while for files in the
// page cache only as many threads as processors do.
constexpr std::chrono::nanoseconds SlowJob = std::chrono::microseconds(25);

void StatAndProbe(int folderFd, TProbeJob& job, bool probe)
{
    job.Found = ::fstatat(folderFd, job.Name, &job.Stat, AT_SYMLINK_NOFOLLOW) == 0;
    if (job.Found && probe && S_ISREG(job.Stat.st_mode))
        job.Result = ProbeMiddleByteAt(folderFd, job.Name, job.Stat.st_size);
}

} // namespace

TProbePool::TProbePool(unsigned workers, bool probe)
    : FProbe(probe), FProcessors(std::max(1U, std::thread::hardware_concurrency())), FMeanJob(SlowJob * 4)
{
    FThreads.reserve(std::max(1U, workers));
    for (unsigned i = 0; i < std::max(1U, workers); ++i)
        FThreads.emplace_back([this] { Work(); });
}

TProbePool::~TProbePool()
{
    {
        const std::lock_guard lock(FMutex);
        FStop = true;
        FQueue.clear();
    }
    FWork.notify_all();
    for (std::thread& thread : FThreads)
        thread.join();
}

unsigned TProbePool::Allowed() const
{
    if (FMeanJob > SlowJob)
        return static_cast<unsigned>(FThreads.size());
    return FProcessors;
}

void TProbePool::Submit(TFolderBatch& batch)
{
    std::size_t wake = 0;
    {
        const std::lock_guard lock(FMutex);
        batch.Next = 0;
        batch.Pending = batch.Jobs.size();
        if (batch.Jobs.empty())
            return;
        FQueue.push_back(&batch);
        wake = std::min<std::size_t>(Allowed(), batch.Jobs.size());
    }
    for (std::size_t i = 0; i < wake; ++i)
        FWork.notify_one();
}

bool TProbePool::WaitFor(TFolderBatch& batch, std::chrono::milliseconds timeout)
{
    std::unique_lock lock(FMutex);
    return FDone.wait_for(lock, timeout, [&] { return batch.Pending == 0; });
}

void TProbePool::Cancel()
{
    std::unique_lock lock(FMutex);
    FQueue.clear();
    FCancelling = true;
    FDone.wait(lock, [this] { return FRunning == 0; });
    FCancelling = false;
}

void TProbePool::Work()
{
    using Clock = std::chrono::steady_clock;
    std::unique_lock lock(FMutex);
    for (;;) {
        FWork.wait(lock, [this] { return FStop || (!FQueue.empty() && FRunning < Allowed()); });
        if (FStop)
            return;
        TFolderBatch& batch = *FQueue.front();
        TProbeJob& job = batch.Jobs[batch.Next++];
        if (batch.Next == batch.Jobs.size())
            FQueue.pop_front();
        ++FRunning;
        lock.unlock();

        const auto start = Clock::now();
        StatAndProbe(batch.Folder.Get(), job, FProbe);
        const auto spent = Clock::now() - start;

        lock.lock();
        --FRunning;
        FMeanJob = (FMeanJob * 7 + std::chrono::duration_cast<std::chrono::nanoseconds>(spent)) / 8;
        if (--batch.Pending == 0 || (FCancelling && FRunning == 0))
            FDone.notify_all();
    }
}
