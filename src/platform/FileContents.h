#pragma once

#include "AudioRange.h"
#include "Fd.h"

#include <cstdint>
#include <functional>
#include <optional>

// Reading what files hold, to tell true copies from files that only look alike. Every read
// gives up soon after stop() turns true.
using TStopTest = std::function<bool()>;

// What an open file holds, as hashes: of all of it and, when it has one, of its audio.
struct TContentHashes {
    std::uint64_t Whole = 0;
    std::optional<std::uint64_t> Audio;
};

// The audio of an open music file of this kind and size, as its tags leave it; nothing when it
// has none that checks out.
[[nodiscard]] std::optional<TAudioRange> AudioRangeOf(const TFd& file, TAudioKind kind, std::int64_t size);

// Hashes of everything an open file holds and of the audio range given, read once; nothing when
// it could not be read to its end.
[[nodiscard]] std::optional<TContentHashes> HashContents(const TFd& file, const std::optional<TAudioRange>& audio,
                                                         const TStopTest& stop);

// Whether a range of one open file holds the bytes of a range of another (the whole of each, or
// their audio); nothing when either could not be read to the range's end.
[[nodiscard]] std::optional<bool> SameRanges(const TFd& a, const TAudioRange& inA, const TFd& b, const TAudioRange& inB,
                                             const TStopTest& stop);
