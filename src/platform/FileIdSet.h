#pragma once

#include "FileId.h"
#include "OpenTable.h"

#include <cstdint>
#include <vector>

// The files a search has met, by identity, in about ten bytes a file: per device, a table of
// inode numbers.
class TFileIdSet {
public:
    // True when the id was not in the set before; it is now.
    bool Insert(const TFileId& id);
    void Clear() { FDevices.clear(); }

private:
    struct TInode {
        std::uint64_t Key; // the inode number + 1, so that inode 0 is not taken for a free slot
    };
    struct TDevice {
        std::uint64_t Dev = 0;
        TOpenTable<TInode> Inodes;
        bool HasLast = false; // inode 2^64 - 1, which + 1 cannot tell from a free slot
    };

    std::vector<TDevice> FDevices; // a search rarely crosses more than a few
};
