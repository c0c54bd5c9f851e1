#pragma once

#include <cstdint>
#include <functional>

// A file or folder as the file system knows it, whatever the path it was reached by.
struct TFileId {
    std::uint64_t Dev;
    std::uint64_t Ino;
    bool operator==(const TFileId&) const = default;
};

struct TFileIdHash {
    std::size_t operator()(const TFileId& id) const noexcept
    {
        return std::hash<std::uint64_t>{}(id.Ino * 0x9E3779B97F4A7C15ULL ^ id.Dev);
    }
};
