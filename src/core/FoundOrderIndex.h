#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

// Which found orders a record of files holds, a bit each, and where each one's record lies: the
// records are kept in found order, so a file's place is the number of files before it. For the
// tables that keep nearly every file of a large library in a few bytes each.
class TFoundOrderIndex {
public:
    // Found orders come in increasing order; the n-th added (from 0) is at place n.
    void Add(std::uint32_t foundOrder)
    {
        const std::uint32_t word = foundOrder / 64;
        while (FPresent.size() <= word) {
            FRankAt.push_back(FCount);
            FPresent.push_back(0);
        }
        FPresent[word] |= std::uint64_t{1} << (foundOrder % 64);
        ++FCount;
    }

    // Where the record of this found order lies; nothing when it is not held.
    [[nodiscard]] std::optional<std::size_t> PlaceOf(std::uint32_t foundOrder) const
    {
        const std::uint32_t word = foundOrder / 64;
        const std::uint64_t bit = std::uint64_t{1} << (foundOrder % 64);
        if (word >= FPresent.size() || (FPresent[word] & bit) == 0)
            return std::nullopt;
        return FRankAt[word] + static_cast<std::size_t>(std::popcount(FPresent[word] & (bit - 1)));
    }

    void Clear() { *this = {}; }

private:
    std::vector<std::uint64_t> FPresent; // a bit for each found order: is it here
    std::vector<std::uint32_t> FRankAt;  // how many files come before each word of FPresent
    std::uint32_t FCount = 0;
};
