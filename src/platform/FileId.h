#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <sys/stat.h>

// The inode kept of a file or folder whose file system's inode numbers move: FUSE file systems
// (fusefat, exfat-fuse, sshfs) hand out node ids, and give a file another one once the kernel
// has forgotten it. Such a file is known by its device, its name, its size and its change stamp.
inline constexpr std::uint64_t kInodeMoves = 0;

// A file or folder as the file system knows it, whatever the path it was reached by.
struct TFileId {
    std::uint64_t Dev = 0;
    std::uint64_t Ino = 0;
    bool operator==(const TFileId&) const = default;

    // True when now, asked of a file or folder, may be this one: the same device and inode, or
    // the same device where the inode moves.
    [[nodiscard]] bool Is(const TFileId& now) const { return Dev == now.Dev && (Ino == kInodeMoves || Ino == now.Ino); }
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

// When a file last changed, as one number: its modification and status-change times, to the
// nanosecond, mixed. A tagger that "keeps the file's date" puts the modification time back, but
// nothing but the system sets the status-change time, so every rewrite shows. Never 0.
[[nodiscard]] inline std::uint64_t ChangeStampOf(const struct stat& st)
{
    const auto ns = [](const struct timespec& t) {
        return static_cast<std::uint64_t>(t.tv_sec) * 1'000'000'000ULL + static_cast<std::uint64_t>(t.tv_nsec);
    };
    std::uint64_t x = ns(st.st_mtim) * 0x9E3779B97F4A7C15ULL ^ ns(st.st_ctim);
    x ^= x >> 31;
    x *= 0xBF58476D1CE4E5B9ULL;
    x ^= x >> 29;
    return x != 0 ? x : 1;
}

// A file as a search saw it: which file it was, how long, and when it had last changed. A file
// is still the one seen only while all of it holds.
struct TFileIdentity {
    TFileId Id;
    std::int64_t Size = 0;
    std::uint64_t Stamp = 0; // ChangeStampOf

    // True when st is this file, unchanged: a regular file with the same id (TFileId::Is), size
    // and stamp.
    [[nodiscard]] bool Matches(const struct stat& st) const
    {
        return S_ISREG(st.st_mode) && Id.Is(IdOf(st)) && st.st_size == Size && ChangeStampOf(st) == Stamp;
    }
    bool operator==(const TFileIdentity&) const = default;
};

[[nodiscard]] inline TFileIdentity IdentityOf(const struct stat& st)
{
    return {IdOf(st), static_cast<std::int64_t>(st.st_size), ChangeStampOf(st)};
}
