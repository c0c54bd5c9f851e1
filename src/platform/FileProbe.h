#pragma once

#include <cstdint>

// What the search learns of a found file for the duplicate test: its size and, when it was read,
// the byte at its middle. Where the search looks past the tags of music files and the file's
// audio could be told (TAudioLook), the byte is the one at the middle of its audio instead, and
// the probe also holds the audio's length and a few bits of its stream info: the file is then
// known by its audio, whatever its size. Packed so that a list's entry keeps its own flags in
// the probe's last byte (48 bytes an entry).
#pragma pack(push, 2)
struct TFileProbe {
    std::int64_t Size = -1;      // as fstat gave it when the file was found; -1 until set
    std::uint8_t MiddleByte = 0; // the byte at offset Size / 2 (or the audio's); 0 when none was read
    bool Probed = false;         // true only when MiddleByte was really read
    // Its audio's length, the low 32 bits: an audio longer than 4 GiB only looks like more files.
    std::uint32_t AudioLength = 0;
    // AudioMark when it is known by its audio, with 7 bits of a FLAC's stream info hash (0 for MP3).
    std::uint8_t Audio = 0;

    static constexpr std::uint8_t AudioMark = 0x80;
    [[nodiscard]] bool ByAudio() const { return Audio != 0; }
};
#pragma pack(pop)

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
