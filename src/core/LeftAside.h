#pragma once

#include "SetAside.h"

#include <string>
#include <utility>
#include <vector>

// The files stopped Deletes left under hidden names in the folders a search walked: what the
// user is told of them, and putting them back under their own names.

// One line naming them (their full names, as names are shown), and that Enter on the status
// line puts them back. Empty when there are none.
[[nodiscard]] std::string LeftAsideText(const std::vector<TLeftAside>& files);

// What putting them back did.
struct TPutBackReport {
    int PutBack = 0;
    // Those that stay under their hidden names, and why.
    std::vector<std::pair<TLeftAside, TPutBackOutcome>> Kept;
    std::vector<TLeftAside> Gone; // no longer there to put back
};

// Puts each file back where its own name is free, never over a file; `files` is left holding
// those that stay aside.
[[nodiscard]] TPutBackReport PutBackAll(std::vector<TLeftAside>& files);

// What putting them back did, in one line: how many went back, and where each of the others is
// kept.
[[nodiscard]] std::string PutBackText(const TPutBackReport& report);
