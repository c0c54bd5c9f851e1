#pragma once

#include "FileOps.h"
#include "TrashFolder.h"

// Moves the file the search found into the Trash of its drive, with the record a file manager
// restores it by. It is checked first as RemoveFoundFile checks it, and moved relative to its open
// folder; what arrives in the Trash must be that very file, unchanged (see THeldFile): anything
// else goes back under its name (OtherFile), or, when the name was taken again meanwhile, stays in
// the Trash with its record (LeftAs). Never a copy: a file whose drive has no Trash this user may
// use stays where it is (NoTrash). Once it is there, TrashedAs is its full name in the Trash.
// afterStep is where a test changes the tree. With its match given, a move that took the match
// with it (see TMatchLook) is undone as RemoveFoundFile undoes it (SameFile).
[[nodiscard]] TRemoveOutcome MoveFoundFileToTrash(const TFoundFile& file, const TUserTrash& trash, TChangeWatch& watch,
                                                  const TRemoveHook& afterStep = {}, const TFoundFile* match = nullptr);
