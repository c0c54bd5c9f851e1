#include "MemoryReads.h"

#include <algorithm>

bool TMemoryReads::AskFirst()
{
    unsigned left = FAskFirst.load(std::memory_order_relaxed);
    while (left > 0 && !FAskFirst.compare_exchange_weak(left, left - 1, std::memory_order_relaxed)) {
    }
    return left > 0;
}

void TMemoryReads::Read(bool wasThere)
{
    if (wasThere) {
        FAskAfterMiss.store(MinAskAfterMiss, std::memory_order_relaxed);
        return;
    }
    const unsigned ask = FAskAfterMiss.load(std::memory_order_relaxed);
    FAskFirst.store(ask, std::memory_order_relaxed);
    FAskAfterMiss.store(std::min(ask * 2, MaxAskAfterMiss), std::memory_order_relaxed);
}

bool TMemoryReads::Answers(std::uint64_t device) const
{
    return std::ranges::none_of(FRefusing,
                                [&](const auto& slot) { return slot.load(std::memory_order_relaxed) == device + 1; });
}

void TMemoryReads::Refuses(std::uint64_t device)
{
    for (auto& slot : FRefusing) {
        std::uint64_t empty = 0;
        if (slot.compare_exchange_strong(empty, device + 1, std::memory_order_relaxed) || empty == device + 1)
            return;
    }
    // More such file systems than places: the last place changes hands; a file system that left
    // it costs one more unread byte when it is found out again.
    FRefusing.back().store(device + 1, std::memory_order_relaxed);
}
