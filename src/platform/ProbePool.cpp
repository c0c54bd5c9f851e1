#include "ProbePool.h"

#include "AudioLook.h"
#include "FileOps.h"
#include "FolderList.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <thread>

namespace {

// A look that takes longer waited for the disk: then many in flight pay, while for files in the
// page cache only as many threads as processors do, each taking several looks (or reads) at once.
constexpr std::chrono::nanoseconds SlowTask = std::chrono::microseconds(25);
constexpr std::size_t TakenAtOnceWarm = 16;
// A run's files take a read and a close each in one submission.
static_assert(2 * TakenAtOnceWarm <= TCallRing::Capacity);
constexpr std::size_t NotQueued = TCallRing::Capacity; // no place among a ring's results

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

} // namespace

// What a run of looks does with one of its files.
struct TProbePool::TRunFile {
    std::size_t ReadAt = NotQueued; // of its byte, among the ring's results
    std::size_t CloseAt = NotQueued;
    int Fd = -1; // its descriptor while its close is queued
    std::uint8_t Byte = 0;
    bool Asked = false; // the page cache was asked first, and said the byte was there
    bool Alone = false; // to be looked at alone once the run's files are closed
};

TProbePool::TProbePool(unsigned workers, TOpening opening, bool openTogether, const TCallRing::TEnter& enter)
    : FOpening(opening), FProcessors(std::max(1U, std::thread::hardware_concurrency())), FMeanTask(SlowTask * 4),
      FListings(ListingsBudget),
      // Runs of files are taken together only while they are in memory, by as many threads as processors.
      FFreeRings(MakeRings(opening != TOpening::None && openTogether ? std::min(FProcessors, workers) : 0, enter)),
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

std::size_t TProbePool::TakenAtOnce() const
{
    // On a cold disk every file waits for its own read: one at a time, so that all go at once.
    return FMeanTask > SlowTask ? 1 : TakenAtOnceWarm;
}

unsigned TProbePool::Allowed() const
{
    if (FMeanTask > SlowTask)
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
    TTask task;
    if (!FReads.empty()) {
        task.Read = FReads.front();
        FReads.pop_front();
        task.Count = std::min(task.Read->Count, TakenAtOnce());
        return task;
    }
    task.Looked = FLooks.front();
    task.First = task.Looked->NextLook;
    task.Count = std::min(TakenAtOnce(), task.Looked->Jobs.size() - task.First);
    task.Looked->NextLook += task.Count;
    if (task.Looked->NextLook == task.Looked->Jobs.size())
        FLooks.pop_front();
    if (task.Count > 1 && TakesRuns(*task.Looked) && !FFreeRings.empty()) {
        task.Ring = std::move(FFreeRings.back());
        FFreeRings.pop_back();
    }
    return task;
}

void TProbePool::Done(TTask& task)
{
    // A run that failed midway may have left calls queued, and a kernel that kept refusing a
    // ring's calls would make every run wait for it: such a ring is not lent again.
    if (task.Ring && task.Ring->Queued() == 0 && !task.Ring->Refusing())
        FFreeRings.push_back(std::move(task.Ring));
    bool batchDone = false;
    if (task.Read) {
        // The rest of the files counts on: the batch is not done before they are read.
        if (task.Count < task.Read->Count && !FCancelling)
            QueueEarlierRest(*task.Read, task.Count);
        batchDone = (task.Read->Batch->ReadsLeft -= task.Count) == 0;
    } else {
        batchDone = (task.Looked->LooksLeft -= task.Count) == 0;
    }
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
            if (task.Read) {
                Read(*task.Read, task.Count);
            } else if (task.Ring) {
                LookTogether(*task.Ring, *task.Looked, task.First, task.Count);
            } else {
                for (std::size_t i = task.First; i < task.First + task.Count; ++i)
                    Look(*task.Looked, i);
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

TFd TProbePool::OpenExclusiveOfLinked(int folderFd, const char* name)
{
    // Another thread of this search may hold it locked for a moment under another of its names:
    // it is asked again for a while before it counts as held by another program.
    constexpr int Tries = 50;
    TFd fd;
    for (int tried = 0; tried < Tries && !fd.Valid(); ++tried) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        fd = OpenExclusive(folderFd, name);
    }
    return fd;
}

bool TProbePool::SizeSeenBelow(std::int64_t size)
{
    bool made = false;
    const std::lock_guard lock(FSizesBelowMutex);
    FSizesBelow.Get(static_cast<std::uint64_t>(size) + 1, &made);
    return !made;
}

void TProbePool::Look(TFolderBatch& batch, std::size_t i)
{
    TProbeJob& job = batch.Jobs[i];
    const char* name = batch.Names[i].c_str();
    struct stat st {};
    // The listing said a regular file: it is opened first and asked about once open, which
    // spares looking the name up twice. Only when it cannot be opened is it asked about by name.
    TFd fd = FOpening == TOpening::None ? TFd() : OpenExclusive(batch.Folder.Get(), name);
    bool opened = fd.Valid() && ::fstat(fd.Get(), &st) == 0;
    if (!opened && ::fstatat(batch.Folder.Get(), name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
        job.Look = TLook::Gone;
        return;
    }
    if (!S_ISREG(st.st_mode)) {
        job.Look = TLook::NotAFile;
        return;
    }
    if (!opened && FOpening != TOpening::None && st.st_nlink > 1) {
        fd = OpenExclusiveOfLinked(batch.Folder.Get(), name);
        opened = fd.Valid() && ::fstat(fd.Get(), &st) == 0;
    }
    job.Identity = IdentityOf(st);
    job.Probe.Size = job.Identity.Size;
    job.Look = opened || FOpening == TOpening::None ? TLook::Opened : TLook::CannotOpen;
    if (opened)
        ReadAtOnce(batch, i, fd, job.Probe);
}

void TProbePool::OpenTogether(TCallRing& ring, const TFolderBatch& batch, std::size_t first, std::span<int> opened)
{
    for (std::size_t k = 0; k < opened.size(); ++k)
        ring.Open(batch.Folder.Get(), batch.Names[first + k].c_str(), kExclusiveOpenFlags | O_NOATIME);
    std::ranges::copy(ring.Submit(), opened.begin());
    // Only the owner may keep the access time as it is: the others' files are opened again without.
    std::array<std::size_t, TakenAtOnceWarm> again{};
    std::size_t refused = 0;
    for (std::size_t k = 0; k < opened.size(); ++k) {
        if (opened[k] == -EPERM) {
            ring.Open(batch.Folder.Get(), batch.Names[first + k].c_str(), kExclusiveOpenFlags);
            again[refused++] = k;
        }
    }
    if (refused == 0)
        return;
    const std::span<const int> reopened = ring.Submit();
    for (std::size_t r = 0; r < refused; ++r)
        opened[again[r]] = reopened[r];
}

void TProbePool::LookTogether(TCallRing& ring, TFolderBatch& batch, std::size_t first, std::size_t count)
{
    std::array<int, TakenAtOnceWarm> opened{};
    OpenTogether(ring, batch, first, std::span(opened).first(count));
    std::array<TRunFile, TakenAtOnceWarm> run{};
    for (std::size_t k = 0; k < count; ++k) {
        TFd fd(opened[k]);
        struct stat st {};
        // Held, gone, a link, or no descriptor left: it is looked at alone, as it would be
        // otherwise, once the run's files are closed (one of them may be another name of it).
        if (!fd.Valid() || !LockExclusive(fd.Get()) || ::fstat(fd.Get(), &st) != 0) {
            run[k].Alone = true;
            continue;
        }
        TProbeJob& job = batch.Jobs[first + k];
        if (S_ISREG(st.st_mode)) {
            job.Identity = IdentityOf(st);
            job.Probe.Size = job.Identity.Size;
            job.Look = TLook::Opened;
            QueueRead(ring, fd, job, run[k]);
        } else {
            job.Look = TLook::NotAFile;
        }
        run[k].Fd = fd.Get();
        run[k].CloseAt = ring.Close(fd.Release());
    }
    const std::span<const int> results = ring.Submit();
    std::size_t inRun = 0;
    for (std::size_t k = 0; k < count; ++k) {
        if (run[k].CloseAt != NotQueued && results[run[k].CloseAt] == -ECANCELED)
            ::close(run[k].Fd); // never taken: still open
        if (run[k].ReadAt != NotQueued && results[run[k].ReadAt] == -ECANCELED)
            run[k].Alone = true; // never taken: its byte is read as it would be alone
        else if (run[k].ReadAt != NotQueued)
            TakeRead(batch.Jobs[first + k], run[k], results[run[k].ReadAt]);
        inRun += run[k].Alone ? 0 : 1;
    }
    FLookedInRuns += inRun;
    for (std::size_t k = 0; k < count; ++k) {
        if (run[k].Alone)
            Look(batch, first + k);
    }
}

bool TProbePool::TakesRuns(const TFolderBatch& batch) const
{
    return FOpening == TOpening::ReadAsked || (FOpening == TOpening::ReadCached && !batch.PagesBelow);
}

void TProbePool::QueueRead(TCallRing& ring, const TFd& fd, TProbeJob& job, TRunFile& file)
{
    const std::int64_t size = job.Probe.Size;
    if (FOpening != TOpening::ReadCached || size <= 0)
        return; // read only when asked for
    if (!FMemoryReads.Answers(job.Identity.Id.Dev)) {
        job.Probe = ReadMiddleByteIfCached(fd, size);
        return;
    }
    file.Asked = FMemoryReads.AskFirst();
    if (file.Asked && !InPageCache(fd.Get(), size / 2))
        return;
    file.ReadAt = ring.ReadByte(fd.Get(), &file.Byte, size / 2, true, true);
}

void TProbePool::TakeRead(TProbeJob& job, const TRunFile& file, int result)
{
    if (result == 1)
        job.Probe = {job.Probe.Size, file.Byte, true};
    // Not at once where the page cache said the byte was there, or the file system never does.
    if (result == -EOPNOTSUPP || (file.Asked && result == -EAGAIN))
        FMemoryReads.Refuses(job.Identity.Id.Dev);
    else if (!file.Asked)
        FMemoryReads.Read(result != -EAGAIN);
}

void TProbePool::ReadAtOnce(const TFolderBatch& batch, std::size_t job, const TFd& fd, TFileProbe& probe)
{
    if (FOpening == TOpening::LookPastTags) {
        const std::optional<TAudioLook> look = AudioLookOf(fd, AudioKindOf(batch.Names[job]), probe.Size);
        if (look && look->Length > 0) {
            probe = AudioProbeOf(probe.Size, *look);
            return;
        }
    }
    // A file whose audio cannot be told is known by its size and middle byte, as in any search.
    const bool readCached = FOpening == TOpening::ReadCached || FOpening == TOpening::LookPastTags;
    if (FOpening == TOpening::ReadEvery) {
        probe = ReadMiddleByteOf(fd, probe.Size);
    } else if (readCached && !batch.PagesBelow) {
        probe = ReadMiddleByteIfCached(fd, probe.Size);
    } else if (readCached && probe.Size > 0 && SizeSeenBelow(probe.Size)) {
        // The page cache cannot be asked here: a byte of a size that repeats is read anyway.
        probe = ReadMiddleByteOf(fd, probe.Size);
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
        const TReadAgain again =
            ReadMiddleByteIfUnchanged(read.Batch->Folder.Get(), read.Batch->Names[read.First], job.Identity);
        job.Probe = again.Probe;
        job.NotReadAgain = again.Why;
        job.ReadError = again.Error;
        return;
    }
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
            file.Read = ReadMiddleByteIfUnchanged(folder.Get(), file.Name, file.Identity);
        else
            file.Read.Why = TNotReadAgain::Gone; // no name there is that file now
    }
}
