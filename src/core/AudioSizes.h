#pragma once

#include "Blocks.h"
#include "FoundOrderIndex.h"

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
        FOrders.Add(foundOrder);
        if (size < Wide) {
            FSizes.push_back(static_cast<std::uint32_t>(size));
        } else {
            FSizes.push_back(Wide);
            FWide.emplace(foundOrder, size);
        }
    }

    [[nodiscard]] std::optional<std::int64_t> Find(std::uint32_t foundOrder) const
    {
        const std::optional<std::size_t> at = FOrders.PlaceOf(foundOrder);
        if (!at)
            return std::nullopt;
        const std::uint32_t size = FSizes[*at];
        return size < Wide ? size : FWide.at(foundOrder);
    }

    void Clear()
    {
        FSizes.clear();
        FOrders.Clear();
        FWide = {};
    }

private:
    static constexpr std::uint32_t Wide = std::numeric_limits<std::uint32_t>::max(); // kept in FWide

    TBlocks<std::uint32_t> FSizes; // in found order
    TFoundOrderIndex FOrders;      // where each found order's size lies in FSizes
    std::unordered_map<std::uint32_t, std::int64_t> FWide;
};
