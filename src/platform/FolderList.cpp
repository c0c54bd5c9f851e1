#include "FolderList.h"

#include "FileOps.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Takes no notice of hidden entries.
struct TIgnoreHidden {
    void operator()(const dirent64&) const {}
};

// Calls f with each visible entry of an open folder (hidden ones, "." and ".." among them, go to
// `hidden` instead), from the start of its listing (the descriptor's position moves), until f
// returns false; false, with errno set, when the folder cannot be read. A listing needs no
// allocation of its own: a folder is read a buffer at a time.
template <std::size_t BufferSize, class F, class H = TIgnoreHidden>
bool ForEachVisibleEntry(int folderFd, F f, H hidden = {})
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
            if (entry->d_name[0] == '.')
                hidden(*entry);
            else if (!f(*entry))
                return true;
        }
    }
}

bool MayBeAFile(unsigned char type)
{
    return type == DT_REG || type == DT_UNKNOWN;
}

} // namespace

std::optional<TFolderListing> ListFolder(int folderFd)
{
    TFolderListing listing;
    const bool listed = ForEachVisibleEntry<32 * 1024>(
        folderFd,
        [&](const dirent64& e) {
            listing.Visible.push_back({e.d_name, e.d_type});
            return true;
        },
        [&](const dirent64& e) {
            // A folder of that name is the user's own: Delete sets files alone aside.
            if (e.d_type != DT_DIR && std::string_view(e.d_name).starts_with(kSetAsidePrefix))
                listing.SetAside.emplace_back(e.d_name);
        });
    if (!listed)
        return std::nullopt;
    return listing;
}

std::optional<TFolderNames> TFolderNames::List(int folderFd)
{
    TFolderNames listing;
    const bool listed = ForEachVisibleEntry<32 * 1024>(folderFd, [&](const dirent64& e) {
        if (MayBeAFile(e.d_type)) {
            listing.FByIno.push_back({e.d_ino, static_cast<std::uint32_t>(listing.FNames.size())});
            listing.FNames.append(e.d_name).push_back('\0');
        }
        return true;
    });
    if (!listed)
        return std::nullopt;
    // Some file systems (FUSE ones among them) list other numbers than the inodes their files
    // have: asked once, such a listing gets the inodes of its names by asking each.
    struct stat st {};
    const auto inoOf = [&](const TEntry& entry) {
        const char* name = listing.FNames.c_str() + entry.NameAt;
        return ::fstatat(folderFd, name, &st, AT_SYMLINK_NOFOLLOW) == 0 ? static_cast<std::uint64_t>(st.st_ino)
                                                                        : entry.Ino;
    };
    if (!listing.FByIno.empty() && inoOf(listing.FByIno.front()) != listing.FByIno.front().Ino) {
        for (TEntry& entry : listing.FByIno)
            entry.Ino = inoOf(entry);
    }
    std::sort(listing.FByIno.begin(), listing.FByIno.end());
    listing.FByIno.shrink_to_fit();
    listing.FNames.shrink_to_fit();
    return listing;
}

std::vector<std::string> NamesOf(int folderFd, const TFolderNames& listing, const std::vector<TFileIdentity>& files)
{
    std::vector<std::string> names(files.size());
    struct stat st {};
    const auto isIt = [&](const TFileIdentity& file, const char* name) {
        return ::fstatat(folderFd, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && file.Matches(st);
    };
    std::vector<std::size_t> elsewhere; // files not found by inode that may be mounted over a name
    const std::uint64_t folderDev = ::fstat(folderFd, &st) == 0 ? static_cast<std::uint64_t>(st.st_dev) : 0;
    for (std::size_t i = 0; i < files.size(); ++i) {
        // Of several names of one file (hard links), the first in byte order.
        listing.ForEachWithIno(files[i].Id.Ino, [&](const char* name) {
            if ((names[i].empty() || std::strcmp(name, names[i].c_str()) < 0) && isIt(files[i], name))
                names[i] = name;
        });
        if (names[i].empty() && files[i].Id.Dev != folderDev)
            elsewhere.push_back(i);
    }
    if (elsewhere.empty())
        return names;
    listing.ForEach([&](std::uint64_t ino, const char* name) {
        if (::fstatat(folderFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0 || static_cast<std::uint64_t>(st.st_ino) == ino)
            return;
        for (const std::size_t i : elsewhere) {
            if (files[i].Matches(st) && (names[i].empty() || std::strcmp(name, names[i].c_str()) < 0))
                names[i] = name;
        }
    });
    return names;
}
