#pragma once

#include <QString>

#include <cstdint>

// A size as the summary lines give it, in decimal units: bytes below a kilobyte, whole kB below a
// megabyte, then MB and GB with one decimal ("999 B", "512 kB", "152.3 MB", "1.2 GB").
[[nodiscard]] QString SizeText(std::uint64_t bytes);

// What the files marked come to: "Marked: 38 files, 146.2 MB"; nothing when none is marked.
[[nodiscard]] QString MarkedText(int files, std::uint64_t bytes);

// What a Delete or Move to Trash did with the files it was given.
struct TRemovalTally {
    bool Trash = false;      // moved to the Trash, not deleted
    int Went = 0;            // removed
    std::uint64_t Bytes = 0; // their sizes
    int Changed = 0;         // stayed: changed since the search
    int Failed = 0;          // stayed: could not be removed
    int NotTried = 0;        // stayed: the user stopped before them
    int Gone = 0;            // gone before they were tried
};

// "Moved 40 files to the Trash (152.3 MB): restore them from the Trash", "Deleted 9 files
// (35.1 MB)", then what stayed and why: "; 2 stayed: changed since the search".
[[nodiscard]] QString RemovalText(const TRemovalTally& tally);

// The verdicts of the flagged rows, once reading them is done.
struct TVerdictCounts {
    int Copies = 0;
    int SameAudio = 0;
    int LookAlikes = 0;
    int Unreadable = 0;
};

// "Verified: 40 copies, 9 same audio, 82 only look alike, 0 unreadable".
[[nodiscard]] QString VerifiedText(const TVerdictCounts& counts);
