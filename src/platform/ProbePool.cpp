#include "ProbePool.h"

#include <algorithm>
#include <fcntl.h>
#include <chrono>

namespace {

// Below this many files a folder is probed by the calling thread alone: waking workers would
// cost more than it saves.
constexpr std::size_t MinParallelJobs = 8;
constexpr std::size_t JobsPerWorker = 4;
// A probe that takes longer waited for the disk: then many reads in flight pay, while for
// files in the page cache only as many threads as processors do.
constexpr std::chrono::nanoseconds SlowProbe = std::chrono::microseconds(25);

} // namespace

void StatAndProbe(int folderFd, TProbeJob& job, bool probe)
{
    job.Found = ::fstatat(folderFd, job.Name, &job.Stat, AT_SYMLINK_NOFOLLOW) == 0;
    if (job.Found && probe && job.Matches && S_ISREG(job.Stat.st_mode))
        job.Result = ProbeMiddleByteAt(folderFd, job.Name, job.Stat.st_size);
}

TProbePool::TProbePool(unsigned workers)
{
    FThreads.reserve(workers);
    for (unsigned i = 0; i < workers; ++i)
        FThreads.emplace_back([this] { Work(); });
}

TProbePool::~TProbePool()
{
    {
        const std::lock_guard lock(FMutex);
        FStop = true;
    }
    FWake.notify_all();
    for (std::thread& thread : FThreads)
        thread.join();
}

void TProbePool::DoJobs(int folderFd, std::span<TProbeJob> jobs)
{
    using Clock = std::chrono::steady_clock;
    Clock::duration spent{};
    for (std::size_t i = FNext.fetch_add(1); i < jobs.size(); i = FNext.fetch_add(1)) {
        const auto start = Clock::now();
        StatAndProbe(folderFd, jobs[i], true);
        spent += Clock::now() - start;
    }
    FSpentNs += std::chrono::duration_cast<std::chrono::nanoseconds>(spent).count();
}

std::size_t TProbePool::Helpers(std::size_t jobs) const
{
    if (FSlow)
        return std::min(FThreads.size(), jobs - 1);
    const std::size_t processors = std::max(1U, std::thread::hardware_concurrency());
    return std::min({FThreads.size(), processors - 1, jobs / JobsPerWorker});
}

void TProbePool::Run(int folderFd, std::span<TProbeJob> jobs)
{
    FNext = 0;
    FSpentNs = 0;
    const std::size_t helpers = jobs.size() < MinParallelJobs ? 0 : Helpers(jobs.size());
    if (helpers > 0) {
        {
            const std::lock_guard lock(FMutex);
            FFolderFd = folderFd;
            FJobs = jobs;
            FOpen = true;
            ++FBatch;
        }
        for (std::size_t i = 0; i < helpers; ++i)
            FWake.notify_one();
    }
    DoJobs(folderFd, jobs);
    if (helpers > 0) {
        std::unique_lock lock(FMutex);
        FOpen = false; // a worker waking from now on finds nothing to join
        FDone.wait(lock, [this] { return FActive == 0; });
    }
    if (!jobs.empty())
        FSlow = std::chrono::nanoseconds(FSpentNs / static_cast<std::int64_t>(jobs.size())) > SlowProbe;
}

void TProbePool::Work()
{
    std::uint64_t joined = 0;
    std::unique_lock lock(FMutex);
    for (;;) {
        FWake.wait(lock, [&] { return FStop || (FOpen && FBatch != joined); });
        if (FStop)
            return;
        joined = FBatch;
        const int folderFd = FFolderFd;
        const std::span<TProbeJob> jobs = FJobs;
        ++FActive;
        lock.unlock();
        DoJobs(folderFd, jobs);
        lock.lock();
        if (--FActive == 0)
            FDone.notify_one();
    }
}
