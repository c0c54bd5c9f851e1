#pragma once

#include "FileId.h"

#include <cstdint>
#include <vector>

// The files a search has met, by identity, in about ten bytes a file: per device, an
// open-addressing table of inode numbers.
class TFileIdSet {
public:
    // True when the id was not in the set before; it is now.
    bool Insert(const TFileId& id);
    void Clear() { FDevices.clear(); }

private:
    struct TDevice {
        std::uint64_t Dev = 0;
        std::vector<std::uint64_t> Slots; // 0: free; inode 0 is kept aside
        std::size_t Used = 0;
        bool HasZero = false;
    };
    static bool Insert(TDevice& device, std::uint64_t ino);
    static void Grow(TDevice& device);

    std::vector<TDevice> FDevices; // a search rarely crosses more than a few
};
