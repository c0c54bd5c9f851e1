#include "LookAlikes.h"

namespace {

std::uint64_t SlotKey(const TFileProbe& probe)
{
    return LookAlikeKey(probe) + 1; // 0 marks a free slot
}

} // namespace

bool LookAlike(const TFileProbe& a, const TFileProbe& b)
{
    return a.Probed && b.Probed && LookAlikeKey(a) == LookAlikeKey(b);
}

std::uint64_t LookAlikeKey(const TFileProbe& probe)
{
    // Sizes stay far below 2^55, so size and byte fit one word whose top bit is clear; a key of
    // audio has it set, so that a file known by its size never looks like one known by its audio.
    if (!probe.ByAudio())
        return static_cast<std::uint64_t>(probe.Size) << 8 | probe.MiddleByte;
    constexpr std::uint64_t AudioKey = std::uint64_t{1} << 63;
    const std::uint64_t streamInfo = probe.Audio & ~TFileProbe::AudioMark;
    return AudioKey | streamInfo << 40 | std::uint64_t{probe.AudioLength} << 8 | probe.MiddleByte;
}

void TLookAlikeIndex::Add(const TFileProbe& probe)
{
    ++FSlots.Get(SlotKey(probe)).Count;
}

void TLookAlikeIndex::AddUnlisted(const TFileProbe& probe, std::uint32_t foundOrder)
{
    TSlot& slot = FSlots.Get(SlotKey(probe));
    ++slot.Count;
    slot.Unlisted = foundOrder + 1;
}

void TLookAlikeIndex::Unlist(const TFileProbe& probe, std::uint32_t foundOrder)
{
    FSlots.Get(SlotKey(probe)).Unlisted = foundOrder + 1;
}

void TLookAlikeIndex::Relist(const TFileProbe& probe)
{
    FSlots.Get(SlotKey(probe)).Unlisted = 0;
}

void TLookAlikeIndex::Remove(const TFileProbe& probe)
{
    // The key stays behind with no count: later keys that passed it are still found.
    if (FSlots.Lookup(SlotKey(probe)))
        --FSlots.Get(SlotKey(probe)).Count;
}

void TLookAlikeIndex::Clear()
{
    FSlots.Clear();
}

bool TLookAlikeIndex::HasEarlierLookAlike(const TFileProbe& probe) const
{
    // Only probed files are indexed, so a count is a probed look-alike.
    return probe.Probed && Count(probe) > 0;
}

std::uint32_t TLookAlikeIndex::Count(const TFileProbe& probe) const
{
    const TSlot* slot = FSlots.Lookup(SlotKey(probe));
    return slot ? slot->Count : 0;
}

std::optional<std::uint32_t> TLookAlikeIndex::UnlistedFirst(const TFileProbe& probe) const
{
    const TSlot* slot = FSlots.Lookup(SlotKey(probe));
    if (!slot || slot->Unlisted == 0)
        return std::nullopt;
    return slot->Unlisted - 1;
}

TLookAlikeIndex TLookAlikeIndex::Unlisted() const
{
    TLookAlikeIndex unlisted = *this;
    unlisted.FSlots.ForEach([](TSlot& slot) { slot.Count = slot.Unlisted != 0 ? 1 : 0; });
    return unlisted;
}
