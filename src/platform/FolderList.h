#pragma once

#include "FileId.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// One entry of a folder as its listing gives it.
struct TFolderEntry {
    std::string Name;
    unsigned char Type = 0; // d_type; DT_UNKNOWN when the file system does not tell
};

// What a listing of a folder gives the walk.
struct TFolderListing {
    // The visible entries (names starting with "." are hidden, "." and ".." among them), in the
    // order the file system lists them.
    std::vector<TFolderEntry> Visible;
    // The hidden names of files a stopped Delete left there (kSetAsidePrefix), noticed on the way.
    std::vector<std::string> SetAside;
};

// Lists an open folder; nothing, with errno set, when it cannot be listed. The descriptor's
// position moves: open files relative to it, never read it at the same time.
[[nodiscard]] std::optional<TFolderListing> ListFolder(int folderFd);

// What one listing of a folder tells of the entries that may be files: each name, by the inode
// its entry shows. Kept to find files again by identity.
class TFolderNames {
public:
    // The listing of an open folder; nothing when it cannot be listed. The descriptor's position
    // moves, as above.
    [[nodiscard]] static std::optional<TFolderNames> List(int folderFd);
    // The names whose entries show this inode.
    template <class F> void ForEachWithIno(std::uint64_t ino, F f) const
    {
        auto at = std::lower_bound(FByIno.begin(), FByIno.end(), TEntry{ino, 0});
        for (; at != FByIno.end() && at->Ino == ino; ++at)
            f(FNames.c_str() + at->NameAt);
    }
    template <class F> void ForEach(F f) const
    {
        for (const TEntry& entry : FByIno)
            f(entry.Ino, FNames.c_str() + entry.NameAt);
    }
    // What it holds, in bytes.
    [[nodiscard]] std::size_t Size() const { return FNames.capacity() + FByIno.capacity() * sizeof(TEntry); }

private:
    struct TEntry {
        std::uint64_t Ino;
        std::uint32_t NameAt; // in FNames, each name ended by a NUL
        bool operator<(const TEntry& other) const { return Ino < other.Ino; }
    };
    std::vector<TEntry> FByIno; // by inode
    std::string FNames;
};

// The names in an open folder of files a search found there without keeping their names:
// names[i] is files[i]'s, empty when no name there is that file now (whole identity: device,
// inode, size and change stamp, asked without following links). A file mounted over a name is
// on another device than its folder, and the name's entry shows the inode it covers: such a
// file is found by asking the names that show no inode looked for.
[[nodiscard]] std::vector<std::string> NamesOf(int folderFd, const TFolderNames& listing,
                                               const std::vector<TFileIdentity>& files);
