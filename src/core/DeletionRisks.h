#pragma once

#include "Matches.h"
#include "uQuillonAux.h"

#include <string>
#include <vector>

// What the user is told before files go: of the files about to go, how many changed since the
// search (they stay), how many of the others are not known to be copies of their match, and
// what is lost for good.
struct TDeletionRisks {
    int Going = 0;
    int Changed = 0;      // no longer the files the search found: they stay, and are not tried
    int Gone = 0;         // gone since the search: not tried, their rows go
    int LookAlikes = 0;   // only look like their match
    int SameAudio = 0;    // the same audio as their match, under other tags, that goes too
    int Unverified = 0;   // not verified yet, or a file they could be a copy of changed since
    int Unreadable = 0;   // they, or what they look like, could not be read
    int MusicStays = 0;   // their bytes go, but a file that stays has their audio under other tags
    int LastCopies = 0;   // hold a content no file that stays may hold, nor its audio
    int LastContents = 0; // how many contents those are: files known to hold the same bytes, one;
                          // the same audio too when the list's search looked for the same music
};

// Looks again, without reading, at the files about to go and at the files of their groups, on
// which their verdicts rest: a file that is no longer the one the search found is known so from
// now on (what reading taught of it is forgotten), and a file about to go that another file took
// the place of, or that was rewritten or had its attributes changed, is marked Changed, to stay.
// True when anything was found changed or gone.
[[nodiscard]] bool ForgetChanged(TListFindedFiles& files, TMatches& matches, const std::vector<int>& going);

// Weighs the deletion of the list's entries at these indexes, by what is known now. A file is
// the last copy of its contents when every file of its group that stays is known to hold other
// bytes and other audio, is gone, or is the same file seen through a mirror of its folder: one
// that is not verified yet, or changed, may still hold them. An empty file loses nothing and is no
// last copy.
[[nodiscard]] TDeletionRisks WeighDeletion(const TListFindedFiles& files, const TMatches& matches,
                                           const std::vector<int>& going);

// The files a Delete stopped at its last moment left under a hidden name (see NamesSetAside) in
// the folders of the entries at these indexes, by their full names.
[[nodiscard]] std::vector<std::string> FilesSetAside(const TListFindedFiles& files, const std::vector<int>& going);
