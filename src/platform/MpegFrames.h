#pragma once

#include "AudioReader.h"

#include <cstdint>
#include <optional>

// The end of the run of MPEG audio frames that starts at begin: each frame's header gives its
// length (from its bitrate, sample rate and padding; in a free-format stream, by the distance to
// the next header), which leads to the next header of the same stream. Nothing when no whole
// frame starts at begin.
[[nodiscard]] std::optional<std::int64_t> EndOfMpegFrames(const TAudioReader& file, std::int64_t begin);
