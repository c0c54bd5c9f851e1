#pragma once

#include "Matches.h"
#include "uQuillonAux.h"

#include <functional>
#include <vector>

// What keeping the copies in a folder does to the marks. Only contents the reading found (files
// holding the same bytes) take part, and only those with a file inside the folder, listed or
// not: their listed files outside it are marked, those inside unmarked. Everything else keeps its
// mark: contents with no file inside, files that only look alike, hold the same audio under
// other tags, could not be read or are not verified yet. So a content always keeps a file.
struct TKeepCopies {
    std::vector<int> Marks;   // the list's indexes, in list order
    std::vector<int> Unmarks; // the same
    // Listed files outside the folder, of groups not read whole yet that have a file inside: the
    // rows that might have been marked.
    int NotVerified = 0;

    void ApplyTo(TListFindedFiles& files) const;
};

// inside tells whether a folder of the list's lies inside the folder kept, at any depth.
[[nodiscard]] TKeepCopies KeepCopiesIn(const TListFindedFiles& files, const TMatches& matches,
                                       const std::function<bool(const TFolder&)>& inside);
