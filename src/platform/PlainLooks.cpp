#include "PlainLooks.h"

#include "AudioLook.h"
#include "FileOps.h"

#include <chrono>
#include <optional>
#include <sys/stat.h>
#include <thread>

TFd TPlainLooks::OpenExclusiveOfLinked(int folderFd, const char* name)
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

bool TPlainLooks::SizeSeenBelow(std::int64_t size)
{
    bool made = false;
    const std::lock_guard lock(FSizesBelowMutex);
    FSizesBelow.Get(static_cast<std::uint64_t>(size) + 1, &made);
    return !made;
}

void TPlainLooks::Look(TFolderBatch& batch, std::size_t i, TOpenHow how)
{
    TProbeJob& job = batch.Jobs[i];
    const char* name = batch.Names[i].c_str();
    const bool opens = how != TOpenHow::ByName;
    struct stat st {};
    // The listing said a regular file: it is opened first and asked about once open, which
    // spares looking the name up twice. Only when it cannot be opened is it asked about by name.
    TFd fd = opens ? OpenExclusive(batch.Folder.Get(), name) : TFd();
    bool opened = fd.Valid() && ::fstat(fd.Get(), &st) == 0;
    if (!opened && ::fstatat(batch.Folder.Get(), name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
        job.Look = TLook::Gone;
        return;
    }
    if (!S_ISREG(st.st_mode)) {
        job.Look = TLook::NotAFile;
        return;
    }
    if (!opened && opens && st.st_nlink > 1) {
        fd = OpenExclusiveOfLinked(batch.Folder.Get(), name);
        opened = fd.Valid() && ::fstat(fd.Get(), &st) == 0;
    }
    job.Identity = IdentityOf(st);
    job.Probe.Size = job.Identity.Size;
    job.Look = opened || !opens ? TLook::Opened : TLook::CannotOpen;
    if (opened && !LookAtAudio(name, fd, job.Probe))
        ReadNow(ByteReadOf(FactsOf(batch), job.Probe.Size), fd, job.Probe);
}

bool TPlainLooks::LookAtAudio(std::string_view name, const TFd& fd, TFileProbe& probe) const
{
    if (FOpening != TOpening::LookPastTags)
        return false;
    const std::optional<TAudioLook> look = AudioLookOf(fd, AudioKindOf(name), probe.Size);
    if (!look || look->Length <= 0)
        return false;
    probe = AudioProbeOf(probe.Size, *look);
    return true;
}

void TPlainLooks::ReadNow(TByteRead when, const TFd& fd, TFileProbe& probe)
{
    switch (when) {
    case TByteRead::WhenAsked:
        return;
    case TByteRead::Now:
        probe = ReadMiddleByteOf(fd, probe.Size);
        return;
    case TByteRead::NowIfInMemory:
        probe = ReadMiddleByteIfCached(fd, probe.Size);
        return;
    case TByteRead::NowIfSizeSeen:
        // The page cache cannot be asked here: a byte of a size that repeats is read anyway.
        if (SizeSeenBelow(probe.Size))
            probe = ReadMiddleByteOf(fd, probe.Size);
        return;
    }
}
