#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <sys/stat.h>

// A file or folder as the file system knows it, whatever the path it was reached by.
struct TFileId {
    std::uint64_t Dev = 0;
    std::uint64_t Ino = 0;
    bool operator==(const TFileId&) const = default;
};

struct TFileIdHash {
    std::size_t operator()(const TFileId& id) const noexcept
    {
        return std::hash<std::uint64_t>{}(id.Ino * 0x9E3779B97F4A7C15ULL ^ id.Dev);
    }
};

[[nodiscard]] inline TFileId IdOf(const struct stat& st)
{
    return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

// The identity of an open file or folder; nothing when it cannot be asked.
[[nodiscard]] inline std::optional<TFileId> IdOfOpen(int fd)
{
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return std::nullopt;
    return IdOf(st);
}

// The modification time to the nanosecond: a file rewritten since it was seen has another.
[[nodiscard]] inline std::int64_t ModifiedNsOf(const struct stat& st)
{
    return static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
}
