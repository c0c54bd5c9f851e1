#pragma once

#include "FileOps.h"
#include "TrashFolder.h"

// Moves the file the search found into the Trash of its drive, with the record a file manager
// restores it by. It is checked first as RemoveFoundFile checks it, and moved relative to its open
// folder; what arrives in the Trash is checked to be that file, and put back when it is not. Never
// a copy: a file whose drive has no Trash this user may use stays where it is (NoTrash). Once it
// is there, trashedAs (when given) receives its full name in the Trash.
[[nodiscard]] TRemoveResult MoveFoundFileToTrash(const TFoundFile& file, const TUserTrash& trash,
                                                 std::string* trashedAs = nullptr);
