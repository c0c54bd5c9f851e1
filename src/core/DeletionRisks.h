#pragma once

#include "Matches.h"
#include "uQuillonAux.h"

#include <vector>

// What the user is told before files go: of the files about to go, how many are not known to
// be copies of their match, and how many are the last copy of their contents.
struct TDeletionRisks {
    int Going = 0;
    int LookAlikes = 0; // only look like their match
    int SameAudio = 0;  // the same audio as their match, under other tags
    int Unverified = 0; // not verified yet, or their match changed since it was
    int Unreadable = 0; // they, or what they look like, could not be read
    int LastCopies = 0; // no file that stays is known to hold the same bytes
    bool Forgot = false; // a file a verdict rested on changed: what it taught is forgotten
};

// Weighs the deletion of the list's entries at these indexes. A flagged file's match, and a file
// that keeps another safe, is first looked at again (no reading): one that is no longer the file
// read is forgotten, and the rows resting on it are unverified again. An empty file loses
// nothing and is no last copy.
[[nodiscard]] TDeletionRisks WeighDeletion(const TListFindedFiles& files, TMatches& matches,
                                           const std::vector<int>& going);
