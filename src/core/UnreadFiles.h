#pragma once

#include "Blocks.h"
#include "UnlistedFiles.h"

#include <bit>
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
        const std::uint32_t word = file.FoundOrder / 64;
        while (FPresent.size() <= word) {
            FRankAt.push_back(static_cast<std::uint32_t>(FFiles.size()));
            FPresent.push_back(0);
        }
        FPresent[word] |= std::uint64_t{1} << (file.FoundOrder % 64);
        if (FFolders.empty() || FFolders.back().Folder != file.Folder)
            FFolders.push_back({file.FoundOrder, file.Folder});
        FFiles.push_back({file.Ino, file.Stamp});
    }

    [[nodiscard]] std::optional<TUnlistedFile> Find(std::uint32_t foundOrder) const
    {
        const std::uint32_t word = foundOrder / 64;
        const std::uint64_t bit = std::uint64_t{1} << (foundOrder % 64);
        if (word >= FPresent.size() || (FPresent[word] & bit) == 0)
            return std::nullopt;
        const std::size_t at = FRankAt[word] + static_cast<std::size_t>(std::popcount(FPresent[word] & (bit - 1)));
        // The run it was added in: the last that starts at or before it.
        std::size_t low = 0, high = FFolders.size();
        while (high - low > 1) {
            const std::size_t middle = (low + high) / 2;
            (FFolders[middle].FirstFound <= foundOrder ? low : high) = middle;
        }
        return TUnlistedFile{foundOrder, FFolders[low].Folder, FFiles[at].Ino, FFiles[at].Stamp};
    }

    void Clear()
    {
        FFiles.clear();
        FPresent = {};
        FRankAt = {};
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

    TBlocks<TFile> FFiles;               // in found order
    std::vector<std::uint64_t> FPresent; // a bit for each found order: is it here
    std::vector<std::uint32_t> FRankAt;  // how many files come before each word of FPresent
    std::vector<TFolderRun> FFolders;
};
