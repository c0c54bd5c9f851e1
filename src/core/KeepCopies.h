#pragma once

#include "Matches.h"
#include "uQuillonAux.h"

#include <cstdint>
#include <functional>
#include <vector>

// What keeping the copies in a folder does to the marks. Only contents the reading found (files
// holding the same bytes; when the list's search looked for the same music with other tags, the
// same audio too) take part, and only those with a file inside the folder, listed or not: their
// files outside it are marked, listed or not, those inside unmarked. A file outside that is not
// listed is listed first, so that every file that will go has its row. Everything else keeps its
// mark: contents with no file inside, files that only look alike, hold the same audio under other
// tags (for a search that did not look for it), could not be read or are not verified yet. So a
// content always keeps a file.
struct TKeepCopies {
    std::vector<std::uint32_t> Marks;   // the found orders of the files marked, listed or not
    std::vector<std::uint32_t> Unmarks; // of listed files
    std::vector<TFileToList> Shown;     // the files marked that are not listed yet
    // Files outside the folder, listed or not, of groups not read whole yet that have a file
    // inside, and files outside not listed whose names are not found yet: the files that might
    // have been marked.
    int NotVerified = 0;
    // Rows marked before that keep their marks: the rule does not reach them.
    int MarksKept = 0;

    // Lists the files shown, marks and unmarks.
    void ApplyTo(TListFindedFiles& files) const;
};

// inside tells whether a folder of the list's lies inside the folder kept, at any depth.
[[nodiscard]] TKeepCopies KeepCopiesIn(const TListFindedFiles& files, const TMatches& matches,
                                       const std::function<bool(const TFolder&)>& inside);
