#include "AudioRange.h"

#include <array>
#include <cstring>

namespace {

constexpr std::size_t Id3v2HeaderSize = 10;
constexpr std::int64_t Id3v1Size = 128;
constexpr std::int64_t Id3v1ExtendedSize = 227; // "TAG+"
constexpr std::int64_t ApeFooterSize = 32;
constexpr std::int64_t Lyrics3TrailerSize = 15; // six digits of size and "LYRICS200"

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

// Reads a file's bytes, and gives up on the file once anything does not check out.
class TReader {
public:
    TReader(const TReadAt& read, std::int64_t size) : FRead(read), FSize(size) {}

    [[nodiscard]] std::int64_t Size() const { return FSize; }

    template <std::size_t N>
    [[nodiscard]] std::optional<std::array<unsigned char, N>> Bytes(std::int64_t at) const
    {
        std::array<unsigned char, N> bytes{};
        if (at < 0 || at + static_cast<std::int64_t>(N) > FSize || !FRead(at, N, bytes.data()))
            return std::nullopt;
        return bytes;
    }

    template <std::size_t N>
    [[nodiscard]] bool Holds(std::int64_t at, const char (&text)[N]) const
    {
        const auto bytes = Bytes<N - 1>(at);
        return bytes && std::memcmp(bytes->data(), text, N - 1) == 0;
    }

private:
    const TReadAt& FRead;
    const std::int64_t FSize;
};

std::uint32_t SyncSafe(const unsigned char* b)
{
    return static_cast<std::uint32_t>(b[0]) << 21 | static_cast<std::uint32_t>(b[1]) << 14 |
           static_cast<std::uint32_t>(b[2]) << 7 | b[3];
}

std::uint32_t BigEndian(const unsigned char* b)
{
    return static_cast<std::uint32_t>(b[0]) << 24 | static_cast<std::uint32_t>(b[1]) << 16 |
           static_cast<std::uint32_t>(b[2]) << 8 | b[3];
}

std::uint32_t LittleEndian(const unsigned char* b)
{
    return static_cast<std::uint32_t>(b[3]) << 24 | static_cast<std::uint32_t>(b[2]) << 16 |
           static_cast<std::uint32_t>(b[1]) << 8 | b[0];
}

// The frames of an ID3v2.3 or 2.4 tag: false when one cannot be made out, or is a SEEK frame
// (which says more tags follow, inside the audio).
bool FramesCheckOut(const TReader& file, std::int64_t at, std::int64_t end, int major, unsigned flags)
{
    if (major < 3)
        return true; // version 2.2 has no SEEK frame
    if (flags & 0x40) { // an extended header first
        const auto size = file.Bytes<4>(at);
        if (!size)
            return false;
        at += major == 3 ? 4 + static_cast<std::int64_t>(BigEndian(size->data())) : SyncSafe(size->data());
    }
    while (at + 10 <= end) {
        const auto header = file.Bytes<10>(at);
        if (!header)
            return false;
        if ((*header)[0] == 0)
            return true; // padding from here on
        for (int i = 0; i < 4; ++i) {
            const unsigned char c = (*header)[static_cast<std::size_t>(i)];
            if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')))
                return false;
        }
        if (std::memcmp(header->data(), "SEEK", 4) == 0)
            return false;
        at += 10 + static_cast<std::int64_t>(major == 4 ? SyncSafe(header->data() + 4) : BigEndian(header->data() + 4));
    }
    return at <= end;
}

// The offset after every ID3v2 tag at the file's start; nothing when one does not check out.
std::optional<std::int64_t> AfterLeadingTags(const TReader& file)
{
    std::int64_t at = 0;
    while (file.Holds(at, "ID3")) {
        const auto header = file.Bytes<Id3v2HeaderSize>(at);
        if (!header)
            return std::nullopt;
        const int major = (*header)[3];
        const unsigned flags = (*header)[5];
        const unsigned defined = major == 2 ? 0xC0U : major == 3 ? 0xE0U : 0xF0U; // by version
        if (major < 2 || major > 4 || (*header)[4] == 0xFF || (flags & ~defined) != 0)
            return std::nullopt;
        for (std::size_t i = 6; i < 10; ++i) {
            if ((*header)[i] >= 0x80)
                return std::nullopt;
        }
        const std::int64_t end = at + static_cast<std::int64_t>(Id3v2HeaderSize + SyncSafe(header->data() + 6));
        const std::int64_t next = end + (major == 4 && (flags & 0x10) ? 10 : 0); // a footer
        if (next > file.Size() || !FramesCheckOut(file, at + static_cast<std::int64_t>(Id3v2HeaderSize), end, major, flags))
            return std::nullopt;
        at = next;
    }
    return at;
}

// The end of the audio once every trailing tag is peeled off, from the file's end on; nothing
// when one does not check out.
std::optional<std::int64_t> BeforeTrailingTags(const TReader& file, std::int64_t begin)
{
    std::int64_t end = file.Size();
    for (;;) {
        // An APEv2 footer ends with "TAG" too: "APETAGEX" is never an ID3v1 tag.
        if (end - Id3v1Size >= begin && file.Holds(end - Id3v1Size, "TAG") &&
            !file.Holds(end - Id3v1Size - 3, "APETAGEX")) {
            end -= Id3v1Size;
            if (end - Id3v1ExtendedSize >= begin && file.Holds(end - Id3v1ExtendedSize, "TAG+"))
                end -= Id3v1ExtendedSize;
            continue;
        }
        if (end - ApeFooterSize >= begin && file.Holds(end - ApeFooterSize, "APETAGEX")) {
            const auto footer = file.Bytes<ApeFooterSize>(end - ApeFooterSize);
            const std::uint32_t version = LittleEndian(footer->data() + 8);
            const std::uint32_t size = LittleEndian(footer->data() + 12); // the items and the footer
            const bool header = (LittleEndian(footer->data() + 20) & 0x80000000U) != 0;
            const std::int64_t total = static_cast<std::int64_t>(size) + (header ? ApeFooterSize : 0);
            if ((version != 1000 && version != 2000) || size < ApeFooterSize || end - total < begin ||
                (header && !file.Holds(end - total, "APETAGEX")))
                return std::nullopt;
            end -= total;
            continue;
        }
        if (end - 9 >= begin && file.Holds(end - 9, "LYRICSEND"))
            return std::nullopt; // Lyrics3 version 1 holds no size to peel it by
        if (end - Lyrics3TrailerSize >= begin && file.Holds(end - 9, "LYRICS200")) {
            const auto digits = file.Bytes<6>(end - Lyrics3TrailerSize);
            std::int64_t size = 0;
            for (const unsigned char digit : *digits) {
                if (digit < '0' || digit > '9')
                    return std::nullopt;
                size = size * 10 + (digit - '0');
            }
            const std::int64_t total = size + Lyrics3TrailerSize;
            if (end - total < begin || !file.Holds(end - total, "LYRICSBEGIN"))
                return std::nullopt;
            end -= total;
            continue;
        }
        return end;
    }
}

// The length of the MPEG audio frame whose header this is; nothing when it is none.
std::optional<std::int64_t> MpegFrameLength(const std::array<unsigned char, 4>& h)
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

    if (h[0] != 0xFF || (h[1] & 0xE0) != 0xE0)
        return std::nullopt;
    const int version = (h[1] >> 3) & 3; // 0: 2.5, 1: reserved, 2: 2, 3: 1
    const int layer = 4 - ((h[1] >> 1) & 3); // 1, 2, 3; 4: reserved
    const int bitrateIndex = h[2] >> 4;
    const int rateIndex = (h[2] >> 2) & 3;
    const int padding = (h[2] >> 1) & 1;
    if (version == 1 || layer == 4 || bitrateIndex == 0 || bitrateIndex == 15 || rateIndex == 3)
        return std::nullopt;
    const bool v1 = version == 3;
    const std::int64_t bitrate =
        1000LL * (v1 ? BitratesV1[layer - 1][bitrateIndex - 1] : BitratesV2[layer == 1 ? 0 : 1][bitrateIndex - 1]);
    const std::int64_t rate = Rates[v1 ? 0 : version == 2 ? 1 : 2][rateIndex];
    if (layer == 1)
        return (12 * bitrate / rate + padding) * 4;
    if (layer == 3 && !v1)
        return 72 * bitrate / rate + padding;
    return 144 * bitrate / rate + padding;
}

// The audio starts with a frame, and a second stands where the first's length says.
bool StartsWithMpegFrames(const TReader& file, std::int64_t begin, std::int64_t end)
{
    const auto first = file.Bytes<4>(begin);
    const auto length = first ? MpegFrameLength(*first) : std::nullopt;
    if (!length || begin + *length + 4 > end)
        return false;
    const auto second = file.Bytes<4>(begin + *length);
    return second && MpegFrameLength(*second).has_value();
}

// The offset after a FLAC stream's metadata blocks, "fLaC" at begin; nothing when they do not
// check out.
std::optional<std::int64_t> AfterFlacMetadata(const TReader& file, std::int64_t begin)
{
    if (!file.Holds(begin, "fLaC"))
        return std::nullopt;
    std::int64_t at = begin + 4;
    for (bool first = true;; first = false) {
        const auto header = file.Bytes<4>(at);
        if (!header)
            return std::nullopt;
        const int type = (*header)[0] & 0x7F;
        const bool last = ((*header)[0] & 0x80) != 0;
        if (type == 127 || (first && type != 0)) // the stream info comes first
            return std::nullopt;
        at += 4 + (static_cast<std::int64_t>((*header)[1]) << 16 | (*header)[2] << 8 | (*header)[3]);
        if (at > file.Size())
            return std::nullopt;
        if (last)
            return at;
    }
}

bool StartsWithFlacFrame(const TReader& file, std::int64_t begin, std::int64_t end)
{
    const auto sync = file.Bytes<2>(begin);
    return begin + 2 <= end && sync && (*sync)[0] == 0xFF && ((*sync)[1] & 0xFE) == 0xF8;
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
    const TReader file(read, size);
    std::optional<std::int64_t> begin = AfterLeadingTags(file);
    if (begin && kind == TAudioKind::Flac)
        begin = AfterFlacMetadata(file, *begin);
    const std::optional<std::int64_t> end = begin ? BeforeTrailingTags(file, *begin) : std::nullopt;
    if (!end || *end <= *begin)
        return std::nullopt;
    const bool frames =
        kind == TAudioKind::Mp3 ? StartsWithMpegFrames(file, *begin, *end) : StartsWithFlacFrame(file, *begin, *end);
    if (!frames)
        return std::nullopt;
    return TAudioRange{*begin, *end};
}
