#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

// A hash table of slots keyed by a non-zero Key (0 marks a free slot), for the millions of small
// records a search keeps: open addressing with linear probing, up to 85% full. It is split into
// shards by the key's hash, each growing by half on its own, so that the table stays close to
// what its records need and growing never holds two copies of all of it at once.
template <class TSlot> class TOpenTable {
public:
    using TKey = decltype(TSlot::Key);

    // The slot of the key, made (with only its Key set) when there was none; made says which.
    TSlot& Get(TKey key, bool* made = nullptr)
    {
        TShard& shard = FShards[Hash(key) >> 56];
        if ((shard.Used + 1) * 100 > shard.Slots.size() * MaxLoadPercent)
            Grow(shard);
        TSlot& slot = shard.Slots[Find(shard, key)];
        if (made)
            *made = slot.Key == 0;
        if (slot.Key == 0) {
            slot.Key = key;
            ++shard.Used;
        }
        return slot;
    }

    // The slot of the key, or nothing.
    [[nodiscard]] const TSlot* Lookup(TKey key) const
    {
        const TShard& shard = FShards[Hash(key) >> 56];
        if (shard.Slots.empty())
            return nullptr;
        const TSlot& slot = shard.Slots[Find(shard, key)];
        return slot.Key == key ? &slot : nullptr;
    }

    template <class F> void ForEach(F f)
    {
        for (TShard& shard : FShards) {
            for (TSlot& slot : shard.Slots) {
                if (slot.Key != 0)
                    f(slot);
            }
        }
    }

    void Clear() { FShards = {}; }

private:
    static constexpr std::size_t MaxLoadPercent = 85;
    static constexpr std::size_t FirstSize = 16;

    struct TShard {
        std::vector<TSlot> Slots;
        std::size_t Used = 0;
    };

    static std::uint64_t Hash(std::uint64_t x)
    {
        x ^= x >> 30;
        x *= 0xBF58476D1CE4E5B9ULL;
        x ^= x >> 27;
        x *= 0x94D049BB133111EBULL;
        return x ^ (x >> 31);
    }

    // The slot holding the key, or the free one where it would go. The hash's top byte chose the
    // shard; the rest chooses where in it the search starts, for a shard of any size.
    static std::size_t Find(const TShard& shard, TKey key)
    {
        __extension__ using TWide = unsigned __int128;
        const std::size_t size = shard.Slots.size();
        std::size_t i = static_cast<std::size_t>((static_cast<TWide>(Hash(key) << 8) * size) >> 64);
        while (shard.Slots[i].Key != 0 && shard.Slots[i].Key != key) {
            if (++i == size)
                i = 0;
        }
        return i;
    }

    static void Grow(TShard& shard)
    {
        std::vector<TSlot> old = std::move(shard.Slots);
        shard.Slots.assign(old.empty() ? FirstSize : old.size() + old.size() / 2, TSlot{});
        for (const TSlot& slot : old) {
            if (slot.Key != 0)
                shard.Slots[Find(shard, slot.Key)] = slot;
        }
    }

    std::array<TShard, 256> FShards;
};
