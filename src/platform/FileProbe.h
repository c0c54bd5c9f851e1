#pragma once

#include <cstdint>

// What the search learns of a found file for the duplicate test: its size and, when it was read,
// the byte at its middle.
struct TFileProbe {
    std::int64_t Size = -1;      // as fstat gave it when the file was found; -1 until set
    std::uint8_t MiddleByte = 0; // the byte at offset Size / 2; 0 when none was read
    bool Probed = false;         // true only when MiddleByte was really read
};

// Why the middle byte of a file found earlier was not read when it was wanted again.
enum class TNotReadAgain : std::uint8_t {
    No,         // it was read
    FolderGone, // its folder is gone, or its name leads to another folder now
    Gone,       // its folder holds no such file any more
    Changed,    // its name leads to another file now, or the file was written since it was found
    Failed,     // it could not be opened or read (an errno value says why)
};

// What reading a found file's middle byte again gave.
struct TReadAgain {
    TFileProbe Probe;
    TNotReadAgain Why = TNotReadAgain::No;
    int Error = 0; // when it Failed
};
