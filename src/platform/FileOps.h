#pragma once

#include <cstdint>
#include <string>

enum class TProbeStatus {
    Read,        // the middle byte was read
    NothingRead, // opened, but empty or the read brought nothing back
    CannotOpen,  // held locked by another program, or not readable by this user
};

struct TMiddleByte {
    TProbeStatus Status = TProbeStatus::NothingRead;
    std::uint8_t Byte = 0;
};

// Opens the file read-only and exclusively (no other program may hold it locked), reads the one
// byte at offset length / 2 of its 64-bit length, and closes it again at once.
[[nodiscard]] TMiddleByte ProbeMiddleByte(const std::string& fullName);
// The same for a file of an open folder, at half the size its directory entry gave: the
// scanner's fast way, without a path to resolve or a size to ask for again.
[[nodiscard]] TMiddleByte ProbeMiddleByteAt(int folderFd, const char* name, std::int64_t size);

// Deletes one file. Its own permission bits never stand in the way here; the folder's
// permissions, a read-only or immutable file system, or the file being gone already do.
[[nodiscard]] bool RemoveFile(const std::string& fullName);

// True when the name, symbolic links followed, is a folder.
[[nodiscard]] bool DirectoryExists(const std::string& path);
