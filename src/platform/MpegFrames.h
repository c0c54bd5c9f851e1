#pragma once

#include "AudioReader.h"

#include <cstdint>
#include <optional>

// A run of MPEG audio frames.
struct TMpegFrames {
    std::int64_t End = 0;     // after its last frame
    std::uint32_t Stream = 0; // its first frame's header, which tells the frames of its stream
};

// A frame header whose frame decoders play: a layer, version, bitrate and sample rate that are
// defined; not free format, which gives no bitrate.
[[nodiscard]] bool IsMpegFrameHeader(std::uint32_t header);

// The run of MPEG audio frames that starts at begin: each frame's header gives its length (from
// its bitrate, sample rate and padding), which leads to the next header of the same stream.
// Nothing when no whole frame starts at begin, or the run holds no two frames of audio one after
// the other (an encoder's Xing, Info or VBRI header is none): decoders play nothing of such a
// run. Nor of a free-format stream, which gives no bitrate.
[[nodiscard]] std::optional<TMpegFrames> MpegFramesAt(const TAudioReader& file, std::int64_t begin);

// A frame of the run's stream starts between from and to, and a header of the stream follows it
// at its length: a decoder that is handed these bytes plays it.
[[nodiscard]] bool HoldsMpegFrame(const TAudioReader& file, std::int64_t from, std::int64_t to, const TMpegFrames& run);
