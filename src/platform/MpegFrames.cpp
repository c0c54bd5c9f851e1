#include "MpegFrames.h"

namespace {

constexpr std::int64_t HeaderSize = 4;
// The bits every header of one stream shares: sync, version, layer, sample rate.
constexpr std::uint32_t SameStreamMask = 0xFFFE0C00;
// Where a frame that is an encoder's header (Xing, Info) holds its name: after the side
// information, its size by version (MPEG-1 or not) and channels (mono or not).
constexpr std::int64_t SideInfoSizes[2][2] = {{32, 17}, {17, 9}};
// Where a VBRI header holds its name, whatever the frame.
constexpr std::int64_t VbriAt = HeaderSize + 32;

// 0: 2.5, 1: reserved, 2: 2, 3: 1
int Version(std::uint32_t h)
{
    return static_cast<int>(h >> 19 & 3);
}

// 1, 2, 3; 4: reserved
int Layer(std::uint32_t h)
{
    return 4 - static_cast<int>(h >> 17 & 3);
}

// 0: free format, 15: reserved
int BitrateIndex(std::uint32_t h)
{
    return static_cast<int>(h >> 12 & 15);
}

// 3: reserved
int RateIndex(std::uint32_t h)
{
    return static_cast<int>(h >> 10 & 3);
}

bool SameStream(std::uint32_t h, std::uint32_t first)
{
    return IsMpegFrameHeader(h) && (h & SameStreamMask) == (first & SameStreamMask);
}

std::int64_t PaddingBytes(std::uint32_t h)
{
    return (h >> 9 & 1) ? (Layer(h) == 1 ? 4 : 1) : 0;
}

// The length of a frame whose header gives its bitrate.
std::int64_t FrameLength(std::uint32_t h)
{
    static constexpr int BitratesV1[3][14] = {
        {32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448}, // layer I
        {32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},    // layer II
        {32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320},     // layer III
    };
    static constexpr int BitratesV2[2][14] = {
        {32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256}, // layer I
        {8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},      // layers II and III
    };
    static constexpr int Rates[3][3] = {{44100, 48000, 32000}, {22050, 24000, 16000}, {11025, 12000, 8000}};

    const bool v1 = Version(h) == 3;
    const int layer = Layer(h);
    const std::int64_t bitrate = 1000LL * (v1 ? BitratesV1[layer - 1][BitrateIndex(h) - 1]
                                              : BitratesV2[layer == 1 ? 0 : 1][BitrateIndex(h) - 1]);
    const std::int64_t rate = Rates[v1 ? 0 : Version(h) == 2 ? 1 : 2][RateIndex(h)];
    if (layer == 1)
        return 12 * bitrate / rate * 4 + PaddingBytes(h);
    return (layer == 3 && !v1 ? 72 : 144) * bitrate / rate + PaddingBytes(h);
}

std::optional<std::uint32_t> HeaderAt(const TAudioReader& file, std::int64_t at)
{
    const auto bytes = file.Bytes<HeaderSize>(at);
    if (!bytes || !IsMpegFrameHeader(BigEndian32(bytes->data())))
        return std::nullopt;
    return BigEndian32(bytes->data());
}

// The frame at an offset holds an encoder's header (Xing, Info, VBRI: the stream's length, a table
// of contents) in place of audio: decoders play nothing of it.
bool IsEncoderHeader(const TAudioReader& file, std::int64_t at, std::uint32_t h)
{
    const bool mono = (h >> 6 & 3) == 3;
    const std::int64_t name = at + HeaderSize + SideInfoSizes[Version(h) == 3 ? 0 : 1][mono ? 1 : 0];
    // A protected frame's CRC comes before its side information.
    const std::int64_t check = (h >> 16 & 1) == 0 ? 2 : 0;
    const auto named = [&](std::int64_t offset) { return file.Holds(offset, "Xing") || file.Holds(offset, "Info"); };
    return named(name) || named(name + check) || file.Holds(at + VbriAt, "VBRI");
}

} // namespace

bool IsMpegFrameHeader(std::uint32_t h)
{
    return (h & 0xFFE00000) == 0xFFE00000 && Version(h) != 1 && Layer(h) != 4 && BitrateIndex(h) != 0 &&
           BitrateIndex(h) != 15 && RateIndex(h) != 3;
}

std::optional<TMpegFrames> MpegFramesAt(const TAudioReader& file, std::int64_t begin)
{
    const std::optional<std::uint32_t> first = HeaderAt(file, begin);
    if (!first)
        return std::nullopt;
    std::int64_t at = begin;
    int inARow = 0; // frames of audio, up to the one at hand
    bool played = false;
    for (std::optional<std::uint32_t> header = first; header && SameStream(*header, *first);
         header = HeaderAt(file, at)) {
        const std::int64_t length = FrameLength(*header);
        if (length <= HeaderSize || length > file.Size() - at)
            break; // a frame holds more than its header, and lies whole in the file
        inARow = IsEncoderHeader(file, at, *header) ? 0 : inARow + 1;
        played = played || inARow >= 2;
        at += length;
    }
    if (!played)
        return std::nullopt;
    return TMpegFrames{at, *first};
}

bool HoldsMpegFrame(const TAudioReader& file, std::int64_t from, std::int64_t to, const TMpegFrames& run)
{
    for (std::int64_t at = from; at < to; ++at) {
        const std::optional<std::uint32_t> header = HeaderAt(file, at);
        if (!header || !SameStream(*header, run.Stream))
            continue;
        const std::optional<std::uint32_t> next = HeaderAt(file, at + FrameLength(*header));
        if (next && SameStream(*next, run.Stream))
            return true;
    }
    return false;
}
