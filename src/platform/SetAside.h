#pragma once

#include <string>
#include <string_view>

// The hidden names a file stands under while Delete removes it (kSetAsidePrefix, FileOps.h):
// choosing one that is free, and putting back the files a stopped Delete left under one.

// A file left under such a name.
struct TLeftAside {
    std::string Folder; // ends in "/"
    std::string Name;   // the hidden name
};

// The hidden name of the n-th try (from 1) to set the file `name` aside: the prefix and the name
// at the first, the prefix, "#n." and the name after it; the name is cut to fit the longest name
// a folder takes, never within a UTF-8 character.
[[nodiscard]] std::string AsideName(std::string_view name, unsigned attempt);

// The name the file under the hidden name `aside` had: what follows the prefix and, after a
// first try, its "#n."; a name cut to fit stays cut. Empty when `aside` is no such name.
[[nodiscard]] std::string OwnName(std::string_view aside);

// Moves the file `name` of an open folder aside to the first hidden name of its own that no
// file has, as a Delete does: one a stopped Delete left behind stays as it is. The hidden name
// it got, or empty, with errno set, when it could not be moved.
[[nodiscard]] std::string MoveAside(int folderFd, const std::string& name);

enum class TPutBackResult {
    PutBack, // it is under its own name again
    Taken,   // another file has its name: it stays under the hidden one
    Gone,    // it is no longer there (or its folder is not)
    Refused, // the system would not move it (Error says why); it stays under the hidden name
};

struct TPutBackOutcome {
    TPutBackResult Result = TPutBackResult::PutBack;
    int Error = 0;       // with Refused: an errno value
    std::string OwnName; // the name it was to have again
};

// Moves a file left aside back under its own name, never over a file that has that name.
[[nodiscard]] TPutBackOutcome PutBack(const TLeftAside& file);
