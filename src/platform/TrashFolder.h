#pragma once

#include "Fd.h"

#include <cstdint>
#include <optional>
#include <string>
#include <sys/types.h>

// A user's Trash as desktops share it: one in the home data folder for the files of that drive,
// and on every other drive one at its top folder, named by the user's id.
struct TUserTrash {
    std::string Home; // the home Trash's full name; empty: the user has none
    uid_t Uid = 0;

    // The Trash of the user this program runs as: $XDG_DATA_HOME/Trash, else ~/.local/share/Trash.
    [[nodiscard]] static TUserTrash OfThisUser();
};

// A Trash folder, open: what takes a file trashed from one folder.
struct TTrashFolder {
    TFd Files; // the trashed files themselves
    TFd Info;  // a record for each: where it was, and when it was trashed
    // The part of a file's full name that the records leave out: nothing in the home Trash, whose
    // records give full names; elsewhere the drive's top folder, ending in "/".
    std::string Top;
};

// The Trash for the files of the folder `path` (a full name without links, ending in "/") on the
// device `dev`, made where it is missing and checked where it exists: the home Trash when it is
// on that device; else a shared `.Trash/<uid>` at the drive's top folder when an administrator
// set `.Trash` up for it (a folder, not a link, with the sticky bit); else `.Trash-<uid>` there.
// Nothing when the drive has no Trash this user may use.
[[nodiscard]] std::optional<TTrashFolder> TrashFor(const std::string& path, std::uint64_t dev, const TUserTrash& trash);
