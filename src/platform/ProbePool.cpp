#include "ProbePool.h"

#include "FileOps.h"
#include "FolderList.h"

#include <algorithm>
#include <array>
#include <thread>

namespace {

// A look that takes longer waited for the disk: then many in flight pay, while for files in the
// page cache only as many threads as processors do, each taking several looks (or reads) at once.
constexpr std::chrono::nanoseconds SlowTask = std::chrono::microseconds(25);
constexpr std::size_t TakenAtOnceWarm = TRingLooks::LongestRun; // a run is what a thread takes at once

std::vector<std::unique_ptr<TCallRing>> MakeRings(std::size_t count, const TCallRing::TEnter& enter)
{
    std::vector<std::unique_ptr<TCallRing>> rings;
    while (rings.size() < count) {
        std::unique_ptr<TCallRing> ring = TCallRing::Make(enter);
        if (!ring)
            break;
        rings.push_back(std::move(ring));
    }
    return rings;
}

// The listings of earlier folders kept to find their files again: about 40,000 names. Files
// wanted again are spread over the folders found before, so the more listings are kept, the fewer
// folders are listed again; the search's memory is kept small.
constexpr std::size_t ListingsBudget = 2 << 20;

// A budget that lets readers open runs together gives fifteen of them seventeen descriptors each
// (Descriptors.h). A thread reading many files at once holds one for each, its ring and the
// folder it reads them through, so with more rings (more processors) each reads fewer at once,
// the other readers keeping their two.
std::size_t ReadsInFlight(std::size_t rings)
{
    constexpr std::size_t Readers = 15;
    constexpr std::size_t Descriptors = Readers * 17;
    if (rings == 0)
        return 0;
    const std::size_t others = 2 * (Readers - std::min(rings, Readers));
    return std::min(TRingReads::Depth, std::max<std::size_t>(3, (Descriptors - others) / rings) - 2);
}

// What reading a batch's own file again gave.
void KeepRead(TProbeJob& job, const TReadAgain& read)
{
    job.Probe = read.Probe;
    job.NotReadAgain = read.Why;
    job.ReadError = read.Error;
}

} // namespace

TProbePool::TProbePool(unsigned workers, TOpening opening, bool openTogether, const TCallRing::TEnter& enter)
    : FProcessors(std::max(1U, std::thread::hardware_concurrency())), FMeanTask(SlowTask * 4),
      FListings(ListingsBudget),
      // Runs of files are taken together only while they are in memory, by as many threads as processors.
      FFreeRings(MakeRings(opening != TOpening::None && openTogether ? std::min(FProcessors, workers) : 0, enter)),
      FReadsInFlight(ReadsInFlight(FFreeRings.size())), FPlainLooks(opening), FRingLooks(FPlainLooks),
      FThreads(StartThreads(std::max(1U, workers), [this] { Work(); }))
{
    RequireStarted(!FThreads.empty(), "look at the files");
}

TProbePool::~TProbePool()
{
    {
        const std::lock_guard lock(FMutex);
        FStop = true;
        FReads.clear();
        FLooks.clear();
    }
    FWork.notify_all();
    FThreads.clear(); // joins them
}

bool TProbePool::LooksWait() const
{
    return FMeanTask > SlowTask;
}

std::size_t TProbePool::TakenAtOnce() const
{
    // On a cold disk every file waits for its own read: one at a time, so that all go at once.
    return LooksWait() ? 1 : TakenAtOnceWarm;
}

unsigned TProbePool::Allowed() const
{
    if (LooksWait())
        return static_cast<unsigned>(FThreads.size());
    return FProcessors;
}

unsigned TProbePool::FreeThreads() const
{
    // A thread woken beyond these would only go back to sleep.
    return Allowed() > FRunning ? Allowed() - FRunning : 0;
}

void TProbePool::Progressed()
{
    ++FProgress;
    FDone.notify_all();
}

void TProbePool::SubmitLooks(TFolderBatch& batch)
{
    if (batch.Jobs.empty())
        return;
    std::size_t wake = 0;
    {
        const std::lock_guard lock(FMutex);
        batch.NextLook = 0;
        FLooks.push_back(&batch);
        wake = std::min<std::size_t>(FreeThreads(), batch.Jobs.size());
    }
    for (std::size_t i = 0; i < wake; ++i)
        FWork.notify_one();
}

void TProbePool::SubmitReads(TFolderBatch& batch, const std::vector<std::size_t>& jobs)
{
    if (jobs.empty())
        return;
    std::size_t wake = 0;
    {
        const std::lock_guard lock(FMutex);
        batch.ReadsLeft += jobs.size();
        for (const std::size_t job : jobs)
            FReads.push_back({&batch, nullptr, job, 1});
        wake = std::min<std::size_t>(FreeThreads(), jobs.size());
    }
    for (std::size_t i = 0; i < wake; ++i)
        FWork.notify_one();
}

void TProbePool::SubmitEarlierReads(TFolderBatch& waiting, TEarlierFolder& folder)
{
    if (folder.Files.empty())
        return;
    {
        const std::lock_guard lock(FMutex);
        waiting.ReadsLeft += folder.Files.size();
        FReads.push_back({&waiting, &folder, 0, folder.Files.size()});
        if (FreeThreads() == 0)
            return;
    }
    FWork.notify_one();
}

void TProbePool::QueueEarlierRest(const TRead& read, std::size_t done)
{
    const std::size_t end = read.First + read.Count;
    std::size_t queued = 0;
    for (std::size_t first = read.First + done; first < end; first += TakenAtOnce(), ++queued)
        FReads.push_back({read.Batch, read.Earlier, first, std::min(TakenAtOnce(), end - first)});
    for (std::size_t i = 0; i < std::min<std::size_t>(queued, FreeThreads()); ++i)
        FWork.notify_one();
}

bool TProbePool::WaitForProgress(std::uint64_t seen, std::chrono::milliseconds timeout)
{
    std::unique_lock lock(FMutex);
    return FDone.wait_for(lock, timeout, [&] { return FProgress != seen || FFailure; });
}

void TProbePool::Wake()
{
    const std::lock_guard lock(FMutex);
    Progressed();
}

void TProbePool::Cancel()
{
    std::unique_lock lock(FMutex);
    FReads.clear();
    FLooks.clear();
    FCancelling = true;
    FDone.wait(lock, [this] { return FRunning == 0; });
    FCancelling = false;
}

void TProbePool::RethrowFailure()
{
    const std::lock_guard lock(FMutex);
    if (FFailure)
        std::rethrow_exception(std::exchange(FFailure, nullptr));
}

TProbePool::TTask TProbePool::Take()
{
    if (!FReads.empty())
        return TakeReads();
    TTask task;
    task.Looked = FLooks.front();
    task.First = task.Looked->NextLook;
    task.Count = std::min(TakenAtOnce(), task.Looked->Jobs.size() - task.First);
    task.Looked->NextLook += task.Count;
    if (task.Looked->NextLook == task.Looked->Jobs.size())
        FLooks.pop_front();
    task.How = OpenHowOf(FPlainLooks.FactsOf(*task.Looked), task.Count, !FFreeRings.empty());
    if (task.How == TOpenHow::Together) {
        task.Ring = std::move(FFreeRings.back());
        FFreeRings.pop_back();
    }
    return task;
}

TProbePool::TTask TProbePool::TakeReads()
{
    TTask task;
    std::size_t waiting = 0; // files, as many as are read at once at most
    for (auto read = FReads.begin(); read != FReads.end() && waiting < FReadsInFlight && OpensInARow(*read); ++read)
        waiting += read->Count;
    task.ReadHow = ReadHowOf(waiting, !FFreeRings.empty());
    if (task.ReadHow == TReadHow::Alone) {
        const TRead read = FReads.front();
        FReads.pop_front();
        task.Reads.push_back({read, std::min(read.Count, TakenAtOnce())});
        return task;
    }
    task.Ring = std::move(FFreeRings.back());
    FFreeRings.pop_back();
    for (std::size_t taken = 0; !FReads.empty() && taken < FReadsInFlight && OpensInARow(FReads.front());) {
        const TRead read = FReads.front();
        FReads.pop_front();
        task.Reads.push_back({read, std::min(read.Count, FReadsInFlight - taken)});
        taken += task.Reads.back().Count;
    }
    return task;
}

bool TProbePool::OpensInARow(const TRead& read)
{
    // FUSE is what InodesMove tells: its folders, and the files found before in them, are marked so.
    return read.Earlier ? read.Earlier->Files[read.First].Identity.Id.Ino != kInodeMoves : !read.Batch->InodesMove;
}

void TProbePool::Done(TTask& task)
{
    // A run that failed midway may have left calls queued, and a kernel that kept refusing a
    // ring's calls would make every run wait for it: such a ring is not lent again.
    if (task.Ring && task.Ring->Queued() == 0 && !task.Ring->Refusing())
        FFreeRings.push_back(std::move(task.Ring));
    bool batchDone = false;
    for (const auto& [read, count] : task.Reads) {
        // The rest of the files counts on: the batch is not done before they are read.
        if (count < read.Count && !FCancelling)
            QueueEarlierRest(read, count);
        batchDone = (read.Batch->ReadsLeft -= count) == 0 || batchDone;
    }
    if (task.Looked)
        batchDone = (task.Looked->LooksLeft -= task.Count) == 0;
    if (batchDone)
        Progressed();
    else if (FCancelling && FRunning == 0)
        FDone.notify_all();
}

void TProbePool::Work()
{
    using Clock = std::chrono::steady_clock;
    std::unique_lock lock(FMutex);
    for (;;) {
        FWork.wait(lock, [this] { return FStop || ((!FReads.empty() || !FLooks.empty()) && FRunning < Allowed()); });
        if (FStop)
            return;
        TTask task = Take();
        ++FRunning;
        lock.unlock();

        const auto start = Clock::now();
        std::exception_ptr failure;
        try {
            if (task.ReadHow == TReadHow::InFlight) {
                ReadInFlight(*task.Ring, task.Reads);
            } else if (!task.Reads.empty()) {
                Read(task.Reads.front().Read, task.Reads.front().Count);
            } else if (task.How == TOpenHow::Together) {
                FLookedInRuns += FRingLooks.Look(*task.Ring, *task.Looked, task.First, task.Count);
            } else {
                for (std::size_t i = task.First; i < task.First + task.Count; ++i)
                    FPlainLooks.Look(*task.Looked, i, task.How);
            }
        } catch (...) {
            failure = std::current_exception();
        }
        const auto spent = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start);

        lock.lock();
        --FRunning;
        if (failure && !FFailure)
            FFailure = failure;
        // Only looks tell whether the disk is waited for: every file has one, and all cost alike.
        if (task.Looked) {
            const unsigned allowedBefore = Allowed();
            FMeanTask = (FMeanTask * 7 + spent / task.Count) / 8;
            if (Allowed() > allowedBefore)
                FWork.notify_all(); // the disk is waited for now: more threads pay
        }
        Done(task);
        if (failure)
            Progressed();
    }
}

void TProbePool::FindNames(int folderFd, TEarlierFolder& folder)
{
    std::vector<std::size_t> unnamed;
    std::vector<TFileIdentity> identities;
    for (std::size_t i = 0; i < folder.Files.size(); ++i) {
        if (folder.Files[i].Name.empty()) {
            unnamed.push_back(i);
            identities.push_back(folder.Files[i].Identity);
        }
    }
    if (unnamed.empty())
        return;
    std::vector<std::string> names = FListings.NamesOf(folder.Id, folderFd, identities);
    for (std::size_t i = 0; i < unnamed.size(); ++i)
        folder.Files[unnamed[i]].Name = std::move(names[i]);
}

void TProbePool::Read(const TRead& read, std::size_t count)
{
    if (!read.Earlier) {
        TProbeJob& job = read.Batch->Jobs[read.First];
        KeepRead(job, ReadMiddleByteIfUnchanged(read.Batch->Folder.Get(), read.Batch->Names[read.First], job.Identity));
        return;
    }
    ReadEarlier(read, count, [](int folderFd, TEarlierRead& file) {
        file.Read = ReadMiddleByteIfUnchanged(folderFd, file.Name, file.Identity);
    });
}

void TProbePool::ReadInFlight(TCallRing& ring, const std::vector<TTakenRead>& reads)
{
    TRingReads inFlight(ring);
    std::array<TReadAgain, TRingReads::Depth> ofJobs{}; // of the batches' own files, in the order of reads
    std::size_t jobs = 0;
    for (const auto& [read, count] : reads) {
        if (read.Earlier) {
            ReadEarlier(read, count, [&](int folderFd, TEarlierRead& file) {
                inFlight.Add(folderFd, file.Name, file.Identity, file.Read);
            });
        } else {
            inFlight.Add(read.Batch->Folder.Get(), read.Batch->Names[read.First], read.Batch->Jobs[read.First].Identity,
                         ofJobs[jobs++]);
        }
    }
    inFlight.ReadAll();
    jobs = 0;
    for (const auto& [read, count] : reads) {
        if (!read.Earlier)
            KeepRead(read.Batch->Jobs[read.First], ofJobs[jobs++]);
    }
}

void TProbePool::ReadEarlier(const TRead& read, std::size_t count,
                             const std::function<void(int folderFd, TEarlierRead& file)>& readFile)
{
    TEarlierFolder& earlier = *read.Earlier;
    const TFd folder = OpenTheFolder(earlier.Path, earlier.Id);
    if (!folder.Valid()) {
        for (std::size_t i = read.First; i < read.First + count; ++i)
            earlier.Files[i].Read.Why = TNotReadAgain::FolderGone;
        return;
    }
    if (read.First == 0)
        FindNames(folder.Get(), earlier);
    for (std::size_t i = read.First; i < read.First + count; ++i) {
        TEarlierRead& file = earlier.Files[i];
        if (!file.Name.empty())
            readFile(folder.Get(), file);
        else
            file.Read.Why = TNotReadAgain::Gone; // no name there is that file now
    }
}
