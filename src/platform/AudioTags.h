#pragma once

#include "AudioReader.h"

#include <array>
#include <cstdint>
#include <optional>

// The tags around a music file's audio, each taken for a tag only when its own structure checks
// out: whatever does not is audio, and cannot be left out of a comparison.

// The length of the ID3v2 tag whose ten-byte header this is, the header and a footer included;
// nothing when the header is none that its versions define.
[[nodiscard]] std::optional<std::int64_t> Id3v2TagLength(const std::array<unsigned char, 10>& header);

// The offset after every ID3v2 tag at the file's start; nothing when one does not check out or
// tells of more tags inside the audio (a SEEK frame).
[[nodiscard]] std::optional<std::int64_t> AfterLeadingTags(const TAudioReader& file);

// Where the tags at the file's end begin, its size when there are none: APEv2 tags whose items
// fill their size, Lyrics3v2 blocks whose fields fill theirs, one ID3v1 tag, with an extended one
// whose fields hold text; none reaching before floor. Nothing when something there looks like a
// tag but does not check out. A tag proves nothing by itself: the caller checks that the audio's
// frames end where these begin, and that nothing in them could be played.
[[nodiscard]] std::optional<std::int64_t> StartOfTrailingTags(const TAudioReader& file, std::int64_t floor);
