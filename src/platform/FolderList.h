#pragma once

#include "FileId.h"

#include <optional>
#include <string>
#include <vector>

// One entry of a folder as its listing gives it.
struct TFolderEntry {
    std::string Name;
    unsigned char Type = 0; // d_type; DT_UNKNOWN when the file system does not tell
};

// The visible entries of an open folder (names starting with "." are hidden, "." and ".."
// among them), in the order the file system lists them; nothing, with errno set, when the
// folder cannot be listed. The descriptor's position moves: open files relative to it, never
// read it at the same time.
[[nodiscard]] std::optional<std::vector<TFolderEntry>> ListFolder(int folderFd);

// The names in an open folder of the files a search found there without keeping their names,
// from one listing of the folder for all of them: names[i] is files[i]'s, empty when no name
// there is that file now (whole identity: device, inode, size and change stamp, asked without
// following links). Of several names of one file (hard links), the first in byte order. The
// descriptor's position moves, as above.
[[nodiscard]] std::vector<std::string> NamesOf(int folderFd, const std::vector<TFileIdentity>& files);
