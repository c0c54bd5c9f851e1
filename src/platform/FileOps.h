#pragma once

#include "Fd.h"
#include "FileId.h"
#include "FileProbe.h"

#include <cstdint>
#include <fcntl.h>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Opens the file of an open folder read-only and exclusively (no other program may hold it
// locked), never through a link, as the search does with every file it finds; invalid when it
// cannot be opened: another program holds it locked, or this user may not read it.
[[nodiscard]] TFd OpenExclusive(int folderFd, const char* name);
// Its two steps, for those that open files some other way: the flags it opens with (and
// O_NOATIME, which only the file's owner may ask for), and the lock it takes once a file is open.
inline constexpr int kExclusiveOpenFlags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
[[nodiscard]] bool LockExclusive(int fd);
// Opens a file by its full name that way and reads the byte at the middle of its length.
// Nothing when it cannot be opened.
[[nodiscard]] std::optional<TFileProbe> ProbeFile(const std::string& fullName);
// The byte at the middle of an open file of the given size.
[[nodiscard]] TFileProbe ReadMiddleByteOf(const TFd& file, std::int64_t size);
// The byte at the middle of an open file of the given size when that part of it is already in
// memory (the page cache), read without waiting for the disk; nothing read (Probed false) when
// it is not, or the system cannot tell.
[[nodiscard]] TFileProbe ReadMiddleByteIfCached(const TFd& file, std::int64_t size);
// Whether the page of an open file holding this offset is in memory; false also where the system
// cannot tell: an older kernel, a sandbox that forbids asking, or a file the user neither owns nor
// may write, which the kernel does not answer for.
[[nodiscard]] bool InPageCache(int fd, std::int64_t offset);
// True when the inode numbers of the files of an open folder may move (a FUSE file system: its
// numbers are node ids, unless it passes real ones on, which cannot be told from here).
[[nodiscard]] bool InodesMove(int folderFd);
// True when the files of an open folder keep their pages with other files below them (overlayfs),
// where asking a file what of it is in memory tells nothing.
[[nodiscard]] bool PagesKeptBelow(int folderFd);
// The middle byte of the file of an open folder, read only while it is still the file seen;
// nothing read (Probed false), and why, when it is not, or cannot be opened or read.
[[nodiscard]] TReadAgain ReadMiddleByteIfUnchanged(int folderFd, const std::string& name,
                                                   const TFileIdentity& identity);
// How long a file opened to read its byte again stays open: briefly (OpenBriefly: when no
// descriptor is free it may take one kept aside), or while others are read with it (only with a
// descriptor free now: one kept aside would be held, and the brief opens of other threads would
// wait for it).
enum class TKeptOpen : std::uint8_t { Briefly, WithOthers };
// Its two steps, for those that read some other way. The file opened for reading its middle
// byte (and no more) only while it is still the file seen; invalid, and why in `why`, when not.
[[nodiscard]] TFd OpenIfUnchanged(int folderFd, const std::string& name, const TFileIdentity& identity, TReadAgain& why,
                                  TKeptOpen kept = TKeptOpen::Briefly);
// What reading the middle byte of such a file of this size gave: result is what the read
// returned (1 the byte was read, 0 nothing is there any more), or -errno.
[[nodiscard]] TReadAgain ReadAgainOf(std::int64_t size, long result, std::uint8_t byte);
// Why a file was not read again, in plain words.
[[nodiscard]] std::string WhyNotReadAgain(const TReadAgain& read);

// Where a found file was and what the search saw of it.
struct TFoundFile {
    std::string_view Folder; // ends in "/"
    TFileId FolderId;
    std::string_view Name;
    TFileIdentity Identity;
};

// The same, holding the names it points into.
struct TFoundFileNames {
    std::string Folder; // ends in "/"
    TFileId FolderId;
    std::string Name;
    TFileIdentity Identity;
    [[nodiscard]] TFoundFile Found() const { return {Folder, FolderId, Name, Identity}; }
};

enum class TRemoveResult {
    Removed,
    FolderGone,  // the folder cannot be opened any more
    OtherFolder, // the folder's name leads to another folder now (renamed, or swapped for a link)
    FileGone,    // nothing of that name is left in the folder
    OtherFile,   // the name is another file now, a link, or the file was rewritten
    Refused,     // the system would not remove it (the folder's permissions, a read-only file system)
    NoTrash,     // to move it to the Trash: its drive has no Trash this user may use (it is never copied)
    SameFile,    // it and its match are one file seen through two folders (a mirror): it stays
};

// What became of a found file that was to go.
struct TRemoveOutcome {
    TRemoveOutcome(TRemoveResult result, std::string leftAs = {}, int leftBecause = 0)
        : Result(result), LeftAs(std::move(leftAs)), LeftBecause(leftBecause)
    {
    }

    TRemoveResult Result;
    // The full name the file that arrived under the hidden name (or in the Trash) was left under,
    // when it was not to go (another file that took the found file's place at the last moment, or
    // the file changed) and could not be put back; empty when none was.
    std::string LeftAs;
    // Why it could not be put back: the system's error (EEXIST: another file took its name).
    int LeftBecause = 0;
    // Refused: the system's error, when it gave one.
    int Error = 0;
    // OtherFile: another file stands under its name (or stood, when it was caught at the last
    // moment), rather than the file itself changed.
    bool Replaced = false;
    // The file's full name in the Trash, once it was moved there.
    std::string TrashedAs;
};

// The steps of a removal after which a test may change the tree.
enum class TRemoveStep {
    Checked, // the file was checked, under its own name, to be the one found
    Moved,   // what stood under that name was moved away: aside in its folder, or to the Trash
};
using TRemoveHook = std::function<void(TRemoveStep)>;

// The folder of the file the search found, open, and why it is no longer the folder the search
// saw (nothing when it still is); never reached through a link.
struct TFoundFolder {
    TFd Fd;
    std::optional<TRemoveResult> NotFound;
};
[[nodiscard]] TFoundFolder OpenFoundFolder(const TFoundFile& file);

// What a removal that stopped tells: refused by the system with this error; or, for what stands
// under `name` of an open folder and is not the file seen, whether it is another file.
[[nodiscard]] TRemoveOutcome RefusedBecause(int error);
[[nodiscard]] TRemoveOutcome NotTheFileSeen(int folderFd, const std::string& name, const TFileIdentity& identity);

// Where a file stands while it is deleted: a hidden name of its own folder, this followed by the
// file's name (cut to fit), or by a number and the name where a stopped Delete left a file under
// that name (AsideName, SetAside.h). Only a program stopped at that very moment leaves such a name.
inline constexpr std::string_view kSetAsidePrefix = ".quillon-deleting.";
// The names of such files in an open folder.
[[nodiscard]] std::vector<std::string> NamesSetAside(int folderFd);

class TChangeWatch; // HeldFile.h
class THeldFile;    // HeldFile.h

// Opens the found file's folder, checks it is the folder the search saw, and holds the file under
// its name, checked to be the file seen (THeldFile): then carries out act on them while the file
// is held, and gives what it gives. Else gives why the file cannot go.
using THeldAct = std::function<TRemoveOutcome(int folderFd, const std::string& name, const THeldFile& held)>;
[[nodiscard]] TRemoveOutcome WithFoundFileHeld(const TFoundFile& file, TChangeWatch& watch, const THeldAct& act);

// Deletes the file the search found, and only that file: its folder must still be the folder
// the search saw, and the name in it still the file the search saw, neither reached through a
// link. It is then moved aside to a hidden name of its own folder, and deleted there only when
// what the move brought is still that very file, unchanged (see THeldFile; watched through
// `watch`); anything else goes back under its name (OtherFile), or, when the name was taken again
// meanwhile, stays under the hidden name (LeftAs). The file's own permission bits never stand in
// the way. With its match given (the file it is a copy of), a move that took the match with it
// (see TMatchLook) is undone: the two are one file, and it stays (SameFile).
[[nodiscard]] TRemoveOutcome RemoveFoundFile(const TFoundFile& file, TChangeWatch& watch,
                                             const TRemoveHook& afterStep = {}, const TFoundFile* match = nullptr);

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

// The first bytes of a name, at most `room` of them, never cutting a UTF-8 character in two.
[[nodiscard]] std::string_view CutName(std::string_view name, std::size_t room);

// True when the name, symbolic links followed, is a folder.
[[nodiscard]] bool DirectoryExists(const std::string& path);
