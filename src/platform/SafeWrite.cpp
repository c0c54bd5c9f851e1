#include "SafeWrite.h"

#include "Fd.h"

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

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

std::string LeftoverName(const std::string& target)
{
    return target + ".new";
}

// How a write beside the target went.
enum class TBeside {
    Written,
    Failed,      // nothing changed; the write is refused
    InPlace,     // nothing changed; the file is to be rewritten where it stands
    Unavailable, // this way of writing beside it does not work here: try the next
};

// The new file beside the target, unnamed until complete where the file system allows it, so
// that a kill while writing leaves nothing; a named one is removed again unless it replaced the
// target.
class TNewFile {
public:
    explicit TNewFile(std::string named) : FNamed(std::move(named)) {}
    TNewFile(const TNewFile&) = delete;
    TNewFile& operator=(const TNewFile&) = delete;
    ~TNewFile()
    {
        if (FNamedOnDisk)
            ::unlink(FNamed.c_str());
    }

    bool OpenUnnamed(const std::string& folder, mode_t mode)
    {
        FFd = TFd(::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode));
        return FFd.Valid();
    }
    bool OpenNamed(mode_t mode)
    {
        FFd = TFd(::open(FNamed.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
        FNamedOnDisk = FFd.Valid();
        return FNamedOnDisk;
    }
    // Gives an unnamed file its name, so that it can be renamed over the target.
    bool Name()
    {
        const std::string self = "/proc/self/fd/" + std::to_string(FFd.Get());
        FNamedOnDisk = ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, FNamed.c_str(), AT_SYMLINK_FOLLOW) == 0;
        return FNamedOnDisk;
    }
    // The contents, with the old file's mode and owner, on the disk.
    [[nodiscard]] TBeside Fill(std::string_view data, const std::optional<struct stat>& old, mode_t mode)
    {
        // Only the file itself can keep an owner that is not ours.
        if (old && (old->st_uid != ::geteuid() || old->st_gid != ::getegid()) &&
            ::fchown(FFd.Get(), old->st_uid, old->st_gid) != 0)
            return TBeside::InPlace;
        if (!WriteAllAt(FFd.Get(), data, 0) || (old && ::fchmod(FFd.Get(), mode) != 0) || ::fsync(FFd.Get()) != 0)
            return TBeside::Failed;
        return TBeside::Written;
    }
    // Renames the named file over the target.
    [[nodiscard]] TBeside Replace(const std::string& target)
    {
        if (::rename(FNamed.c_str(), target.c_str()) != 0) {
            // A file mounted where it stands (a container's bind mount) cannot be renamed over.
            return errno == EBUSY || errno == EXDEV ? TBeside::InPlace : TBeside::Failed;
        }
        FNamedOnDisk = false;
        const TFd folder(::open(FolderOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (folder.Valid())
            ::fsync(folder.Get());
        return TBeside::Written;
    }

private:
    const std::string FNamed;
    TFd FFd;
    bool FNamedOnDisk = false;
};

// Writes the contents into an unnamed file, names it and renames it over the target.
TBeside WriteUnnamed(const std::string& target, std::string_view data, const std::optional<struct stat>& old,
                     mode_t mode, const std::function<void()>& step)
{
    TNewFile file(LeftoverName(target));
    if (!file.OpenUnnamed(FolderOf(target), mode))
        return TBeside::Unavailable;
    if (const TBeside filled = file.Fill(data, old, mode); filled != TBeside::Written)
        return filled;
    RemoveLeftoverOfWrite(target); // left by a write that was killed
    if (!file.Name())
        return TBeside::Unavailable; // no /proc to name it through
    step();
    return file.Replace(target);
}

// The same with a file named beside the target from the start.
TBeside WriteNamed(const std::string& target, std::string_view data, const std::optional<struct stat>& old, mode_t mode,
                   const std::function<void()>& step)
{
    RemoveLeftoverOfWrite(target);
    TNewFile file(LeftoverName(target));
    if (!file.OpenNamed(mode))
        return errno == EACCES || errno == EROFS || errno == EPERM ? TBeside::InPlace : TBeside::Failed;
    step();
    if (const TBeside filled = file.Fill(data, old, mode); filled != TBeside::Written)
        return filled;
    step();
    return file.Replace(target);
}

// Blank lines of `length` bytes in the line-end style of text: a CRLF text's lines keep their
// CRLF (an odd length starts with a blank, which a line's trimmed value does not keep).
std::string BlankLines(std::string_view text, std::size_t length)
{
    const std::size_t firstEnd = text.find('\n');
    if (firstEnd == std::string_view::npos || firstEnd == 0 || text[firstEnd - 1] != '\r')
        return std::string(length, '\n');
    std::string blank(length % 2, ' ');
    for (std::size_t i = 0; i < length / 2; ++i)
        blank += "\r\n";
    return blank;
}

// The new contents written over the old ones, each step leaving a whole file: when the file
// grows, room is made first as blank lines at its end (a full disk is found before anything is
// overwritten, and the old text stays whole); then the new text goes over the old in one write,
// followed by blank lines where the old was longer; the file is cut to the new text last.
TWriteResult WriteInPlace(const std::string& target, std::string_view data, const struct stat& old,
                          const std::function<void()>& step)
{
    const TFd fd(::open(target.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat now {};
    if (!fd.Valid() || ::fstat(fd.Get(), &now) != 0 || !S_ISREG(now.st_mode))
        return TWriteResult::Unchanged;
    const auto oldSize = static_cast<std::size_t>(old.st_size);
    if (data.size() > oldSize) {
        if (!WriteAllAt(fd.Get(), BlankLines(data, data.size() - oldSize), static_cast<off_t>(oldSize)) ||
            ::fsync(fd.Get()) != 0) {
            (void)::ftruncate(fd.Get(), old.st_size); // as it was
            return TWriteResult::Unchanged;
        }
        step();
    }
    std::string padded(data);
    padded.append(BlankLines(data, oldSize > data.size() ? oldSize - data.size() : 0));
    if (!WriteAllAt(fd.Get(), padded, 0) || ::fsync(fd.Get()) != 0)
        return TWriteResult::Broken;
    step();
    if (padded.size() == data.size())
        return TWriteResult::Written;
    // Cut or not, the file now reads as the new text: the blank lines read as nothing.
    if (::ftruncate(fd.Get(), static_cast<off_t>(data.size())) == 0)
        (void)::fsync(fd.Get());
    step();
    return TWriteResult::Written;
}

TWriteResult Write(const std::string& fileName, std::string_view data, const std::function<void()>& afterStep,
                   bool inPlaceToo)
{
    const std::function<void()> step = afterStep ? afterStep : [] {};
    const std::string target = Target(fileName);
    struct stat st {};
    std::optional<struct stat> old;
    if (::stat(target.c_str(), &st) == 0)
        old = st;
    else if (errno != ENOENT)
        return TWriteResult::Unchanged;
    if (old && !S_ISREG(old->st_mode))
        return TWriteResult::Unchanged; // a pipe or a device is no file to replace
    const mode_t mode = old ? (old->st_mode & 07777) : 0666;

    TBeside beside = WriteUnnamed(target, data, old, mode, step);
    if (beside == TBeside::Unavailable)
        beside = WriteNamed(target, data, old, mode, step);
    switch (beside) {
    case TBeside::Written:
        return TWriteResult::Written;
    case TBeside::InPlace:
        return old && inPlaceToo ? WriteInPlace(target, data, *old, step) : TWriteResult::Unchanged;
    case TBeside::Failed:
    case TBeside::Unavailable:
        break;
    }
    return TWriteResult::Unchanged;
}

} // namespace

TWriteResult WriteSafely(const std::string& fileName, std::string_view data, const std::function<void()>& afterStep)
{
    return Write(fileName, data, afterStep, true);
}

bool WriteBesideAndRename(const std::string& fileName, std::string_view data)
{
    return Write(fileName, data, {}, false) == TWriteResult::Written;
}

void RemoveLeftoverOfWrite(const std::string& fileName)
{
    const std::string leftover = LeftoverName(Target(fileName));
    struct stat st {};
    if (::lstat(leftover.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid())
        ::unlink(leftover.c_str());
}
