#include "SafeWrite.h"

#include "Fd.h"

#include <cerrno>
#include <climits>
#include <algorithm>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool WriteAllAt(int fd, std::string_view data, off_t offset)
{
    while (!data.empty()) {
        const ssize_t n = ::pwrite(fd, data.data(), data.size(), offset);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data.remove_prefix(static_cast<std::size_t>(n));
        offset += n;
    }
    return true;
}

std::string FolderOf(const std::string& fileName)
{
    const std::size_t slash = fileName.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : fileName.substr(0, slash);
}

// The file a name leads to through any links, which need not exist yet.
std::string Target(std::string fileName)
{
    for (int hops = 0; hops < 40; ++hops) {
        char link[PATH_MAX];
        const ssize_t n = ::readlink(fileName.c_str(), link, sizeof link);
        if (n < 0 || static_cast<std::size_t>(n) == sizeof link)
            return fileName;
        const std::string to(link, static_cast<std::size_t>(n));
        fileName = to.starts_with('/') ? to : FolderOf(fileName) + "/" + to;
    }
    return fileName;
}

enum class TOutcome { Written, Failed, Elsewhere }; // Elsewhere: try the rewrite in place

// The new contents in a file of their own, renamed over the old one. The file is unnamed until
// it is complete, where the file system allows it, so that a kill while writing leaves nothing.
TOutcome WriteBeside(const std::string& target, std::string_view data, const std::optional<struct stat>& old)
{
    const std::string folder = FolderOf(target);
    const std::string temp = target + ".new";
    const mode_t mode = old ? (old->st_mode & 07777) : 0666;
    for (const bool unnamed : {true, false}) {
        TFd fd(unnamed ? ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode)
                       : ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, mode));
        if (!fd.Valid()) {
            if (unnamed)
                continue;
            return errno == EACCES || errno == EROFS || errno == EPERM ? TOutcome::Elsewhere : TOutcome::Failed;
        }
        const auto giveUp = [&](TOutcome outcome) {
            if (!unnamed)
                ::unlink(temp.c_str());
            return outcome;
        };
        // Only the file itself can keep an owner that is not ours.
        if (old && (old->st_uid != ::geteuid() || old->st_gid != ::getegid()) &&
            ::fchown(fd.Get(), old->st_uid, old->st_gid) != 0)
            return giveUp(TOutcome::Elsewhere);
        if (!WriteAllAt(fd.Get(), data, 0) || (old && ::fchmod(fd.Get(), mode) != 0) || ::fsync(fd.Get()) != 0)
            return giveUp(TOutcome::Failed);
        if (unnamed) {
            ::unlink(temp.c_str()); // left by a write that was killed
            const std::string self = "/proc/self/fd/" + std::to_string(fd.Get());
            if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, temp.c_str(), AT_SYMLINK_FOLLOW) != 0)
                continue;
        }
        if (::rename(temp.c_str(), target.c_str()) != 0)
            return giveUp(TOutcome::Failed);
        const TFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (dir.Valid())
            ::fsync(dir.Get());
        return TOutcome::Written;
    }
    return TOutcome::Failed;
}

// The new contents written over the old ones: what the file grows by first, so that a full disk
// is found before anything is lost; then the rest over the old bytes; the file is cut last.
bool WriteInPlace(const std::string& target, std::string_view data, const struct stat& old)
{
    const TFd fd(::open(target.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd.Valid())
        return false;
    const auto oldSize = static_cast<std::size_t>(old.st_size);
    if (data.size() > oldSize &&
        (!WriteAllAt(fd.Get(), data.substr(oldSize), static_cast<off_t>(oldSize)) || ::fsync(fd.Get()) != 0)) {
        (void)::ftruncate(fd.Get(), old.st_size); // as it was
        return false;
    }
    return WriteAllAt(fd.Get(), data.substr(0, std::min(oldSize, data.size())), 0) &&
           ::ftruncate(fd.Get(), static_cast<off_t>(data.size())) == 0 && ::fsync(fd.Get()) == 0;
}

} // namespace

bool WriteSafely(const std::string& fileName, std::string_view data)
{
    const std::string target = Target(fileName);
    struct stat st {};
    std::optional<struct stat> old;
    if (::stat(target.c_str(), &st) == 0)
        old = st;
    else if (errno != ENOENT)
        return false;
    switch (WriteBeside(target, data, old)) {
    case TOutcome::Written: return true;
    case TOutcome::Failed: return false;
    case TOutcome::Elsewhere: break;
    }
    return old && WriteInPlace(target, data, *old);
}
