#include "RingLooks.h"

#include "FileOps.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr std::size_t NotQueued = TCallRing::Capacity; // no place among a ring's results

} // namespace

// What a run does with one of its files.
struct TRingLooks::TRunFile {
    std::size_t ReadAt = NotQueued; // of its byte, among the ring's results
    std::size_t CloseAt = NotQueued;
    int Fd = -1; // its descriptor while its close is queued
    std::uint8_t Byte = 0;
    bool Asked = false; // the page cache was asked first, and said the byte was there
    bool Alone = false; // to be looked at alone once the run's files are closed
};

void TRingLooks::OpenTogether(TCallRing& ring, const TFolderBatch& batch, std::size_t first, std::span<int> opened)
{
    for (std::size_t k = 0; k < opened.size(); ++k)
        ring.Open(batch.Folder.Get(), batch.Names[first + k].c_str(), kExclusiveOpenFlags | O_NOATIME);
    std::ranges::copy(ring.Submit(), opened.begin());
    // Only the owner may keep the access time as it is: the others' files are opened again without.
    std::array<std::size_t, LongestRun> again{};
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

std::size_t TRingLooks::Look(TCallRing& ring, TFolderBatch& batch, std::size_t first, std::size_t count)
{
    const TLookFacts facts = FAlone.FactsOf(batch);
    std::array<int, LongestRun> opened{};
    OpenTogether(ring, batch, first, std::span(opened).first(count));
    std::array<TRunFile, LongestRun> run{};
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
            QueueRead(ring, fd, ByteReadOf(facts, job.Probe.Size), job, run[k]);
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
    for (std::size_t k = 0; k < count; ++k) {
        if (run[k].Alone)
            FAlone.Look(batch, first + k, TOpenHow::Alone);
    }
    return inRun;
}

void TRingLooks::QueueRead(TCallRing& ring, const TFd& fd, TByteRead when, TProbeJob& job, TRunFile& file)
{
    // The ring reads only what is in memory, and only where the file system answers so.
    if (when != TByteRead::NowIfInMemory || !FMemoryReads.Answers(job.Identity.Id.Dev)) {
        FAlone.ReadNow(when, fd, job.Probe);
        return;
    }
    const std::int64_t size = job.Probe.Size;
    file.Asked = FMemoryReads.AskFirst();
    if (file.Asked && !InPageCache(fd.Get(), size / 2))
        return;
    file.ReadAt = ring.ReadByte(fd.Get(), &file.Byte, size / 2, true, true);
}

void TRingLooks::TakeRead(TProbeJob& job, const TRunFile& file, int result)
{
    if (result == 1)
        job.Probe = {job.Probe.Size, file.Byte, true};
    // Not at once where the page cache said the byte was there, or the file system never does.
    if (result == -EOPNOTSUPP || (file.Asked && result == -EAGAIN))
        FMemoryReads.Refuses(job.Identity.Id.Dev);
    else if (!file.Asked)
        FMemoryReads.Read(result != -EAGAIN);
}
