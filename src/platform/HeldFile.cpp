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

// Reads the events waiting, those of files held before among them; true when one is of the
// watch `watching`, or the system lost some.
bool ReadEvents(int notify, int watching)
{
    constexpr std::size_t largest = sizeof(inotify_event) + NAME_MAX + 1;
    bool seen = false;
    alignas(inotify_event) char events[16 * largest];
    ssize_t n = 0;
    do {
        n = ::read(notify, events, sizeof events);
        for (ssize_t at = 0; at < n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(events + at);
            seen = seen || event->wd == watching || (event->mask & IN_Q_OVERFLOW) != 0;
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    } while (n > static_cast<ssize_t>(sizeof events - largest)); // more may wait than fitted
    return seen;
}

} // namespace

TChangeWatch::TChangeWatch() : FNotify(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {}

THeldFile::THeldFile(TChangeWatch& watch, int folderFd, const std::string& name, const TFileIdentity& identity)
    : FWatch(watch), FInodeMoves(identity.Id.Ino == kInodeMoves)
{
    FFile = TFd(
        OpenWaitingForDescriptors([&] { return ::openat(folderFd, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC); }));
    if (!FFile.Valid()) {
        FError = errno;
        FNotHeld = FError == ENOENT ? TRemoveResult::FileGone : TRemoveResult::Refused;
        return;
    }
    // Watched first, checked then: a change before the watch shows in the check, one after it in
    // the watch. The watch is set through the held file itself, so it watches that very file.
    if (FWatch.FNotify.Valid()) {
        const std::string self = "/proc/self/fd/" + std::to_string(FFile.Get());
        FWatching = ::inotify_add_watch(FWatch.FNotify.Get(), self.c_str(), kChanges);
    }
    if (::fstat(FFile.Get(), &FChecked) != 0 || !identity.Matches(FChecked))
        FNotHeld = TRemoveResult::OtherFile;
}

THeldFile::~THeldFile()
{
    if (FWatching >= 0)
        ::inotify_rm_watch(FWatch.FNotify.Get(), FWatching);
}

bool THeldFile::Arrived(int at, const std::string& name) const
{
    struct stat st {};
    if (::fstatat(at, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
        return false;
    const TFileId checked{IdOf(FChecked).Dev, FInodeMoves ? kInodeMoves : IdOf(FChecked).Ino};
    return checked.Is(IdOf(st)) && st.st_size == FChecked.st_size && SameTime(st.st_mtim, FChecked.st_mtim) &&
           !ChangedSinceChecked();
}

bool THeldFile::ChangedSinceChecked() const
{
    return FWatching >= 0 && ReadEvents(FWatch.FNotify.Get(), FWatching);
}

TRemoveOutcome WhyNotHeld(const THeldFile& held, int folderFd, const std::string& name, const TFileIdentity& identity)
{
    switch (*held.NotHeld()) {
    case TRemoveResult::OtherFile:
        return NotTheFileSeen(folderFd, name, identity);
    case TRemoveResult::Refused:
        return RefusedBecause(held.Error());
    default:
        return {*held.NotHeld()};
    }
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

// A plain rename, only while nothing has the name, looked at just before: only a program using
// that name at that very moment could take it between.
bool RenameIfFree(int fromDir, const std::string& from, int toDir, const std::string& to)
{
    struct stat st {};
    if (::fstatat(toDir, to.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        errno = EEXIST;
        return false;
    }
    return ::renameat(fromDir, from.c_str(), toDir, to.c_str()) == 0;
}

// The file system takes no hard links either (exFAT, FAT).
bool LinksUnknown()
{
    return errno == EPERM || errno == EOPNOTSUPP || errno == ENOSYS || errno == EMLINK;
}

} // namespace

bool MoveToOwnName(int fromDir, const std::string& from, int toDir, const std::string& to)
{
    if (RenameNoReplace(fromDir, from, toDir, to))
        return true;
    return NoReplaceUnknown() && RenameIfFree(fromDir, from, toDir, to);
}

bool MoveBack(int fromDir, const std::string& from, int toDir, const std::string& to)
{
    if (RenameNoReplace(fromDir, from, toDir, to))
        return true;
    if (!NoReplaceUnknown())
        return false;
    if (::linkat(fromDir, from.c_str(), toDir, to.c_str(), 0) == 0) {
        ::unlinkat(fromDir, from.c_str(), 0); // back under its name; the other goes as well as it can
        return true;
    }
    return LinksUnknown() && RenameIfFree(fromDir, from, toDir, to);
}
