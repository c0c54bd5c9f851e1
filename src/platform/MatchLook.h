#pragma once

#include "FileId.h"
#include "FileOps.h"

#include <string>
#include <vector>

// The match of a file about to go (the file it is a copy of), looked at just before the file is
// moved away and again once it was moved. A mirror of a folder that the kernel cannot tell as a
// bind mount (bindfs, mergerfs, sshfs or NFS to this very machine) shows one file under two names
// on two devices, and the two look like a verified copy and its match: moving one name away takes
// the other with it. When the match was there, unchanged, before the move, and at that moment is
// gone, changed, or is found beside itself under a hidden name set aside that was not there
// before, the two names are one file, and it must stay.
class TMatchLook {
public:
    // Looks at `match`, the match of the file `going` (nothing to look at when it is null). Only a
    // match on another device can be the same file under another name: on one device, two names
    // of one file share their inode, and the search counts them once.
    TMatchLook(const TFoundFile& going, const TFoundFile* match);

    // True when the move just made took the match with it: they are one file.
    [[nodiscard]] bool OneFile() const;

private:
    const TFoundFile* FMatch = nullptr; // null: nothing to look at again
    bool FBesideItsFolder = false;      // the names set aside beside it can tell
    std::vector<std::string> FSetAside; // the names set aside in its folder before the move
};
