#include "FolderList.h"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Calls f with each entry of an open folder and its place, read from the place from (the
// descriptor's position moves), until f returns false; false, with errno set, when the folder
// cannot be read. A listing needs no allocation of its own: a folder is read a buffer at a time.
template <std::size_t BufferSize, class F>
bool ForEachEntry(int folderFd, std::int64_t from, F f)
{
    if (::lseek(folderFd, from, SEEK_SET) != from)
        return false;
    alignas(dirent64) char buffer[BufferSize];
    std::int64_t place = from;
    for (;;) {
        const ssize_t n = ::getdents64(folderFd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return n == 0;
        for (ssize_t at = 0; at < n;) {
            const auto* entry = reinterpret_cast<const dirent64*>(buffer + at);
            at += entry->d_reclen;
            if (!f(*entry, place))
                return true;
            place = entry->d_off; // where the listing goes on after it
        }
    }
}

// The same for the visible entries of the whole folder.
template <class F>
bool ForEachVisibleEntry(int folderFd, F f)
{
    return ForEachEntry<32 * 1024>(folderFd, 0, [&](const dirent64& entry, std::int64_t place) {
        return entry.d_name[0] == '.' || f(entry, place); // hidden, and "." and ".."
    });
}

} // namespace

std::optional<std::vector<TFolderEntry>> ListFolder(int folderFd)
{
    std::vector<TFolderEntry> entries;
    const bool listed = ForEachVisibleEntry(folderFd, [&](const dirent64& e, std::int64_t place) {
        entries.push_back({e.d_name, e.d_type, static_cast<std::uint64_t>(e.d_ino), place});
        return true;
    });
    if (!listed)
        return std::nullopt;
    return entries;
}

std::optional<std::string> NameAt(int folderFd, std::int64_t place)
{
    std::optional<std::string> name;
    // One entry is wanted: a buffer that holds the longest name is enough.
    ForEachEntry<1024>(folderFd, place, [&](const dirent64& e, std::int64_t) {
        if (e.d_name[0] != '.')
            name = e.d_name;
        return false;
    });
    return name;
}

std::vector<std::pair<std::uint64_t, std::string>> NamesByInode(int folderFd, const std::vector<std::uint64_t>& inos)
{
    std::vector<std::pair<std::uint64_t, std::string>> found;
    const auto wanted = [&](std::uint64_t ino) { return std::find(inos.begin(), inos.end(), ino) != inos.end(); };
    if (!ForEachVisibleEntry(folderFd, [&](const dirent64& e, std::int64_t) {
            if (wanted(e.d_ino))
                found.emplace_back(e.d_ino, e.d_name);
            return found.size() < inos.size();
        }))
        return found;
    if (found.size() >= inos.size())
        return found;
    // A file mounted over a name shows the inode it covers in its directory entry: ask the rest.
    std::vector<std::string> others;
    ForEachVisibleEntry(folderFd, [&](const dirent64& e, std::int64_t) {
        if (!wanted(e.d_ino))
            others.emplace_back(e.d_name);
        return true;
    });
    struct stat st {};
    for (const std::string& name : others) {
        if (found.size() >= inos.size())
            break;
        if (::fstatat(folderFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
            wanted(st.st_ino))
            found.emplace_back(st.st_ino, name);
    }
    return found;
}
