#include "AudioRange.h"

#include "AudioReader.h"
#include "AudioTags.h"
#include "FlacStream.h"
#include "MpegFrames.h"

namespace {

bool CaseInsensitiveEndsWith(std::string_view name, std::string_view extension)
{
    if (name.size() <= extension.size())
        return false;
    for (std::size_t i = 0; i < extension.size(); ++i) {
        char c = name[name.size() - extension.size() + i];
        c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
        if (c != extension[i])
            return false;
    }
    return true;
}

// An MP3's audio: its frames, which end exactly where the tags at its end begin, or at its end,
// and no frame of its stream in those tags: decoders are handed every tag there but the last
// ID3v1, and play what frames they find.
std::optional<TAudioRange> Mp3Audio(const TAudioReader& file, std::int64_t begin)
{
    const std::optional<TMpegFrames> frames = MpegFramesAt(file, begin);
    const std::optional<std::int64_t> end = frames ? StartOfTrailingTags(file, begin) : std::nullopt;
    if (!end || *end != frames->End || HoldsMpegFrame(file, *end, file.Size(), *frames))
        return std::nullopt;
    return TAudioRange(begin, *end);
}

// A FLAC's audio: its stream info, and its frames from the first whole frame header on to a frame
// that ends exactly where the tags at its end begin, or at its end; no frame header in those tags,
// since decoders play a frame wherever its header checks.
std::optional<TAudioRange> FlacAudio(const TAudioReader& file, std::int64_t begin)
{
    const std::optional<TFlacLayout> stream = FlacLayoutAt(file, begin);
    const std::optional<std::int64_t> header = stream ? FlacFrameHeaderAt(file, stream->FramesBegin) : std::nullopt;
    const std::optional<std::int64_t> end = header ? StartOfTrailingTags(file, stream->FramesBegin) : std::nullopt;
    if (!end || *end <= stream->FramesBegin + *header ||
        !FlacFrameEndsAt(file, stream->FramesBegin, *end, stream->LongestFrame) ||
        HoldsFlacFrameHeader(file, *end, file.Size()))
        return std::nullopt;
    return TAudioRange(stream->FramesBegin, *end, stream->StreamInfo);
}

} // namespace

TAudioKind AudioKindOf(std::string_view name)
{
    if (CaseInsensitiveEndsWith(name, ".mp3"))
        return TAudioKind::Mp3;
    if (CaseInsensitiveEndsWith(name, ".flac"))
        return TAudioKind::Flac;
    return TAudioKind::None;
}

std::optional<TAudioRange> AudioRangeOf(TAudioKind kind, std::int64_t size, const TReadAt& read)
{
    if (kind == TAudioKind::None || size <= 0)
        return std::nullopt;
    const TAudioReader file(read, size);
    const std::optional<std::int64_t> begin = AfterLeadingTags(file);
    if (!begin)
        return std::nullopt;
    return kind == TAudioKind::Mp3 ? Mp3Audio(file, *begin) : FlacAudio(file, *begin);
}
