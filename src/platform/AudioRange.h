#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

// Where the audio of a music file lies, without its tags: tag editors rewrite an MP3's ID3 tags
// or a FLAC's comments in place, and the file keeps its size and its audio bytes.
struct TAudioRange {
    std::int64_t Begin = 0;
    std::int64_t End = 0; // the byte after it
    bool operator==(const TAudioRange&) const = default;
};

enum class TAudioKind { None, Mp3, Flac };

// The kind of audio a file holds, by its name's extension; None for any other.
[[nodiscard]] TAudioKind AudioKindOf(std::string_view name);

// Reads n bytes at an offset; false when they cannot all be read.
using TReadAt = std::function<bool(std::int64_t offset, std::size_t n, unsigned char* into)>;

// The audio of a file of this kind and size: after every leading ID3v2 tag, before every trailing
// ID3v1, APEv2 and Lyrics3v2 tag, starting with a frame of audio (for MP3, one whose successor
// stands where its length says). Nothing when any of it does not check out, or the file holds
// more tags than these tell of (a SEEK frame, a Lyrics3 v1 block): only the whole file then
// tells whether two files are the same.
[[nodiscard]] std::optional<TAudioRange> AudioRangeOf(TAudioKind kind, std::int64_t size, const TReadAt& read);
