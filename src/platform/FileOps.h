#pragma once

#include "Fd.h"
#include "FileId.h"
#include "FileProbe.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Opens the file of an open folder read-only and exclusively (no other program may hold it
// locked), never through a link, as the search does with every file it finds; invalid when it
// cannot be opened: another program holds it locked, or this user may not read it.
[[nodiscard]] TFd OpenExclusive(int folderFd, const char* name);
// Opens a file by its full name that way and reads the byte at the middle of its length.
// Nothing when it cannot be opened.
[[nodiscard]] std::optional<TFileProbe> ProbeFile(const std::string& fullName);
// The byte at the middle of an open file of the given size.
[[nodiscard]] TFileProbe ReadMiddleByteOf(const TFd& file, std::int64_t size);
// The middle byte of the file of an open folder, read only while it is still the file seen;
// nothing read (Probed false) when it is not, or cannot be opened.
[[nodiscard]] TFileProbe ReadMiddleByteIfUnchanged(int folderFd, const std::string& name,
                                                   const TFileIdentity& identity);

// Where a found file was and what the search saw of it.
struct TFoundFile {
    std::string_view Folder; // ends in "/"
    TFileId FolderId;
    std::string_view Name;
    TFileIdentity Identity;
};

enum class TRemoveResult {
    Removed,
    FolderGone,  // the folder cannot be opened any more
    OtherFolder, // the folder's name leads to another folder now (renamed, or swapped for a link)
    FileGone,    // nothing of that name is left in the folder
    OtherFile,   // the name is another file now, a link, or the file was rewritten
    Refused,     // the system would not remove it (the folder's permissions, a read-only file system)
    NoTrash,     // to move it to the Trash: its drive has no Trash this user may use (it is never copied)
};

// The folder of the file the search found, open, and why the folder or the file in it is no
// longer the one the search saw (nothing when both still are). Neither is reached through a link.
struct TFoundFolder {
    TFd Fd;
    std::optional<TRemoveResult> NotFound;
};
[[nodiscard]] TFoundFolder OpenFoundFolder(const TFoundFile& file);

// Deletes the file the search found, and only that file: its folder must still be the folder
// the search saw, and the name in it still the file the search saw, neither reached through a
// link; it is then removed relative to that open folder. The file's own permission bits never
// stand in the way.
[[nodiscard]] TRemoveResult RemoveFoundFile(const TFoundFile& file);

// Why the found file is not, at this moment, the one the search saw; nothing when it is. Looks,
// reads nothing.
[[nodiscard]] std::optional<TRemoveResult> NotTheFoundFile(const TFoundFile& file);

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
