#include "FileOps.h"

#include "Descriptors.h"

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

TFd OpenExclusive(int folderFd, const char* name)
{
    constexpr int flags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    // Reading a byte should not touch the file's access time; only the owner (or root) may ask.
    TFd fd(OpenBriefly([&] { return ::openat(folderFd, name, flags | O_NOATIME); }));
    if (!fd.Valid() && errno == EPERM)
        fd = TFd(OpenBriefly([&] { return ::openat(folderFd, name, flags); }));
    if (fd.Valid() && ::flock(fd.Get(), LOCK_EX | LOCK_NB) != 0)
        return {};
    return fd;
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
    if (::pread(file.Get(), &byte, 1, size / 2) == 1) {
        probe.MiddleByte = byte;
        probe.Probed = true;
    }
    return probe;
}

TFileProbe ReadMiddleByteIfUnchanged(int folderFd, const std::string& name, const TFileIdentity& identity)
{
    const TFd fd(OpenBriefly(
        [&] { return ::openat(folderFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC); }));
    struct stat st {};
    if (!fd.Valid() || ::fstat(fd.Get(), &st) != 0 || !identity.Matches(st))
        return TFileProbe{identity.Size, 0, false};
    return ReadMiddleByteOf(fd, identity.Size);
}

std::optional<TFileProbe> ProbeFile(const std::string& fullName)
{
    const TFd fd = OpenExclusive(AT_FDCWD, fullName.c_str());
    if (!fd.Valid())
        return std::nullopt;
    struct stat st {};
    return ::fstat(fd.Get(), &st) == 0 ? ReadMiddleByteOf(fd, st.st_size) : TFileProbe{};
}

TFd OpenFolder(std::string_view path)
{
    constexpr int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
    const auto open = [](int at, const char* name) {
        return TFd(OpenBriefly([&] { return ::openat(at, name, flags); }));
    };
    if (!path.empty() && path.size() < PATH_MAX)
        return open(AT_FDCWD, std::string(path).c_str());
    TFd folder = open(AT_FDCWD, path.starts_with('/') ? "/" : ".");
    std::string_view rest = path;
    for (;;) {
        while (rest.starts_with('/'))
            rest.remove_prefix(1);
        if (rest.empty() || !folder.Valid())
            return folder;
        // As many whole components as one call takes.
        std::size_t cut = rest.size();
        if (cut >= PATH_MAX) {
            cut = rest.rfind('/', PATH_MAX - 1);
            if (cut == std::string_view::npos)
                return {}; // one component longer than any the system allows
        }
        folder = open(folder.Get(), std::string(rest.substr(0, cut)).c_str());
        rest.remove_prefix(cut);
    }
}

namespace {

// Each check names why the file is not the one the search found, or nothing when it is.

std::optional<TRemoveResult> NotTheFolder(const TFd& folder, const TFileId& id)
{
    const std::optional<TFileId> opened = folder.Valid() ? IdOfOpen(folder.Get()) : std::nullopt;
    if (!opened)
        return TRemoveResult::FolderGone;
    if (*opened != id)
        return TRemoveResult::OtherFolder;
    return std::nullopt;
}

std::optional<TRemoveResult> NotTheFile(const TFd& folder, const std::string& name, const TFileIdentity& identity)
{
    struct stat st {};
    if (::fstatat(folder.Get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return TRemoveResult::FileGone;
    if (!identity.Matches(st))
        return TRemoveResult::OtherFile;
    return std::nullopt;
}

} // namespace

TFoundFolder OpenFoundFolder(const TFoundFile& file)
{
    TFoundFolder found{OpenFolder(file.Folder), std::nullopt};
    found.NotFound = NotTheFolder(found.Fd, file.FolderId);
    if (!found.NotFound)
        found.NotFound = NotTheFile(found.Fd, std::string(file.Name), file.Identity);
    return found;
}

TRemoveResult RemoveFoundFile(const TFoundFile& file)
{
    const TFoundFolder folder = OpenFoundFolder(file);
    if (folder.NotFound)
        return *folder.NotFound;
    return ::unlinkat(folder.Fd.Get(), std::string(file.Name).c_str(), 0) == 0 ? TRemoveResult::Removed
                                                                               : TRemoveResult::Refused;
}

std::optional<TRemoveResult> NotTheFoundFile(const TFoundFile& file)
{
    return OpenFoundFolder(file).NotFound;
}

TFd OpenTheFolder(std::string_view path, const TFileId& id)
{
    TFd folder = OpenFolder(path);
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
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}
