#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Names kept one after another in one string, each after two bytes of its length: a million
// names cost their bytes, not a million strings. A name is known by where it stands; the one at
// 0 is the empty name.
struct TPackedNames {
    std::string Bytes = std::string(2, '\0');

    // Keeps a name; where it stands.
    std::uint32_t Add(std::string_view name)
    {
        const auto at = static_cast<std::uint32_t>(Bytes.size());
        Bytes.push_back(static_cast<char>(name.size() & 0xFF));
        Bytes.push_back(static_cast<char>(name.size() >> 8));
        Bytes.append(name);
        return at;
    }

    [[nodiscard]] std::string_view At(std::uint32_t at) const
    {
        const auto length = static_cast<std::size_t>(static_cast<unsigned char>(Bytes[at]) |
                                                     static_cast<unsigned char>(Bytes[at + 1]) << 8);
        return {Bytes.data() + at + 2, length};
    }
};
