#include "FlacStream.h"

#include <algorithm>
#include <bit>

namespace {

constexpr std::int64_t BlockHeaderSize = 4;
constexpr std::int64_t StreamInfoSize = 34;
constexpr std::size_t LongestFrameHeader = 16;
// How far back the last frame's header is looked for when the stream info does not say.
constexpr std::int64_t LongestFrameUnknown = 1024 * 1024;

enum class TBlockType { Padding = 1, Application = 2, SeekTable = 3, Comments = 4, CueSheet = 5, Picture = 6 };

constexpr std::int64_t SeekPointSize = 18;
constexpr std::int64_t CueSheetHeaderSize = 396; // the track count is its last byte
constexpr std::int64_t CueSheetCdFlag = 136;     // after the catalog number and the lead-in
constexpr std::int64_t CueTrackHeaderSize = 36;  // the index count is its last byte
constexpr std::int64_t CueTrackNumber = 8;       // after the offset
constexpr std::int64_t CueTrackFlags = 21;       // after the number and the ISRC
constexpr std::int64_t CueIndexSize = 12;
constexpr std::int64_t CueIndexNumber = 8; // after the offset

// Walks lengths through a block, each read at the place it reaches; false when one cannot be read
// or leads past the block's end.
class TFields {
public:
    TFields(const TAudioReader& file, std::int64_t at, std::int64_t end) : FFile(file), FAt(at), FEnd(end) {}

    // Moves on by a length read here, big- or little-endian, and the length itself.
    bool SkipLength(bool littleEndian)
    {
        const auto bytes = FFile.Bytes<4>(FAt);
        if (!bytes)
            return false;
        const std::uint32_t length = littleEndian ? LittleEndian32(bytes->data()) : BigEndian32(bytes->data());
        return Skip(4 + static_cast<std::int64_t>(length));
    }
    bool Skip(std::int64_t n)
    {
        FAt += n;
        return FAt <= FEnd;
    }
    // A count read here, four bytes little-endian.
    [[nodiscard]] std::optional<std::uint32_t> Count() const
    {
        const auto bytes = FFile.Bytes<4>(FAt);
        return bytes ? std::optional<std::uint32_t>(LittleEndian32(bytes->data())) : std::nullopt;
    }
    [[nodiscard]] bool AtEnd() const { return FAt == FEnd; }

private:
    const TAudioReader& FFile;
    std::int64_t FAt;
    const std::int64_t FEnd;
};

// Comments: the vendor's string, then a count of strings, each a length and its bytes.
bool CommentsFill(TFields fields)
{
    if (!fields.SkipLength(true))
        return false;
    const std::optional<std::uint32_t> count = fields.Count();
    if (!count || !fields.Skip(4))
        return false;
    for (std::uint32_t i = 0; i < *count; ++i) {
        if (!fields.SkipLength(true))
            return false;
    }
    return fields.AtEnd();
}

// A picture: its type, a MIME type and a description, its size and colours, and its data.
bool PictureFills(TFields fields)
{
    return fields.Skip(4) && fields.SkipLength(false) && fields.SkipLength(false) && fields.Skip(16) &&
           fields.SkipLength(false) && fields.AtEnd();
}

// Reserved bits, which the format keeps zero.
bool Zero(const unsigned char* from, const unsigned char* to)
{
    return std::all_of(from, to, [](unsigned char c) { return c == 0; });
}

// A cue sheet as its format defines it (decoders refuse others): its header, then tracks of their
// header and indexes, the last the lead-out (170 on a CD, 255 elsewhere) with no index, and at
// least one track before it, each with indexes numbered from 0 or 1 one after the other.
bool CueSheetChecksOut(const TAudioReader& file, std::int64_t at, std::int64_t end)
{
    const unsigned char* header = end - at >= CueSheetHeaderSize ? file.At(at, CueSheetHeaderSize) : nullptr;
    if (!header || (header[CueSheetCdFlag] & 0x7F) != 0 ||
        !Zero(header + CueSheetCdFlag + 1, header + CueSheetHeaderSize - 1))
        return false;
    const bool cd = (header[CueSheetCdFlag] & 0x80) != 0;
    const unsigned tracks = header[CueSheetHeaderSize - 1];
    const unsigned leadOut = cd ? 170 : 255;
    if (tracks < 2)
        return false;
    at += CueSheetHeaderSize;
    for (unsigned i = 0; i < tracks; ++i) {
        const unsigned char* track = end - at >= CueTrackHeaderSize ? file.At(at, CueTrackHeaderSize) : nullptr;
        if (!track || (track[CueTrackFlags] & 0x3F) != 0 ||
            !Zero(track + CueTrackFlags + 1, track + CueTrackHeaderSize - 1))
            return false;
        const unsigned number = track[CueTrackNumber];
        const unsigned indexes = track[CueTrackHeaderSize - 1];
        const bool last = i + 1 == tracks;
        if (number == 0 || (number == leadOut) != last || (indexes == 0) != last)
            return false;
        at += CueTrackHeaderSize;
        unsigned first = 0;
        for (unsigned j = 0; j < indexes; ++j, at += CueIndexSize) {
            const unsigned char* index = end - at >= CueIndexSize ? file.At(at, CueIndexSize) : nullptr;
            if (!index || !Zero(index + CueIndexNumber + 1, index + CueIndexSize))
                return false;
            first = j == 0 ? index[CueIndexNumber] : first;
            if (first > 1 || index[CueIndexNumber] != first + j)
                return false;
        }
    }
    return at == end;
}

// A block that tag editors write, whose own structure checks out: padding of zeros; comments or a
// picture whose parts fill it; a cue sheet as its format defines it; a seek table of whole points;
// an application block with its id, whose data only the application knows.
bool TagBlockChecksOut(const TAudioReader& file, int type, std::int64_t at, std::int64_t end)
{
    const TFields fields(file, at, end);
    switch (static_cast<TBlockType>(type)) {
    case TBlockType::Padding:
        return file.Zeros(at, end);
    case TBlockType::Application:
        return end - at >= 4;
    case TBlockType::SeekTable:
        return (end - at) % SeekPointSize == 0;
    case TBlockType::Comments:
        return CommentsFill(fields);
    case TBlockType::CueSheet:
        return CueSheetChecksOut(file, at, end);
    case TBlockType::Picture:
        return PictureFills(fields);
    default:
        return false;
    }
}

std::int64_t BlockLength(const unsigned char* header)
{
    return static_cast<std::int64_t>(header[1]) << 16 | header[2] << 8 | header[3];
}

unsigned char Crc8(const unsigned char* bytes, std::size_t n)
{
    unsigned crc = 0;
    for (std::size_t i = 0; i < n; ++i) {
        crc ^= bytes[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x80) ? (crc << 1 ^ 0x07) & 0xFF : crc << 1 & 0xFF;
    }
    return static_cast<unsigned char>(crc);
}

std::uint16_t Crc16(const unsigned char* bytes, std::size_t n)
{
    static constexpr auto Table = [] {
        std::array<std::uint16_t, 256> table{};
        for (unsigned i = 0; i < 256; ++i) {
            unsigned crc = i << 8;
            for (int bit = 0; bit < 8; ++bit)
                crc = (crc & 0x8000) ? (crc << 1 ^ 0x8005) & 0xFFFF : crc << 1 & 0xFFFF;
            table[i] = static_cast<std::uint16_t>(crc);
        }
        return table;
    }();
    unsigned crc = 0;
    for (std::size_t i = 0; i < n; ++i)
        crc = (crc << 8 & 0xFFFF) ^ Table[(crc >> 8) ^ bytes[i]];
    return static_cast<std::uint16_t>(crc);
}

// The length of the frame header at the start of these n bytes, its CRC-8 included; nothing
// when it is none.
std::optional<std::size_t> FrameHeaderLength(const unsigned char* h, std::size_t n)
{
    if (n < 6 || h[0] != 0xFF || (h[1] & 0xFE) != 0xF8)
        return std::nullopt;
    const int blockSize = h[2] >> 4;
    const int rate = h[2] & 15;
    const int channels = h[3] >> 4;
    const int sampleSize = h[3] >> 1 & 7;
    if (blockSize == 0 || rate == 15 || channels > 10 || sampleSize == 3 || (h[3] & 1))
        return std::nullopt;
    // The frame's or first sample's number, coded as UTF-8 codes characters, in up to 7 bytes.
    const int ones = std::countl_one(h[4]);
    if (ones == 1 || ones > 7)
        return std::nullopt;
    std::size_t length = 5 + static_cast<std::size_t>(ones == 0 ? 0 : ones - 1);
    if (length > n)
        return std::nullopt;
    for (std::size_t i = 5; i < length; ++i) {
        if ((h[i] & 0xC0) != 0x80)
            return std::nullopt;
    }
    length += blockSize == 6 ? 1 : blockSize == 7 ? 2 : 0;
    length += rate == 12 ? 1 : rate == 13 || rate == 14 ? 2 : 0;
    if (length >= n || Crc8(h, length) != h[length])
        return std::nullopt;
    return length + 1;
}

} // namespace

std::optional<TFlacLayout> FlacLayoutAt(const TAudioReader& file, std::int64_t begin)
{
    const auto info = file.Bytes<BlockHeaderSize>(begin + 4);
    if (!file.Holds(begin, "fLaC") || !info || ((*info)[0] & 0x7F) != 0 || BlockLength(info->data()) != StreamInfoSize)
        return std::nullopt;
    const std::int64_t infoBegin = begin + 4 + BlockHeaderSize;
    const auto longest = file.Bytes<3>(infoBegin + 7);
    if (!longest)
        return std::nullopt;
    TFlacLayout layout{{infoBegin, infoBegin + StreamInfoSize},
                       0,
                       static_cast<std::int64_t>((*longest)[0]) << 16 | (*longest)[1] << 8 | (*longest)[2]};
    std::int64_t at = infoBegin + StreamInfoSize;
    for (bool last = ((*info)[0] & 0x80) != 0; !last;) {
        const auto header = file.Bytes<BlockHeaderSize>(at);
        const std::int64_t end = header ? at + BlockHeaderSize + BlockLength(header->data()) : 0;
        if (!header || end > file.Size() || !TagBlockChecksOut(file, (*header)[0] & 0x7F, at + BlockHeaderSize, end))
            return std::nullopt;
        last = ((*header)[0] & 0x80) != 0;
        at = end;
    }
    layout.FramesBegin = at;
    return layout;
}

std::optional<std::int64_t> FlacFrameHeaderLength(const unsigned char* bytes, std::size_t n)
{
    const std::optional<std::size_t> length = FrameHeaderLength(bytes, n);
    if (!length)
        return std::nullopt;
    return static_cast<std::int64_t>(*length);
}

std::optional<std::int64_t> FlacFrameHeaderAt(const TAudioReader& file, std::int64_t at)
{
    const auto n = static_cast<std::size_t>(std::clamp<std::int64_t>(file.Size() - at, 0, LongestFrameHeader));
    const unsigned char* bytes = file.At(at, n);
    return bytes ? FlacFrameHeaderLength(bytes, n) : std::nullopt;
}

bool HoldsFlacFrameHeader(const TAudioReader& file, std::int64_t from, std::int64_t to)
{
    for (std::int64_t at = from; at < to; ++at) {
        if (FlacFrameHeaderAt(file, at))
            return true;
    }
    return false;
}

bool FlacFrameEndsAt(const TAudioReader& file, std::int64_t from, std::int64_t end, std::int64_t longestFrame)
{
    const std::int64_t start = std::max(from, end - (longestFrame > 0 ? longestFrame : LongestFrameUnknown));
    const auto n = static_cast<std::size_t>(std::max<std::int64_t>(end - start, 0));
    const unsigned char* bytes = file.At(start, n);
    if (!bytes || n < 2)
        return false;
    const unsigned stored = static_cast<unsigned>(bytes[n - 2]) << 8 | bytes[n - 1];
    // The nearest header before end whose frame's CRC-16 checks: a false header inside the last
    // frame has one chance in 2^24 of passing both checks.
    for (std::size_t i = n - 2; i-- > 0;) {
        if (bytes[i] != 0xFF || (bytes[i + 1] & 0xFE) != 0xF8)
            continue;
        const std::optional<std::size_t> header = FrameHeaderLength(bytes + i, n - 2 - i);
        if (header && Crc16(bytes + i, n - 2 - i) == stored)
            return true;
    }
    return false;
}
