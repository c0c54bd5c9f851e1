#include "RingReads.h"

#include "FileOps.h"

#include <cassert>
#include <cerrno>
#include <span>
#include <unistd.h>

void TRingReads::Add(int folderFd, const std::string& name, const TFileIdentity& identity, TReadAgain& answer)
{
    assert(!Full());
    TFd fd = OpenIfUnchanged(folderFd, name, identity, answer, TKeptOpen::WithOthers);
    if (!fd.Valid() && (answer.Error == EMFILE || answer.Error == ENFILE)) {
        // No descriptor free: give back the ones held, and read this file alone.
        ReadAll();
        answer = ReadMiddleByteIfUnchanged(folderFd, name, identity);
        return;
    }
    if (!fd.Valid())
        return;
    if (identity.Size <= 0) { // no middle byte to read
        answer = ReadAgainOf(identity.Size, 0, 0);
        return;
    }
    FFiles[FCount++] = {std::move(fd), identity.Size, &answer, 0, 0};
}

void TRingReads::ReadAll()
{
    if (FCount == 0)
        return;
    const std::span files = std::span(FFiles).first(FCount);
    // Not kept to memory: the kernel waits for the disk with its own workers, all at once.
    for (TFile& file : files)
        file.At = FRing.ReadByte(file.Fd.Get(), &file.Byte, file.Size / 2, false, false);
    const std::span<const int> results = FRing.Submit();
    for (TFile& file : files) {
        long result = results[file.At];
        // Never taken (a kernel that kept refusing), or not waited for: an open that must not
        // wait (O_NONBLOCK) makes the kernel refuse where the file system cannot wait aside.
        if (result == -ECANCELED || result == -EAGAIN || result == -EINTR) {
            const ssize_t read = ::pread(file.Fd.Get(), &file.Byte, 1, file.Size / 2);
            result = read < 0 ? -errno : read;
        }
        *file.Answer = ReadAgainOf(file.Size, result, file.Byte);
        file.Fd = TFd();
    }
    FCount = 0;
}
