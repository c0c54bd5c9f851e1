#pragma once

#include "Fd.h"
#include "FileId.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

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

// Where a found file was and what the search saw of it.
struct TFoundFile {
    std::string_view Folder; // ends in "/"
    TFileId FolderId;
    std::string_view Name;
    TFileId Id;
    std::int64_t Size = 0;
    std::optional<std::int64_t> ModifiedNs; // unknown for a file the list does not keep
};

enum class TRemoveResult {
    Removed,
    FolderGone,  // the folder cannot be opened any more
    OtherFolder, // the folder's name leads to another folder now (renamed, or swapped for a link)
    FileGone,    // nothing of that name is left in the folder
    OtherFile,   // the name is another file now, a link, or the file was rewritten
    Refused,     // the system would not remove it (the folder's permissions, a read-only file system)
};

// Deletes the file the search found, and only that file: its folder must still be the folder
// the search saw, and the name in it still the file the search saw, neither reached through a
// link; it is then removed relative to that open folder. The file's own permission bits never
// stand in the way.
[[nodiscard]] TRemoveResult RemoveFoundFile(const TFoundFile& file);

// Opens the file the search found to read it, only while it is still that file (as above); an
// invalid descriptor when it is not, or cannot be read.
[[nodiscard]] TFd OpenFoundFile(const TFoundFile& file);

// Opens the folder the search saw under this name, only while it is still that folder (device
// and inode); an invalid descriptor when it is not.
[[nodiscard]] TFd OpenTheFolder(std::string_view path, const TFileId& id);

// Opens a folder by its full name, however long: a name longer than the system takes in one
// call is opened a piece at a time. Symbolic links are followed.
[[nodiscard]] TFd OpenFolder(std::string_view path);

// True when the name, symbolic links followed, is a folder.
[[nodiscard]] bool DirectoryExists(const std::string& path);
