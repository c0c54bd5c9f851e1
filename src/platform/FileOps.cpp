/*
 * Opens, probes and deletes files through descriptors, so that what was checked is what gets read
 * or removed. A middle byte is read as a file is opened, only if it is cached, or later once the
 * file's identity has been compared again. To act on a file found earlier, its folder is opened
 * and compared first, and the file is then looked up inside that open folder. Deletion also holds
 * the file and moves it to another name before the unlink, and tries to move it back when a check
 * fails.
 */
#include "FileOps.h"

#include "Descriptors.h"
#include "HeldFile.h"
#include "MatchLook.h"
#include "SetAside.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/syscall.h>
#include <unistd.h>

// Gives an invalid descriptor both when the open fails and when the lock is taken elsewhere. The
// lock goes with the open file, so it ends when the returned descriptor is closed.
TFd OpenExclusive(int folderFd, const char* name)
{
    // Reading a byte should not touch the file's access time; only the owner (or root) may ask.
    TFd fd(OpenBriefly([&] { return ::openat(folderFd, name, kExclusiveOpenFlags | O_NOATIME); }));
    // EPERM is the kernel's answer to O_NOATIME from a caller who does not own the file; other
    // errors are final.
    if (!fd.Valid() && errno == EPERM)
        fd = TFd(OpenBriefly([&] { return ::openat(folderFd, name, kExclusiveOpenFlags); }));
    if (fd.Valid() && !LockExclusive(fd.Get()))
        return {};
    return fd;
}

bool LockExclusive(int fd)
{
    // Fails at once instead of waiting for a holder. The lock is advisory: it shuts out only
    // programs that ask for flock too.
    return ::flock(fd, LOCK_EX | LOCK_NB) == 0;
}

TFileProbe ReadMiddleByteOf(const TFd& file, std::int64_t size)
{
    TFileProbe probe;
    probe.Size = size;
    unsigned char byte = 0;
    if (size <= 0)
        return probe;
    // One byte is wanted, not the 128 KiB around it that the kernel would read ahead.
    ::posix_fadvise(file.Get(), 0, 0, POSIX_FADV_RANDOM);
    // Rounded down, the offset lies inside the file for each size above 0: 5 gives 2, 1 gives 0. A
    // failed or empty read leaves Probed false with the size kept.
    if (::pread(file.Get(), &byte, 1, size / 2) == 1) {
        probe.MiddleByte = byte;
        probe.Probed = true;
    }
    return probe;
}

namespace {

// cachestat(2), which the C library's headers do not know yet: asks the page cache, never the disk.
struct TCacheRange {
    // The kernel reads and fills these two structs by position, so the order and width of their
    // fields must stay.
    std::uint64_t Offset;
    std::uint64_t Length;
};
struct TCacheStat {
    std::uint64_t Cached, Dirty, Writeback, Evicted, RecentlyEvicted;
};
#if defined(SYS_cachestat)
constexpr long CacheStatCall = SYS_cachestat;
#elif defined(__x86_64__) || defined(__i386__) || defined(__aarch64__) || defined(__arm__) || defined(__riscv) ||      \
    defined(__powerpc__) || defined(__s390__) || defined(__loongarch__)
constexpr long CacheStatCall = 451; // its number where system calls share one table
#else
constexpr long CacheStatCall = -1; // not known here: nothing is read at once
#endif

} // namespace

bool InPageCache(int fd, std::int64_t offset)
{
    // A range of one byte asks about the single page that holds it.
    TCacheRange range{static_cast<std::uint64_t>(offset), 1};
    TCacheStat stat{};
    // The test for -1 comes first so that no call is made without a number; a kernel that lacks
    // the call returns an error, which counts as not cached.
    return CacheStatCall >= 0 && ::syscall(CacheStatCall, fd, &range, &stat, 0U) == 0 && stat.Cached > 0;
}

TFileProbe ReadMiddleByteIfCached(const TFd& file, std::int64_t size)
{
    // Probed stays false unless the byte is really read, so a page not in memory looks the same to
    // the caller as an empty file.
    TFileProbe probe{size, 0, false};
    unsigned char byte = 0;
    if (size > 0 && InPageCache(file.Get(), size / 2) && ::pread(file.Get(), &byte, 1, size / 2) == 1)
        probe = {size, byte, true};
    return probe;
}

bool InodesMove(int folderFd)
{
    constexpr decltype(statfs::f_type) Fuse = 0x65735546; // FUSE_SUPER_MAGIC
    struct statfs fs {};
    // When the file system cannot be asked, the inode numbers are taken as steady.
    return ::fstatfs(folderFd, &fs) == 0 && fs.f_type == Fuse;
}

// An overlay's file data is cached under the file of the layer below, so asking the page cache
// through the overlay's own descriptor does not find it.
bool PagesKeptBelow(int folderFd)
{
    constexpr decltype(statfs::f_type) Overlay = 0x794c7630; // OVERLAYFS_SUPER_MAGIC
    struct statfs fs {};
    return ::fstatfs(folderFd, &fs) == 0 && fs.f_type == Overlay;
}

TFd OpenIfUnchanged(int folderFd, const std::string& name, const TFileIdentity& identity, TReadAgain& why,
                    TKeptOpen kept)
{
    // O_NONBLOCK keeps the open from hanging if a FIFO now stands under the name, and O_NOFOLLOW
    // makes a symbolic link fail here.
    const auto open = [&] { return ::openat(folderFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC); };
    TFd fd(kept == TKeptOpen::Briefly ? OpenBriefly(open) : open());
    const TFileProbe none{identity.Size, 0, false};
    if (!fd.Valid()) {
        // errno is read before anything else can overwrite it. On success why is left as the
        // caller passed it.
        why = {none, errno == ENOENT ? TNotReadAgain::Gone : TNotReadAgain::Failed, errno};
        return fd;
    }
    struct stat st {};
    if (::fstat(fd.Get(), &st) != 0) {
        why = {none, TNotReadAgain::Failed, errno};
        return {};
    }
    // Asked of the open descriptor, so a later rename cannot swap the file between check and read.
    // A rewrite of the same length still shows, through the stamp.
    if (!identity.Matches(st)) {
        why = {none, TNotReadAgain::Changed, 0};
        return {};
    }
    // One byte is wanted, not the 128 KiB around it that the kernel would read ahead.
    ::posix_fadvise(fd.Get(), 0, 0, POSIX_FADV_RANDOM);
    return fd;
}

// Takes result as a byte count or a negated error number: 1 is a good read, 0 is the end of the
// file, and -5 becomes Failed with Error 5.
TReadAgain ReadAgainOf(std::int64_t size, long result, std::uint8_t byte)
{
    if (result == 1)
        return {{size, byte, true}, TNotReadAgain::No, 0};
    const TFileProbe none{size, 0, false};
    if (result < 0)
        return {none, TNotReadAgain::Failed, static_cast<int>(-result)};
    return {none, TNotReadAgain::Changed, 0}; // nothing at its middle any more: it was cut short meanwhile
}

TReadAgain ReadMiddleByteIfUnchanged(int folderFd, const std::string& name, const TFileIdentity& identity)
{
    TReadAgain why;
    const TFd fd = OpenIfUnchanged(folderFd, name, identity, why);
    if (!fd.Valid())
        return why;
    std::uint8_t byte = 0;
    const ssize_t read = identity.Size > 0 ? ::pread(fd.Get(), &byte, 1, identity.Size / 2) : 0;
    // pread reports failure as -1 with errno, so it is turned into the negated form that
    // ReadAgainOf expects.
    return ReadAgainOf(identity.Size, read < 0 ? -errno : read, byte);
}

std::string WhyNotReadAgain(const TReadAgain& read)
{
    switch (read.Why) {
    case TNotReadAgain::No:
        return {};
    case TNotReadAgain::FolderGone:
        return "its folder is gone or was replaced";
    case TNotReadAgain::Gone:
        return "it is gone";
    case TNotReadAgain::Changed:
        return "it changed since it was found";
    case TNotReadAgain::Failed:
        return std::strerror(read.Error);
    }
    // Reached only by a value outside the enumeration; with no default label, the compiler can
    // warn when a new reason has no case.
    return {};
}

std::optional<TFileProbe> ProbeFile(const std::string& fullName)
{
    const TFd fd = OpenExclusive(AT_FDCWD, fullName.c_str());
    if (!fd.Valid())
        return std::nullopt;
    struct stat st {};
    // No value means the file could not be opened or locked; a default probe means it was opened
    // but its size could not be asked.
    return ::fstat(fd.Get(), &st) == 0 ? ReadMiddleByteOf(fd, st.st_size) : TFileProbe{};
}

TFd OpenFolder(std::string_view path)
{
    constexpr int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
    const auto open = [](int at, const char* name) {
        return TFd(OpenBriefly([&] { return ::openat(at, name, flags); }));
    };
    // PATH_MAX counts the closing zero byte, hence strictly less. An empty path skips this and
    // ends up opening the current folder.
    if (!path.empty() && path.size() < PATH_MAX)
        return open(AT_FDCWD, std::string(path).c_str());
    TFd folder = open(AT_FDCWD, path.starts_with('/') ? "/" : ".");
    std::string_view rest = path;
    for (;;) {
        // The rest must be relative: openat ignores the folder it is given when the name starts
        // with a slash.
        while (rest.starts_with('/'))
            rest.remove_prefix(1);
        if (rest.empty() || !folder.Valid())
            return folder;
        // As many whole components as one call takes.
        std::size_t cut = rest.size();
        if (cut >= PATH_MAX) {
            // Searching back from PATH_MAX - 1 keeps the piece short enough for its closing zero:
            // with 4096, a slash at 4095 gives a piece of 4095 bytes.
            cut = rest.rfind('/', PATH_MAX - 1);
            if (cut == std::string_view::npos)
                return {}; // one component longer than any the system allows
        }
        // Each piece is opened relative to the folder reached so far, and the assignment swaps
        // descriptors, so the previous one is closed with the temporary.
        folder = open(folder.Get(), std::string(rest.substr(0, cut)).c_str());
        rest.remove_prefix(cut);
    }
}

namespace {

// Each check names why the file is not the one the search found, or nothing when it is.

std::optional<TRemoveResult> NotTheFolder(const TFd& folder, const TFileId& id)
{
    // Any failure to open or ask counts as FolderGone, whatever the cause, such as missing
    // permission.
    const std::optional<TFileId> opened = folder.Valid() ? IdOfOpen(folder.Get()) : std::nullopt;
    if (!opened)
        return TRemoveResult::FolderGone;
    if (!id.Is(*opened))
        return TRemoveResult::OtherFolder;
    return std::nullopt;
}

std::optional<TRemoveResult> NotTheFile(const TFd& folder, const std::string& name, const TFileIdentity& identity)
{
    struct stat st {};
    // Looks at a symbolic link itself, which Matches then refuses because it is not a regular
    // file.
    if (::fstatat(folder.Get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return TRemoveResult::FileGone;
    if (!identity.Matches(st))
        return TRemoveResult::OtherFile;
    return std::nullopt;
}

} // namespace

TFoundFolder OpenFoundFolder(const TFoundFile& file)
{
    // The open folder is returned with the verdict, so later steps work in the very folder checked
    // even if its path is renamed meanwhile.
    TFoundFolder found{OpenFolder(file.Folder), std::nullopt};
    found.NotFound = NotTheFolder(found.Fd, file.FolderId);
    return found;
}

TRemoveOutcome RefusedBecause(int error)
{
    TRemoveOutcome refused{TRemoveResult::Refused};
    refused.Error = error;
    return refused;
}

TRemoveOutcome NotTheFileSeen(int folderFd, const std::string& name, const TFileIdentity& identity)
{
    TRemoveOutcome other{TRemoveResult::OtherFile};
    struct stat st {};
    // Tells another file, or something that is no regular file, from the same inode with a new
    // size or stamp. It is false when nothing can be seen under the name.
    other.Replaced = ::fstatat(folderFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                     (!S_ISREG(st.st_mode) || IdOf(st) != identity.Id);
    return other;
}

std::string_view CutName(std::string_view name, std::size_t room)
{
    if (name.size() <= room)
        return name;
    std::size_t cut = room;
    // Steps back to the start of the character that the cut would split. With the bytes 61 C3 A9
    // and room for 2, name[2] is A9, so cut drops to 1 and only 61 is kept.
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80)
        --cut; // a byte that continues a UTF-8 character stays with it
    return name.substr(0, cut);
}

std::vector<std::string> NamesSetAside(int folderFd)
{
    std::vector<std::string> names;
    // Opens the folder afresh because closedir closes the descriptor it was given, and the
    // caller's must stay open with its own read position. A folder that cannot be listed gives an
    // empty result.
    DIR* listing = ::fdopendir(::openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!listing)
        return names;
    while (const dirent* entry = ::readdir(listing)) {
        if (std::string_view(entry->d_name).starts_with(kSetAsidePrefix))
            names.emplace_back(entry->d_name);
    }
    ::closedir(listing);
    return names;
}

TRemoveOutcome WithFoundFileHeld(const TFoundFile& file, TChangeWatch& watch, const THeldAct& act)
{
    const TFoundFolder folder = OpenFoundFolder(file);
    if (folder.NotFound)
        return {*folder.NotFound};
    const std::string name(file.Name);
    // The hold and the open folder both last until act has returned, so act may rely on them but
    // must not keep references to them.
    const THeldFile held(watch, folder.Fd.Get(), name, file.Identity);
    if (held.NotHeld())
        return WhyNotHeld(held, folder.Fd.Get(), name, file.Identity);
    return act(folder.Fd.Get(), name, held);
}

TRemoveOutcome RemoveFoundFile(const TFoundFile& file, TChangeWatch& watch, const TRemoveHook& afterStep,
                               const TFoundFile* match)
{
    return WithFoundFileHeld(file, watch, [&](int folderFd, const std::string& name, const THeldFile& held) {
        if (afterStep)
            afterStep(TRemoveStep::Checked);
        // Made before the move, while the file still stands under the name it was found by.
        const TMatchLook matchLook(file, match);
        // Whatever stands under the name now is moved aside, and deleted there only when it is the
        // file checked: another program may have put another file under that name meanwhile.
        const std::string aside = MoveAside(folderFd, name);
        // errno still belongs to MoveAside here; a call put between the two would spoil the reason
        // given.
        if (aside.empty())
            return errno == ENOENT ? TRemoveOutcome(TRemoveResult::FileGone) : RefusedBecause(errno);
        if (afterStep)
            afterStep(TRemoveStep::Moved);
        const bool arrived = held.Arrived(folderFd, aside);
        const bool oneFile = arrived && matchLook.OneFile();
        // Unlinks only what arrived as the checked file and is not one file with its match. On
        // failure errno is used just below, before MoveBack can change it.
        if (arrived && !oneFile && ::unlinkat(folderFd, aside.c_str(), 0) == 0)
            return TRemoveOutcome(TRemoveResult::Removed);
        // Another file, the file changed, its match is the same file, or the system refused: it
        // goes back under its name.
        TRemoveOutcome why = !arrived  ? NotTheFileSeen(folderFd, aside, file.Identity)
                             : oneFile ? TRemoveOutcome(TRemoveResult::SameFile)
                                       : RefusedBecause(errno);
        // If the file cannot return to its name, the outcome carries its full path under the aside
        // name, which needs Folder to end in a slash.
        if (!MoveBack(folderFd, aside, folderFd, name)) {
            why.LeftBecause = errno;
            why.LeftAs = std::string(file.Folder) + aside;
        }
        return why;
    });
}

// Only looks, holding and changing nothing, so the answer may be out of date as soon as it is
// given; no value means the file is still there unchanged.
std::optional<TRemoveResult> NotTheFoundFile(const TFoundFile& file)
{
    const TFoundFolder folder = OpenFoundFolder(file);
    if (folder.NotFound)
        return folder.NotFound;
    return NotTheFile(folder.Fd, std::string(file.Name), file.Identity);
}

TFd OpenTheFolder(std::string_view path, const TFileId& id)
{
    TFd folder = OpenFolder(path);
    // On a mismatch the opened folder is closed on return and the caller gets an invalid
    // descriptor, without the reason.
    return NotTheFolder(folder, id) ? TFd() : std::move(folder);
}

TFd OpenFoundFile(const TFoundFile& file)
{
    const TFd folder = OpenTheFolder(file.Folder, file.FolderId);
    if (!folder.Valid())
        return {};
    const std::string name(file.Name);
    TFd fd(OpenBriefly(
        [&] { return ::openat(folder.Get(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC); }));
    struct stat st {};
    // Asked of the open file itself: what is read is what was checked.
    if (!fd.Valid() || ::fstat(fd.Get(), &st) != 0 || !file.Identity.Matches(st))
        return {};
    return fd;
}

bool DirectoryExists(const std::string& path)
{
    struct stat st {};
    // Follows symbolic links, so a link to a folder counts; any error gives false.
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}
