#include "FileOps.h"

#include "Fd.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Opens a file read-only and exclusively: -1 when it is held locked or cannot be read.
int OpenExclusive(int folderFd, const char* name)
{
    constexpr int flags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    // Reading a byte should not touch the file's access time; only the owner (or root) may ask.
    int fd = ::openat(folderFd, name, flags | O_NOATIME);
    if (fd < 0 && errno == EPERM)
        fd = ::openat(folderFd, name, flags);
    if (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        fd = -1;
    }
    return fd;
}

TMiddleByte ReadMiddle(const TFd& fd, std::int64_t size)
{
    TMiddleByte result;
    unsigned char byte = 0;
    if (size <= 0)
        return result;
    // One byte is wanted, not the 128 KiB around it that the kernel would read ahead.
    ::posix_fadvise(fd.Get(), 0, 0, POSIX_FADV_RANDOM);
    if (::pread(fd.Get(), &byte, 1, size / 2) == 1) {
        result.Status = TProbeStatus::Read;
        result.Byte = byte;
    }
    return result;
}

} // namespace

TMiddleByte ProbeMiddleByte(const std::string& fullName)
{
    const TFd fd(OpenExclusive(AT_FDCWD, fullName.c_str()));
    if (!fd.Valid())
        return {TProbeStatus::CannotOpen, 0};
    struct stat st {};
    return ::fstat(fd.Get(), &st) == 0 ? ReadMiddle(fd, st.st_size) : TMiddleByte{};
}

TMiddleByte ProbeMiddleByteAt(int folderFd, const char* name, std::int64_t size)
{
    const TFd fd(OpenExclusive(folderFd, name));
    return fd.Valid() ? ReadMiddle(fd, size) : TMiddleByte{TProbeStatus::CannotOpen, 0};
}

bool RemoveFile(const std::string& fullName)
{
    return ::unlink(fullName.c_str()) == 0;
}

bool DirectoryExists(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}
