#pragma once

#include "AudioRange.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

// A music file's bytes, read a window at a time: walking a file's frames reads every few hundred
// bytes, which would otherwise cost a call each.
class TAudioReader {
public:
    TAudioReader(const TReadAt& read, std::int64_t size) : FRead(read), FSize(size) {}

    [[nodiscard]] std::int64_t Size() const { return FSize; }

    // The n bytes at an offset, valid until the next read; nothing when they do not all lie in
    // the file or cannot be read.
    [[nodiscard]] const unsigned char* At(std::int64_t offset, std::size_t n) const;

    template <std::size_t N> [[nodiscard]] std::optional<std::array<unsigned char, N>> Bytes(std::int64_t at) const
    {
        const unsigned char* bytes = At(at, N);
        if (!bytes)
            return std::nullopt;
        std::array<unsigned char, N> copy{};
        std::memcpy(copy.data(), bytes, N);
        return copy;
    }

    // Every byte from one offset to another is zero (and lies in the file).
    [[nodiscard]] bool Zeros(std::int64_t from, std::int64_t to) const;

    template <std::size_t N> [[nodiscard]] bool Holds(std::int64_t at, const char (&text)[N]) const
    {
        const unsigned char* bytes = At(at, N - 1);
        return bytes && std::memcmp(bytes, text, N - 1) == 0;
    }

private:
    const TReadAt& FRead;
    const std::int64_t FSize;
    // The bytes last read, from FWindowAt on: a cache, so reading stays a const look.
    mutable std::vector<unsigned char> FWindow;
    mutable std::int64_t FWindowAt = 0;
};

[[nodiscard]] inline std::uint32_t BigEndian32(const unsigned char* b)
{
    return static_cast<std::uint32_t>(b[0]) << 24 | static_cast<std::uint32_t>(b[1]) << 16 |
           static_cast<std::uint32_t>(b[2]) << 8 | b[3];
}

[[nodiscard]] inline std::uint32_t LittleEndian32(const unsigned char* b)
{
    return static_cast<std::uint32_t>(b[3]) << 24 | static_cast<std::uint32_t>(b[2]) << 16 |
           static_cast<std::uint32_t>(b[1]) << 8 | b[0];
}
