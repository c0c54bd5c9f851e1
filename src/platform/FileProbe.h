#pragma once

#include <cstdint>

// What the search learns of a found file for the duplicate test: its size and, when it was read,
// the byte at its middle.
struct TFileProbe {
    std::int64_t Size = -1;      // as fstat gave it when the file was found; -1 until set
    std::uint8_t MiddleByte = 0; // the byte at offset Size / 2; 0 when none was read
    bool Probed = false;         // true only when MiddleByte was really read
};
