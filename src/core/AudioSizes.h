#pragma once

#include "Blocks.h"

#include <bit>
#include <cstdint>
#include <limits>
#include <optional>
#include <unordered_map>
#include <vector>

// The sizes of the files known by their audio (TFileProbe::ByAudio) that a search found and did
// not list, while it runs: their look-alikes are of other sizes, so theirs does not tell a copy's
// match its own. Nearly every file of a music library is one, so each costs four bytes and a bit:
// which found orders are here is a bit each, and a size of 4 GiB or more is kept apart.
class TAudioSizes {
public:
    // Files come in increasing found order.
    void Add(std::uint32_t foundOrder, std::int64_t size)
    {
        const std::uint32_t word = foundOrder / 64;
        while (FPresent.size() <= word) {
            FRankAt.push_back(static_cast<std::uint32_t>(FSizes.size()));
            FPresent.push_back(0);
        }
        FPresent[word] |= std::uint64_t{1} << (foundOrder % 64);
        if (size < Wide) {
            FSizes.push_back(static_cast<std::uint32_t>(size));
        } else {
            FSizes.push_back(Wide);
            FWide.emplace(foundOrder, size);
        }
    }

    [[nodiscard]] std::optional<std::int64_t> Find(std::uint32_t foundOrder) const
    {
        const std::uint32_t word = foundOrder / 64;
        const std::uint64_t bit = std::uint64_t{1} << (foundOrder % 64);
        if (word >= FPresent.size() || (FPresent[word] & bit) == 0)
            return std::nullopt;
        const std::uint32_t size =
            FSizes[FRankAt[word] + static_cast<std::size_t>(std::popcount(FPresent[word] & (bit - 1)))];
        return size < Wide ? size : FWide.at(foundOrder);
    }

    void Clear()
    {
        FSizes.clear();
        FPresent = {};
        FRankAt = {};
        FWide = {};
    }

private:
    static constexpr std::uint32_t Wide = std::numeric_limits<std::uint32_t>::max(); // kept in FWide

    TBlocks<std::uint32_t> FSizes;       // in found order
    std::vector<std::uint64_t> FPresent; // a bit for each found order: is it here
    std::vector<std::uint32_t> FRankAt;  // how many files come before each word of FPresent
    std::unordered_map<std::uint32_t, std::int64_t> FWide;
};
