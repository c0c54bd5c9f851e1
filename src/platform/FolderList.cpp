#include "FolderList.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <utility>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Calls f with each visible entry of an open folder (hidden ones, "." and ".." among them, are
// left out), from the start of its listing (the descriptor's position moves), until f returns
// false; false, with errno set, when the folder cannot be read. A listing needs no allocation of
// its own: a folder is read a buffer at a time.
template <std::size_t BufferSize, class F>
bool ForEachVisibleEntry(int folderFd, F f)
{
    if (::lseek(folderFd, 0, SEEK_SET) != 0)
        return false;
    alignas(dirent64) char buffer[BufferSize];
    for (;;) {
        const ssize_t n = ::getdents64(folderFd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return n == 0;
        for (ssize_t at = 0; at < n;) {
            const auto* entry = reinterpret_cast<const dirent64*>(buffer + at);
            at += entry->d_reclen;
            if (entry->d_name[0] != '.' && !f(*entry))
                return true;
        }
    }
}

bool MayBeAFile(unsigned char type)
{
    return type == DT_REG || type == DT_UNKNOWN;
}

} // namespace

std::optional<std::vector<TFolderEntry>> ListFolder(int folderFd)
{
    std::vector<TFolderEntry> entries;
    const bool listed = ForEachVisibleEntry<32 * 1024>(folderFd, [&](const dirent64& e) {
        entries.push_back({e.d_name, e.d_type});
        return true;
    });
    if (!listed)
        return std::nullopt;
    return entries;
}

std::vector<std::string> NamesOf(int folderFd, const std::vector<TFileIdentity>& files)
{
    std::vector<std::string> names(files.size());
    struct stat st {};
    if (files.empty() || ::fstat(folderFd, &st) != 0)
        return names;
    const std::uint64_t folderDev = static_cast<std::uint64_t>(st.st_dev);
    // The files by inode, so that each entry is looked up rather than compared with every file.
    using TInoOf = std::pair<std::uint64_t, std::size_t>; // inode, index in files
    std::vector<TInoOf> byIno;
    for (std::size_t i = 0; i < files.size(); ++i)
        byIno.emplace_back(files[i].Id.Ino, i);
    std::sort(byIno.begin(), byIno.end());
    const auto withIno = [&](std::uint64_t ino) {
        return std::equal_range(byIno.begin(), byIno.end(), TInoOf{ino, 0},
                                [](const TInoOf& a, const TInoOf& b) { return a.first < b.first; });
    };
    const auto isIt = [&](std::size_t i, const std::string& name) {
        return ::fstatat(folderFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && files[i].Matches(st);
    };

    // A file mounted over a name is on another device than its folder, and the name's entry
    // shows the inode it covers: when one is looked for, the names that show no inode looked for
    // are asked about too.
    const bool mounted = std::any_of(files.begin(), files.end(), [&](const TFileIdentity& f) { return f.Id.Dev != folderDev; });
    std::vector<std::string> others;
    std::size_t left = files.size();
    // Read a little at a time: the listing stops once every file is found, halfway on average.
    ForEachVisibleEntry<4 * 1024>(folderFd, [&](const dirent64& e) {
        const auto [first, last] = withIno(e.d_ino);
        for (auto i = first; i != last; ++i) {
            if (names[i->second].empty()) {
                names[i->second] = e.d_name;
                --left;
            }
        }
        if (first == last && mounted && MayBeAFile(e.d_type))
            others.emplace_back(e.d_name);
        return left > 0 || mounted;
    });
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (!names[i].empty() && !isIt(i, names[i]))
            names[i].clear();
    }
    for (const std::string& name : others) {
        if (::fstatat(folderFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        const auto [first, last] = withIno(static_cast<std::uint64_t>(st.st_ino));
        for (auto i = first; i != last; ++i) {
            if (files[i->second].Matches(st) && (names[i->second].empty() || name < names[i->second]))
                names[i->second] = name;
        }
    }
    return names;
}
