#pragma once

#include "Matches.h"
#include "uQuillonAux.h"

#include <vector>

// The verified copies: the flagged files that reading found to hold the same bytes as a file
// found before them; when the list's search looked for the same music with other tags, or the
// same audio. The earliest-found file of a content is never a verified copy itself, so marking
// exactly these leaves one file of every content unmarked.
struct TVerifiedCopies {
    std::vector<int> Copies; // the list's indexes, in list order
    int NotVerified = 0;     // flagged files not verified yet

    // Marks the copies and unmarks every other file.
    void MarkOnlyThem(TListFindedFiles& files) const;
};

[[nodiscard]] TVerifiedCopies VerifiedCopies(const TListFindedFiles& files, const TMatches& matches);
