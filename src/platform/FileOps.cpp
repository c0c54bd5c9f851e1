#include "FileOps.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Owns one file descriptor.
class TFd {
public:
    explicit TFd(int fd) : FFd(fd) {}
    TFd(const TFd&) = delete;
    TFd& operator=(const TFd&) = delete;
    ~TFd()
    {
        if (FFd >= 0)
            ::close(FFd);
    }
    [[nodiscard]] int Get() const { return FFd; }
    [[nodiscard]] bool Valid() const { return FFd >= 0; }

private:
    int FFd;
};

int OpenForProbe(const char* name)
{
    constexpr int flags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    // Reading a byte should not touch the file's access time; only the owner (or root) may ask.
    int fd = ::open(name, flags | O_NOATIME);
    if (fd < 0 && errno == EPERM)
        fd = ::open(name, flags);
    return fd;
}

} // namespace

TMiddleByte ProbeMiddleByte(const std::string& fullName)
{
    TMiddleByte result;
    TFd fd(OpenForProbe(fullName.c_str()));
    if (!fd.Valid() || ::flock(fd.Get(), LOCK_EX | LOCK_NB) != 0) {
        result.Status = TProbeStatus::CannotOpen;
        return result;
    }
    struct stat st {};
    if (::fstat(fd.Get(), &st) != 0 || st.st_size <= 0)
        return result;
    unsigned char byte = 0;
    if (::pread(fd.Get(), &byte, 1, st.st_size / 2) == 1) {
        result.Status = TProbeStatus::Read;
        result.Byte = byte;
    }
    return result;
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
