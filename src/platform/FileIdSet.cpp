#include "FileIdSet.h"

#include <utility>

namespace {

// Slots grow by half when this full: a table that never doubles keeps the memory close to
// what the files need, and linear probing stays short at this load.
constexpr std::size_t MaxLoadPercent = 85;
constexpr std::size_t FirstSize = 1024;

std::uint64_t Mix(std::uint64_t x)
{
    x ^= x >> 30;
    x *= 0xBF58476D1CE4E5B9ULL;
    x ^= x >> 27;
    x *= 0x94D049BB133111EBULL;
    return x ^ (x >> 31);
}

__extension__ using TWide = unsigned __int128;

// The slot a hash starts at, for a table of any size.
std::size_t Home(std::uint64_t hash, std::size_t size)
{
    return static_cast<std::size_t>((static_cast<TWide>(hash) * size) >> 64);
}

// The slot holding ino, or the free slot where it would go.
std::size_t Find(const std::vector<std::uint64_t>& slots, std::uint64_t ino)
{
    std::size_t i = Home(Mix(ino), slots.size());
    while (slots[i] != 0 && slots[i] != ino) {
        if (++i == slots.size())
            i = 0;
    }
    return i;
}

} // namespace

bool TFileIdSet::Insert(const TFileId& id)
{
    for (TDevice& device : FDevices) {
        if (device.Dev == id.Dev)
            return Insert(device, id.Ino);
    }
    FDevices.emplace_back().Dev = id.Dev;
    return Insert(FDevices.back(), id.Ino);
}

bool TFileIdSet::Insert(TDevice& device, std::uint64_t ino)
{
    if (ino == 0)
        return !std::exchange(device.HasZero, true);
    if ((device.Used + 1) * 100 > device.Slots.size() * MaxLoadPercent)
        Grow(device);
    std::uint64_t& slot = device.Slots[Find(device.Slots, ino)];
    if (slot == ino)
        return false;
    slot = ino;
    ++device.Used;
    return true;
}

void TFileIdSet::Grow(TDevice& device)
{
    std::vector<std::uint64_t> old = std::move(device.Slots);
    device.Slots.assign(old.empty() ? FirstSize : old.size() + old.size() / 2, 0);
    for (const std::uint64_t ino : old) {
        if (ino != 0)
            device.Slots[Find(device.Slots, ino)] = ino;
    }
}
