#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <string>
#include <vector>

// One entry of a folder as its listing gives it.
struct TFolderEntry {
    std::string Name;
    unsigned char Type = 0; // d_type; DT_UNKNOWN when the file system does not tell
    std::uint64_t Ino = 0;  // as the listing says: for a name something is mounted over, the
                            // inode it covers
    std::int64_t Place = 0; // where in the folder's listing it stands: read from there, the
                            // listing starts with it for as long as the entry is there
};

// The visible entries of an open folder (names starting with "." are hidden, "." and ".."
// among them), in the order the file system lists them; nothing, with errno set, when the
// folder cannot be listed. The descriptor's position moves: open files relative to it, never
// read it at the same time.
[[nodiscard]] std::optional<std::vector<TFolderEntry>> ListFolder(int folderFd);

// The name of the entry at a place of an open folder's listing; nothing when the listing holds
// none there, or a hidden one. The descriptor's position moves.
[[nodiscard]] std::optional<std::string> NameAt(int folderFd, std::int64_t place);

// The names in an open folder of its regular files with these inode numbers (the files a search
// found there but did not keep the names of); an inode not found there is left out. The
// descriptor's position moves, as above.
[[nodiscard]] std::vector<std::pair<std::uint64_t, std::string>> NamesByInode(int folderFd,
                                                                            const std::vector<std::uint64_t>& inos);
