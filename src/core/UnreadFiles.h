#pragma once

#include "Blocks.h"
#include "FoundOrderIndex.h"
#include "UnlistedFiles.h"

#include <cstdint>
#include <optional>
#include <vector>

// The first files of their sizes that a search found, did not list and has not read: nearly
// every file of a large library, so each costs its inode and change stamp (16 bytes) and little
// more. They come in found order, so which found orders are here is a bit each, and their folders
// runs of found orders.
class TUnreadFiles {
public:
    // Files come in increasing found order.
    void Add(const TUnlistedFile& file)
    {
        FOrders.Add(file.FoundOrder);
        if (FFolders.empty() || FFolders.back().Folder != file.Folder)
            FFolders.push_back({file.FoundOrder, file.Folder});
        FFiles.push_back({file.Ino, file.Stamp});
    }

    [[nodiscard]] std::optional<TUnlistedFile> Find(std::uint32_t foundOrder) const
    {
        const std::optional<std::size_t> at = FOrders.PlaceOf(foundOrder);
        if (!at)
            return std::nullopt;
        // The run it was added in: the last that starts at or before it.
        std::size_t low = 0, high = FFolders.size();
        while (high - low > 1) {
            const std::size_t middle = (low + high) / 2;
            (FFolders[middle].FirstFound <= foundOrder ? low : high) = middle;
        }
        return TUnlistedFile{foundOrder, FFolders[low].Folder, FFiles[*at].Ino, FFiles[*at].Stamp};
    }

    void Clear()
    {
        FFiles.clear();
        FOrders.Clear();
        FFolders = {};
    }

private:
    struct TFile {
        std::uint64_t Ino;
        std::uint64_t Stamp;
    };
    struct TFolderRun {
        std::uint32_t FirstFound; // the found order of its first file here
        std::uint32_t Folder;     // the list's folder record
    };

    TBlocks<TFile> FFiles;    // in found order
    TFoundOrderIndex FOrders; // where each found order's file lies in FFiles
    std::vector<TFolderRun> FFolders;
};
