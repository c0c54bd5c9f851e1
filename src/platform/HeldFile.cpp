#include "HeldFile.h"

#include "Descriptors.h"

#include <cerrno>
#include <climits>
#include <cstdint>
#include <fcntl.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace {

// Every change to a file's contents or attributes; a move is none.
constexpr std::uint32_t kChanges = IN_MODIFY | IN_ATTRIB | IN_DELETE_SELF;

bool SameTime(const struct timespec& a, const struct timespec& b)
{
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

} // namespace

THeldFile::THeldFile(int folderFd, const std::string& name, const TFileIdentity& identity)
{
    FFile = TFd(OpenWaitingForDescriptors(
        [&] { return ::openat(folderFd, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC); }));
    if (!FFile.Valid()) {
        FNotHeld = errno == ENOENT ? TRemoveResult::FileGone : TRemoveResult::Refused;
        return;
    }
    // Watched first, checked then: a change before the watch shows in the check, one after it in
    // the watch. The watch is set through the held file itself, so it watches that very file.
    FNotify = TFd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
    const std::string self = "/proc/self/fd/" + std::to_string(FFile.Get());
    if (FNotify.Valid() && ::inotify_add_watch(FNotify.Get(), self.c_str(), kChanges) < 0)
        FNotify = TFd();
    if (::fstat(FFile.Get(), &FChecked) != 0 || !identity.Matches(FChecked))
        FNotHeld = TRemoveResult::OtherFile;
}

bool THeldFile::Arrived(int at, const std::string& name) const
{
    struct stat st {};
    if (::fstatat(at, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
        return false;
    return IdOf(st) == IdOf(FChecked) && st.st_size == FChecked.st_size && SameTime(st.st_mtim, FChecked.st_mtim) &&
           !ChangedSinceChecked();
}

bool THeldFile::ChangedSinceChecked() const
{
    if (!FNotify.Valid())
        return false;
    // Any event at all: a change, or the system's word that the watch was lost or overflowed.
    alignas(inotify_event) char events[sizeof(inotify_event) + NAME_MAX + 1];
    const ssize_t n = ::read(FNotify.Get(), events, sizeof events);
    return n > 0 || (n < 0 && errno != EAGAIN);
}

namespace {

bool RenameNoReplace(int fromDir, const std::string& from, int toDir, const std::string& to)
{
    return ::renameat2(fromDir, from.c_str(), toDir, to.c_str(), RENAME_NOREPLACE) == 0;
}

// The file system takes no RENAME_NOREPLACE (FUSE file systems such as ntfs-3g, NFS).
bool NoReplaceUnknown()
{
    return errno == EINVAL || errno == ENOSYS;
}

} // namespace

bool MoveToOwnName(int fromDir, const std::string& from, int toDir, const std::string& to)
{
    if (RenameNoReplace(fromDir, from, toDir, to))
        return true;
    if (!NoReplaceUnknown())
        return false;
    struct stat st {};
    if (::fstatat(toDir, to.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        errno = EEXIST;
        return false;
    }
    return ::renameat(fromDir, from.c_str(), toDir, to.c_str()) == 0;
}

bool MoveBack(int fromDir, const std::string& from, int toDir, const std::string& to)
{
    if (RenameNoReplace(fromDir, from, toDir, to))
        return true;
    if (!NoReplaceUnknown() || ::linkat(fromDir, from.c_str(), toDir, to.c_str(), 0) != 0)
        return false;
    ::unlinkat(fromDir, from.c_str(), 0); // back under its name; the other goes as well as it can
    return true;
}
