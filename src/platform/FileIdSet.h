#pragma once

#include "FileId.h"
#include "OpenTable.h"

#include <cstdint>
#include <vector>

// The files a search has met, by identity: per device, a table of inode numbers, in four bytes
// an inode while the device's numbers fit (most file systems number their inodes so), in eight
// once one does not.
class TFileIdSet {
public:
    // True when the id was not in the set before; it is now.
    bool Insert(const TFileId& id);
    void Clear() { FDevices.clear(); }

private:
    // The inode number + 1, so that inode 0 is not taken for a free slot.
    struct TNarrow {
        std::uint32_t Key;
    };
    struct TWide {
        std::uint64_t Key;
    };
    struct TDevice {
        std::uint64_t Dev = 0;
        TOpenTable<TNarrow> Narrow;
        TOpenTable<TWide> Wide; // the numbers that do not fit four bytes
        bool HasLast = false;   // inode 2^64 - 1, which + 1 cannot tell from a free slot
    };

    std::vector<TDevice> FDevices; // a search rarely crosses more than a few
};
