#pragma once

#include "Blocks.h"

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <ranges>
#include <vector>

// Records of files a search found, kept by found order and looked up by it.
template <class TRecord> class TByFoundOrder {
public:
    // Records come in found order; after adding any out of it, PutInOrder before the next Find.
    void Add(const TRecord& record)
    {
        FInOrder = FInOrder && (FRecords.empty() || FRecords.back().FoundOrder < record.FoundOrder);
        FRecords.push_back(record);
    }

    void PutInOrder()
    {
        if (FInOrder)
            return;
        std::vector<TRecord> records;
        records.reserve(FRecords.size());
        for (std::size_t i = 0; i < FRecords.size(); ++i)
            records.push_back(FRecords[i]);
        std::sort(records.begin(), records.end(),
                  [](const TRecord& a, const TRecord& b) { return a.FoundOrder < b.FoundOrder; });
        FRecords.clear();
        for (const TRecord& record : records)
            FRecords.push_back(record);
        FInOrder = true;
    }

    [[nodiscard]] const TRecord* Find(std::uint32_t foundOrder) const
    {
        assert(FInOrder);
        const auto records = std::views::iota(std::size_t{0}, FRecords.size());
        const auto at =
            std::ranges::lower_bound(records, foundOrder, {}, [this](std::size_t i) { return FRecords[i].FoundOrder; });
        return at != records.end() && FRecords[*at].FoundOrder == foundOrder ? &FRecords[*at] : nullptr;
    }

    // Keeps only the records for which keep is true.
    template <class Keep> void KeepOnly(Keep keep)
    {
        FRecords.erase_if([&](const TRecord& record) { return !keep(record); });
    }

    void Clear()
    {
        FRecords.clear();
        FInOrder = true;
    }

private:
    TBlocks<TRecord> FRecords;
    bool FInOrder = true;
};

#pragma pack(push, 4)
// A file the search found but does not list, because only copies are listed. Its name is not
// kept (a million names would cost their bytes): it is found again in its folder by its identity,
// the device of the list's folder record, its inode, its size and its change stamp, and taken
// only while all of them are still its own. Kept for a file whose middle byte was read, since a
// copy's match may be it, and, while the search runs, for the first file of a size not read yet,
// since a later file of its size has it read (those in fewer bytes: TUnreadFiles). Where inode
// numbers move (TFolder::InodesMove) the name is the only way back to the file: it is kept there,
// in its folder's names, and where it stands is kept in place of the inode.
struct TUnlistedFile {
    std::uint32_t FoundOrder = 0;
    std::uint32_t Folder = 0; // the list's folder record, whose device the file is on
    std::uint64_t Ino = 0;    // or where its name stands, as above
    std::uint64_t Stamp = 0;  // ChangeStampOf, as the search saw it
};

// The size of a file not listed that is known by its audio (TFileProbe::ByAudio), kept after the
// search (while it runs: TAudioSizes).
struct TUnlistedSize {
    std::uint32_t FoundOrder = 0;
    std::int64_t Size = 0;
};
#pragma pack(pop)

using TUnlistedFiles = TByFoundOrder<TUnlistedFile>;
using TUnlistedSizes = TByFoundOrder<TUnlistedSize>;
