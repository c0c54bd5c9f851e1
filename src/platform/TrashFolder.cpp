#include "TrashFolder.h"

#include "FileId.h"
#include "FileOps.h"
#include "UserFolders.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

TUserTrash TUserTrash::OfThisUser()
{
    const std::string data = UserFolder("XDG_DATA_HOME", ".local/share");
    return {data.empty() ? data : data + "/Trash", ::getuid()};
}

namespace {

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// The folder `name` of the folder `at`, made for this user alone when it is missing; only a
// folder this user owns, never a link: a Trash another user set up could hand the files over.
TFd OpenOwnFolder(int at, const std::string& name, uid_t uid)
{
    TFd folder(::openat(at, name.c_str(), kFolderFlags));
    if (!folder.Valid() && errno == ENOENT && ::mkdirat(at, name.c_str(), 0700) == 0)
        folder = TFd(::openat(at, name.c_str(), kFolderFlags));
    struct stat st {};
    if (!folder.Valid() || ::fstat(folder.Get(), &st) != 0 || st.st_uid != uid)
        return {};
    return folder;
}

// A Trash's own two folders, made where missing.
std::optional<TTrashFolder> OpenTrash(const TFd& trash, uid_t uid, std::string top)
{
    if (!trash.Valid())
        return std::nullopt;
    TTrashFolder folder{OpenOwnFolder(trash.Get(), "files", uid), OpenOwnFolder(trash.Get(), "info", uid),
                        std::move(top)};
    if (!folder.Files.Valid() || !folder.Info.Valid())
        return std::nullopt;
    return folder;
}

// The device of the folder `path`, or while it is missing, of the nearest folder above it: the
// device it would be made on.
std::optional<std::uint64_t> DeviceOf(std::string path)
{
    struct stat st {};
    while (::stat(path.c_str(), &st) != 0) {
        const std::size_t slash = path.find_last_of('/');
        if (errno != ENOENT || slash == std::string::npos || path == "/")
            return std::nullopt;
        path.resize(slash == 0 ? 1 : slash);
    }
    return static_cast<std::uint64_t>(st.st_dev);
}

// Opens the folder `path`; when it is missing, made first with the missing folders above it, for
// this user alone.
TFd MakeFolders(const std::string& path)
{
    if (TFd folder = OpenFolder(path); folder.Valid() || errno != ENOENT)
        return folder;
    for (std::size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1))
        ::mkdir(path.substr(0, slash).c_str(), 0700); // one that exists is fine; the open below says if any failed
    ::mkdir(path.c_str(), 0700);
    return OpenFolder(path);
}

// The top folder of the drive that holds the folder `path`: the highest folder above it on the
// same device.
std::string TopFolder(const std::string& path, std::uint64_t dev)
{
    std::string top = path;
    while (top != "/") {
        const std::string parent = top.substr(0, top.find_last_of('/', top.size() - 2) + 1);
        struct stat st {};
        if (::stat(parent.c_str(), &st) != 0 || static_cast<std::uint64_t>(st.st_dev) != dev)
            break;
        top = parent;
    }
    return top;
}

std::optional<TTrashFolder> TopTrash(const std::string& top, uid_t uid)
{
    const TFd topFolder = OpenFolder(top);
    if (!topFolder.Valid())
        return std::nullopt;
    const std::string own = std::to_string(uid);
    // A shared .Trash counts only as an administrator sets it up: a folder, not a link, that
    // keeps users from removing each other's folders (the sticky bit).
    const TFd shared(::openat(topFolder.Get(), ".Trash", kFolderFlags));
    struct stat st {};
    if (shared.Valid() && ::fstat(shared.Get(), &st) == 0 && (st.st_mode & S_ISVTX) != 0) {
        if (auto folder = OpenTrash(OpenOwnFolder(shared.Get(), own, uid), uid, top))
            return folder;
    }
    return OpenTrash(OpenOwnFolder(topFolder.Get(), ".Trash-" + own, uid), uid, top);
}

} // namespace

std::optional<TTrashFolder> TrashFor(const std::string& path, std::uint64_t dev, const TUserTrash& trash)
{
    if (trash.Home.empty() || DeviceOf(trash.Home) != dev)
        return TopTrash(TopFolder(path, dev), trash.Uid);
    const TFd home = MakeFolders(trash.Home);
    const std::optional<TFileId> id = home.Valid() ? IdOfOpen(home.Get()) : std::nullopt;
    if (!id || id->Dev != dev)
        return std::nullopt;
    return OpenTrash(home, trash.Uid, {});
}
