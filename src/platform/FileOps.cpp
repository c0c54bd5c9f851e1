#include "FileOps.h"

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <optional>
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

TFd OpenFolder(std::string_view path)
{
    constexpr int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
    TFd folder(::open(path.starts_with('/') ? "/" : ".", flags));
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
        folder = TFd(::openat(folder.Get(), std::string(rest.substr(0, cut)).c_str(), flags));
        rest.remove_prefix(cut);
    }
}

namespace {

// Each check names why the file is not the one to delete, or nothing when it is.

std::optional<TRemoveResult> NotTheFolder(const TFd& folder, const TFileId& id)
{
    const std::optional<TFileId> opened = folder.Valid() ? IdOfOpen(folder.Get()) : std::nullopt;
    if (!opened)
        return TRemoveResult::FolderGone;
    if (*opened != id)
        return TRemoveResult::OtherFolder;
    return std::nullopt;
}

bool IsTheFile(const struct stat& st, const TFoundFile& file)
{
    return S_ISREG(st.st_mode) && IdOf(st) == file.Id && st.st_size == file.Size &&
           (!file.ModifiedNs || ModifiedNsOf(st) == *file.ModifiedNs);
}

std::optional<TRemoveResult> NotTheFile(const TFd& folder, const std::string& name, const TFoundFile& file)
{
    struct stat st {};
    if (::fstatat(folder.Get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return TRemoveResult::FileGone;
    if (!IsTheFile(st, file))
        return TRemoveResult::OtherFile;
    return std::nullopt;
}

} // namespace

TRemoveResult RemoveFoundFile(const TFoundFile& file)
{
    const TFd folder = OpenFolder(file.Folder);
    if (const auto refusal = NotTheFolder(folder, file.FolderId))
        return *refusal;
    const std::string name(file.Name);
    if (const auto refusal = NotTheFile(folder, name, file))
        return *refusal;
    return ::unlinkat(folder.Get(), name.c_str(), 0) == 0 ? TRemoveResult::Removed : TRemoveResult::Refused;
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
    TFd fd(::openat(folder.Get(), std::string(file.Name).c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat st {};
    // Asked of the open file itself: what is read is what was checked.
    if (!fd.Valid() || ::fstat(fd.Get(), &st) != 0 || !IsTheFile(st, file))
        return {};
    return fd;
}

bool DirectoryExists(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}
