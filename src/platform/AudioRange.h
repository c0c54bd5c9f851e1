#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

// A run of a file's bytes.
struct TByteRange {
    std::int64_t Begin = 0;
    std::int64_t End = 0; // the byte after it
    bool operator==(const TByteRange&) const = default;
};

// Where the audio of a music file lies, without its tags: tag editors rewrite an MP3's ID3 tags
// or a FLAC's comments in place, and the file keeps its audio bytes. The audio is the bytes of
// Head and then those from Begin to End.
struct TAudioRange {
    TAudioRange(std::int64_t begin, std::int64_t end, TByteRange head = {}) : Begin(begin), End(end), Head(head) {}

    std::int64_t Begin;
    std::int64_t End; // the byte after it
    // Audio that stands before Begin with tags between: a FLAC's stream info, which sets how its
    // frames decode.
    TByteRange Head;
    bool operator==(const TAudioRange&) const = default;

    // The pieces in the order they are compared: their bytes one after the other are the audio.
    [[nodiscard]] std::array<TByteRange, 2> Pieces() const { return {Head, TByteRange{Begin, End}}; }
};

enum class TAudioKind { None, Mp3, Flac };

// The kind of audio a file holds, by its name's extension; None for any other.
[[nodiscard]] TAudioKind AudioKindOf(std::string_view name);

// Reads n bytes at an offset; false when they cannot all be read.
using TReadAt = std::function<bool(std::int64_t offset, std::size_t n, unsigned char* into)>;

// The audio of a file of this kind and size: everything but the tags that prove themselves by
// their own structure (ID3v2 at the start; APEv2, Lyrics3v2 and ID3v1 at the end; a FLAC's tag
// blocks), from a whole frame to the end of a frame exactly where the tags at the end begin.
// Nothing when any of it does not check out, or the file holds tags that cannot be told apart
// from audio (a SEEK frame, a Lyrics3 v1 block, more than one ID3v1 tag, a frame a decoder would
// play inside a tag at the end): only the whole file then tells whether two files are the same.
[[nodiscard]] std::optional<TAudioRange> AudioRangeOf(TAudioKind kind, std::int64_t size, const TReadAt& read);
