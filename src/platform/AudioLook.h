#pragma once

#include "AudioRange.h"
#include "Fd.h"
#include "FileProbe.h"

#include <cstdint>
#include <optional>

// What the search knows a music file's audio by, to find the same music under other tags: where
// the audio appears to lie by the lengths its tags give, and the byte at the audio's middle. A
// look reads a few bytes at each end and one at the middle, and proves nothing: verifying reads
// the audio whole.
struct TAudioLook {
    std::int64_t Begin = 0;      // an MP3's first frame, a FLAC's first frame after its metadata
    std::int64_t Length = 0;     // up to the tags at the end
    std::uint8_t MiddleByte = 0; // at Begin + Length / 2
    // A FLAC's stream info, hashed: it holds the MD5 of the decoded samples and sets how the
    // frames decode, so files whose stream info differs never hold the same audio. None for MP3.
    std::optional<std::uint64_t> StreamInfo;
    bool operator==(const TAudioLook&) const = default;
};

// What a look reads of each end of a file before anything else, where the file is longer: a
// caller that reads runs of files together may have read these already, and serve them to it.
constexpr std::int64_t AudioLookEnd = 4096;

// The look at a file of this kind and size; nothing when its audio cannot be told: another kind,
// no frame where the audio would begin, a tag whose length leads past the end, a read that fails.
[[nodiscard]] std::optional<TAudioLook> AudioLookOf(TAudioKind kind, std::int64_t size, const TReadAt& read);
[[nodiscard]] std::optional<TAudioLook> AudioLookOf(const TFd& file, TAudioKind kind, std::int64_t size);

// The probe of a file of this size known by its audio: the byte at the middle of its audio, its
// length, and a few bits of a FLAC's stream info.
[[nodiscard]] TFileProbe AudioProbeOf(std::int64_t size, const TAudioLook& look);
