#pragma once

#include "EarlierFiles.h"
#include "SizeTable.h"

// The sizes a scan met, and no file found earlier known: where a test looks at the walk alone,
// which then never reads a first file of a size again.
class TSizesOnly : public TEarlierFiles {
public:
    [[nodiscard]] TSizeTable::TAnswer SizeFound(std::int64_t size, std::uint32_t foundOrder,
                                                std::optional<std::uint8_t> byte) override
    {
        return FSizes.Found(size, foundOrder, byte);
    }
    [[nodiscard]] std::optional<TEarlierFile> WhereIs(std::uint32_t) const override { return std::nullopt; }
    void EarlierRead(std::uint32_t, const TFileProbe&) override {}

private:
    TSizeTable FSizes;
};
