#pragma once

#include "AudioReader.h"

#include <cstddef>
#include <cstdint>
#include <optional>

// How a FLAC stream lies in its file.
struct TFlacLayout {
    TByteRange StreamInfo;         // the stream info block's data: how the frames decode
    std::int64_t FramesBegin = 0;  // after the last metadata block
    std::int64_t LongestFrame = 0; // as the stream info gives it; 0 when not known
};

// The layout of the FLAC stream whose "fLaC" stands at begin: the stream info block first, then
// only blocks that tag editors write (padding, application, seek table, comments, cue sheet,
// picture), each of its own structure. Nothing when the blocks do not check out.
[[nodiscard]] std::optional<TFlacLayout> FlacLayoutAt(const TAudioReader& file, std::int64_t begin);

// The length of the FLAC frame header at the start of these n bytes, one whose CRC-8 checks;
// nothing when there is none.
[[nodiscard]] std::optional<std::int64_t> FlacFrameHeaderLength(const unsigned char* bytes, std::size_t n);

// The length of the FLAC frame header at an offset, one whose CRC-8 checks; nothing when there is
// none.
[[nodiscard]] std::optional<std::int64_t> FlacFrameHeaderAt(const TAudioReader& file, std::int64_t at);

// A FLAC frame header whose CRC-8 checks starts between from and to: decoders play such a frame
// wherever it lies.
[[nodiscard]] bool HoldsFlacFrameHeader(const TAudioReader& file, std::int64_t from, std::int64_t to);

// A FLAC frame, starting no earlier than from, ends exactly at end: a header whose CRC-8 checks
// and a CRC-16 over the whole frame that checks.
[[nodiscard]] bool FlacFrameEndsAt(const TAudioReader& file, std::int64_t from, std::int64_t end,
                                   std::int64_t longestFrame);
