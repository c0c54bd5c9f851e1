#pragma once

#include "Fd.h"
#include "FileId.h"
#include "FileOps.h"

#include <optional>
#include <string>
#include <sys/stat.h>

// What the system tells of changes to files as they happen (inotify), for files held one after
// another: one serves a whole run of removals, since ending one that watched a file costs the
// system a pause of some milliseconds.
class TChangeWatch {
public:
    TChangeWatch();

private:
    friend class THeldFile;
    TFd FNotify; // invalid when the system gives none
};

// The file the search found, held from the moment it was checked to be that file until it is
// removed, so that what a move brings under another name can be checked to be that very file,
// unchanged. A move sets a file's change time, so that time cannot tell afterwards what happened
// before: the file is watched instead, from before the check, for any change to its contents or
// attributes (permissions, owner, times, extended attributes, links). Where the system gives no
// watch (too many in use, no /proc, a file this user may not read), what a move keeps is
// compared: the device, the inode, the size and the modification time.
class THeldFile {
public:
    // Holds the file `name` of the open folder, checked to be `identity` (never through a link),
    // watched through `watch`, which outlives it; NotHeld says why not.
    THeldFile(TChangeWatch& watch, int folderFd, const std::string& name, const TFileIdentity& identity);
    ~THeldFile();
    THeldFile(const THeldFile&) = delete;
    THeldFile& operator=(const THeldFile&) = delete;

    // Why the file is not held: it is not the file seen, or is gone; nothing when it is held.
    [[nodiscard]] std::optional<TRemoveResult> NotHeld() const { return FNotHeld; }
    // The system's error when the file could not be held (Refused).
    [[nodiscard]] int Error() const { return FError; }

    // True when the name `name` of the open folder `at` leads to the held file, and nothing of it
    // changed since it was checked.
    [[nodiscard]] bool Arrived(int at, const std::string& name) const;

private:
    [[nodiscard]] bool ChangedSinceChecked() const;

    TChangeWatch& FWatch;
    int FWatching = -1; // the file's watch in FWatch; -1: none
    TFd FFile;          // the file itself, not opened for reading
    struct stat FChecked {};
    bool FInodeMoves = false; // its file system gives it another inode number once forgotten
    std::optional<TRemoveResult> FNotHeld;
    int FError = 0;
};

// Why the file `name` of the open folder, to be `identity`, could not be held, as the outcome of
// its removal.
[[nodiscard]] TRemoveOutcome WhyNotHeld(const THeldFile& held, int folderFd, const std::string& name,
                                        const TFileIdentity& identity);

// Moves the file `from` of the open folder `fromDir` to `to` in `toDir`, a name of the program's
// own (a hidden name beside it, a name in the Trash), never over a file that has it; false, with
// errno set, when it cannot. Where the file system cannot be asked not to replace, the name is
// looked at first: only a program using the same name at the same moment could take it between.
[[nodiscard]] bool MoveToOwnName(int fromDir, const std::string& from, int toDir, const std::string& to);
// Moves a file back to `to`, a name that other programs use too, never over a file that has it:
// where the file system cannot be asked not to replace, the file is linked there (which never
// replaces) and its other name removed, and where it takes no links either (exFAT through FUSE),
// it is renamed there while the name is free, looked at just before; false, with errno set, when
// it cannot (EEXIST: another file has the name).
[[nodiscard]] bool MoveBack(int fromDir, const std::string& from, int toDir, const std::string& to);
