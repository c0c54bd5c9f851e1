#pragma once

#include "OpenTable.h"

#include <cstdint>
#include <limits>
#include <optional>

// The sizes of the files a search found, each with the one file of that size that is not read
// yet: a file whose size no other file shares can be neither flagged nor matched, so its middle
// byte is read only when a second file of its size is found, unless it was read when the file
// was found: then it is kept here until then. Ten bytes a size below 4 GiB, fourteen above.
class TSizeTable {
public:
    // What to do with a found file of a size.
    struct TAnswer {
        bool First = false; // it is the first of its size: remembered, not read
        // Else it is read; and when it is the second of its size, the first is read too,
        std::optional<std::uint32_t> ReadEarlier;
        // unless its byte was read when it was found: this one.
        std::optional<std::uint8_t> EarlierByte;
    };

    // A file found, with its middle byte when that was read as it was found.
    [[nodiscard]] TAnswer Found(std::int64_t size, std::uint32_t foundOrder, std::optional<std::uint8_t> byte)
    {
        const auto key = static_cast<std::uint64_t>(size) + 1;
        if (key < std::numeric_limits<std::uint32_t>::max())
            return Found(FNarrow, static_cast<std::uint32_t>(key), foundOrder, byte);
        return Found(FWide, key, foundOrder, byte);
    }

    void Clear()
    {
        FNarrow.Clear();
        FWide.Clear();
    }

private:
#pragma pack(push, 2)
    template <class TKey> struct TSlot {
        TKey Key = 0;                  // the size + 1
        std::uint32_t FirstUnread = 0; // found order + 1 of the only file of the size so far; 0: read
        std::uint8_t FirstByte = 0;    // that file's middle byte,
        bool FirstByteRead = false;    // when it was read as it was found
    };
#pragma pack(pop)

    template <class TTable>
    static TAnswer Found(TTable& table, typename TTable::TKey key, std::uint32_t foundOrder,
                         std::optional<std::uint8_t> byte)
    {
        bool made = false;
        auto& slot = table.Get(key, &made);
        if (made) {
            slot.FirstUnread = foundOrder + 1;
            slot.FirstByte = byte.value_or(0);
            slot.FirstByteRead = byte.has_value();
            return {true, std::nullopt, std::nullopt};
        }
        if (slot.FirstUnread == 0)
            return {};
        const std::uint32_t first = slot.FirstUnread - 1;
        slot.FirstUnread = 0;
        return {false, first, slot.FirstByteRead ? std::optional<std::uint8_t>(slot.FirstByte) : std::nullopt};
    }

    TOpenTable<TSlot<std::uint32_t>> FNarrow;
    TOpenTable<TSlot<std::uint64_t>> FWide; // sizes of 4 GiB and more
};
