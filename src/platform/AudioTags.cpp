#include "AudioTags.h"

#include <algorithm>
#include <array>
#include <utility>

namespace {

constexpr std::int64_t Id3v2HeaderSize = 10;
constexpr std::int64_t Id3v1Size = 128;
constexpr std::int64_t Id3v1ExtendedSize = 227; // "TAG+", just before the tag
constexpr std::int64_t ApeFooterSize = 32;      // the header's size too
constexpr std::uint32_t ApeHasHeader = 1U << 31;
constexpr std::uint32_t ApeIsHeader = 1U << 29;
constexpr std::int64_t ApeLongestKey = 255;
constexpr std::int64_t Lyrics3BeginSize = 11;      // "LYRICSBEGIN"
constexpr std::int64_t Lyrics3TrailerSize = 15;    // six digits of size and "LYRICS200"
constexpr std::int64_t Lyrics3FieldHeaderSize = 8; // a three-letter id and five digits of size

std::uint32_t SyncSafe(const unsigned char* b)
{
    return static_cast<std::uint32_t>(b[0]) << 21 | static_cast<std::uint32_t>(b[1]) << 14 |
           static_cast<std::uint32_t>(b[2]) << 7 | b[3];
}

// The frames of an ID3v2 tag fill it up to its padding, and the padding is zeros: false when a
// frame cannot be made out, or is a SEEK frame (which says more tags follow, inside the audio).
bool FramesCheckOut(const TAudioReader& file, std::int64_t at, std::int64_t end, int major, unsigned flags)
{
    const std::int64_t headerSize = major == 2 ? 6 : 10;
    const std::size_t idSize = major == 2 ? 3 : 4;
    if (major > 2 && (flags & 0x40)) { // an extended header first
        const auto size = file.Bytes<4>(at);
        if (!size)
            return false;
        at += major == 3 ? 4 + static_cast<std::int64_t>(BigEndian32(size->data())) : SyncSafe(size->data());
    }
    while (at + headerSize <= end) {
        const unsigned char* header = file.At(at, static_cast<std::size_t>(headerSize));
        if (!header)
            return false;
        if (header[0] == 0)
            break; // padding from here on
        if (!std::all_of(header, header + idSize,
                         [](unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }))
            return false;
        if (std::memcmp(header, "SEEK", 4) == 0)
            return false;
        const std::uint32_t size = major == 2   ? BigEndian32(header + 2) & 0xFFFFFF
                                   : major == 3 ? BigEndian32(header + 4)
                                                : SyncSafe(header + 4);
        at += headerSize + size;
    }
    return at <= end && file.Zeros(at, end);
}

// An ID3v2.4 footer: the header's copy, "3DI" for "ID3".
bool FooterMatches(const TAudioReader& file, const std::array<unsigned char, Id3v2HeaderSize>& header, std::int64_t at)
{
    const auto footer = file.Bytes<Id3v2HeaderSize>(at);
    return footer && std::memcmp(footer->data(), "3DI", 3) == 0 &&
           std::memcmp(footer->data() + 3, header.data() + 3, Id3v2HeaderSize - 3) == 0;
}

// The number written in N decimal digits at an offset; nothing when they are not all digits.
template <std::size_t N> std::optional<std::int64_t> Digits(const TAudioReader& file, std::int64_t at)
{
    const auto digits = file.Bytes<N>(at);
    if (!digits)
        return std::nullopt;
    std::int64_t n = 0;
    for (const unsigned char digit : *digits) {
        if (digit < '0' || digit > '9')
            return std::nullopt;
        n = n * 10 + (digit - '0');
    }
    return n;
}

// The items of an APE tag fill exactly the bytes from at to end, count of them: each a value
// size, flags, a key of printable ASCII ended by a zero, and the value.
bool ApeItemsFill(const TAudioReader& file, std::int64_t at, std::int64_t end, std::uint32_t count)
{
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::int64_t keyAt = at + 8;
        const auto sizeAndFlags = file.Bytes<8>(at);
        if (!sizeAndFlags || keyAt >= end)
            return false;
        const auto room = static_cast<std::size_t>(std::min(ApeLongestKey + 1, end - keyAt));
        const unsigned char* key = file.At(keyAt, room);
        const auto* zero = key ? static_cast<const unsigned char*>(std::memchr(key, 0, room)) : nullptr;
        if (!zero || zero - key < 2 || !std::all_of(key, zero, [](unsigned char c) { return c >= 0x20 && c <= 0x7E; }))
            return false;
        at = keyAt + (zero - key) + 1 + LittleEndian32(sizeAndFlags->data());
        if (at > end)
            return false;
    }
    return at == end;
}

// The start of the APEv2 (or v1) tag whose footer ends at end: its items fill exactly the size
// the footer gives, and the header it says it has agrees with it.
std::optional<std::int64_t> ApeTagStart(const TAudioReader& file, std::int64_t end, std::int64_t floor)
{
    const auto footer = file.Bytes<ApeFooterSize>(end - ApeFooterSize);
    if (!footer)
        return std::nullopt;
    const std::uint32_t version = LittleEndian32(footer->data() + 8);
    const std::uint32_t size = LittleEndian32(footer->data() + 12); // the items and the footer
    const std::uint32_t count = LittleEndian32(footer->data() + 16);
    const std::uint32_t flags = LittleEndian32(footer->data() + 20);
    if ((version != 1000 && version != 2000) || (flags & ApeIsHeader) || size < ApeFooterSize)
        return std::nullopt;
    const std::int64_t items = end - size;
    const bool hasHeader = version == 2000 && (flags & ApeHasHeader);
    const std::int64_t start = items - (hasHeader ? ApeFooterSize : 0);
    if (start < floor)
        return std::nullopt;
    if (hasHeader) {
        const auto header = file.Bytes<ApeFooterSize>(start);
        if (!header || std::memcmp(header->data(), footer->data(), 20) != 0 ||
            !(LittleEndian32(header->data() + 20) & ApeIsHeader))
            return std::nullopt;
    }
    if (!ApeItemsFill(file, items, end - ApeFooterSize, count))
        return std::nullopt;
    return start;
}

// The start of the Lyrics3v2 block that ends at end: its fields (a three-letter id, five digits
// of size, the data) fill exactly the size it gives.
std::optional<std::int64_t> Lyrics3Start(const TAudioReader& file, std::int64_t end, std::int64_t floor)
{
    const std::int64_t fieldsEnd = end - Lyrics3TrailerSize;
    const std::optional<std::int64_t> size = Digits<6>(file, fieldsEnd);
    if (!size || *size < Lyrics3BeginSize || fieldsEnd - *size < floor || !file.Holds(fieldsEnd - *size, "LYRICSBEGIN"))
        return std::nullopt;
    const std::int64_t start = fieldsEnd - *size;
    for (std::int64_t at = start + Lyrics3BeginSize; at < fieldsEnd;) {
        const auto id = file.Bytes<3>(at);
        const std::optional<std::int64_t> length = Digits<5>(file, at + 3);
        if (!id || !length ||
            !std::all_of(id->begin(), id->end(), [](unsigned char c) { return c >= 'A' && c <= 'Z'; }))
            return std::nullopt;
        at += Lyrics3FieldHeaderSize + *length;
        if (at > fieldsEnd)
            return std::nullopt;
    }
    return start;
}

// The fields of an extended ID3v1 tag after its "TAG+": title, artist, album, a speed, a genre,
// a start and an end time.
constexpr std::array<std::int64_t, 7> Id3v1ExtendedFields = {60, 60, 60, 1, 30, 6, 6};
constexpr std::size_t Id3v1ExtendedSpeed = 3;
constexpr unsigned char FastestSpeed = 4;

// Text of printable characters, then zeros to the field's end.
bool IsPaddedText(const unsigned char* field, std::int64_t n)
{
    const unsigned char* end = field + n;
    const unsigned char* zero = std::find(field, end, 0);
    return std::all_of(field, zero, [](unsigned char c) { return c >= 0x20 && c != 0x7F; }) &&
           std::all_of(zero, end, [](unsigned char c) { return c == 0; });
}

// An extended ID3v1 tag's fields each hold what they are for: anything else there is not a tag.
bool Id3v1ExtendedChecksOut(const TAudioReader& file, std::int64_t at)
{
    const unsigned char* tag = file.At(at, Id3v1ExtendedSize);
    if (!tag)
        return false;
    std::int64_t offset = 4;
    for (std::size_t i = 0; i < Id3v1ExtendedFields.size(); ++i) {
        const unsigned char* field = tag + offset;
        if (i == Id3v1ExtendedSpeed ? *field > FastestSpeed : !IsPaddedText(field, Id3v1ExtendedFields[i]))
            return false;
        offset += Id3v1ExtendedFields[i];
    }
    return true;
}

// The start of the ID3v1 tag that ends at end, with the extended tag before it if there is one;
// nothing when that extended tag does not check out.
std::optional<std::int64_t> Id3v1Start(const TAudioReader& file, std::int64_t end, std::int64_t floor)
{
    const std::int64_t start = end - Id3v1Size;
    if (start - Id3v1ExtendedSize < floor || !file.Holds(start - Id3v1ExtendedSize, "TAG+"))
        return start;
    if (!Id3v1ExtendedChecksOut(file, start - Id3v1ExtendedSize))
        return std::nullopt;
    return start - Id3v1ExtendedSize;
}

} // namespace

std::optional<std::int64_t> Id3v2TagLength(const std::array<unsigned char, Id3v2HeaderSize>& header)
{
    if (std::memcmp(header.data(), "ID3", 3) != 0)
        return std::nullopt;
    const int major = header[3];
    const unsigned flags = header[5];
    const unsigned defined = major == 2 ? 0xC0U : major == 3 ? 0xE0U : 0xF0U; // by version
    if (major < 2 || major > 4 || header[4] == 0xFF || (flags & ~defined) != 0)
        return std::nullopt;
    for (std::size_t i = 6; i < 10; ++i) {
        if (header[i] >= 0x80)
            return std::nullopt;
    }
    const bool footer = major == 4 && (flags & 0x10);
    return Id3v2HeaderSize + SyncSafe(header.data() + 6) + (footer ? Id3v2HeaderSize : 0);
}

std::optional<std::int64_t> AfterLeadingTags(const TAudioReader& file)
{
    std::int64_t at = 0;
    while (file.Holds(at, "ID3")) {
        const auto header = file.Bytes<Id3v2HeaderSize>(at);
        const std::optional<std::int64_t> length = header ? Id3v2TagLength(*header) : std::nullopt;
        if (!length)
            return std::nullopt;
        const int major = (*header)[3];
        const unsigned flags = (*header)[5];
        const std::int64_t end = at + Id3v2HeaderSize + SyncSafe(header->data() + 6);
        const bool footer = major == 4 && (flags & 0x10);
        const std::int64_t next = at + *length;
        if (next > file.Size() || !FramesCheckOut(file, at + Id3v2HeaderSize, end, major, flags))
            return std::nullopt;
        if (footer && !FooterMatches(file, *header, end))
            return std::nullopt;
        at = next;
    }
    return at;
}

std::optional<std::int64_t> StartOfTrailingTags(const TAudioReader& file, std::int64_t floor)
{
    std::int64_t end = file.Size();
    bool id3v1 = false;
    for (;;) {
        std::optional<std::int64_t> start;
        if (end - ApeFooterSize >= floor && file.Holds(end - ApeFooterSize, "APETAGEX"))
            start = ApeTagStart(file, end, floor);
        else if (end - Lyrics3TrailerSize >= floor && file.Holds(end - 9, "LYRICS200"))
            start = Lyrics3Start(file, end, floor);
        else if (end - 9 >= floor && file.Holds(end - 9, "LYRICSEND"))
            return std::nullopt; // Lyrics3 version 1 holds no size to prove it by
        else if (end - Id3v1Size >= floor && file.Holds(end - Id3v1Size, "TAG")) {
            if (std::exchange(id3v1, true))
                return std::nullopt; // decoders are handed every ID3v1 but the last: one more is audio
            start = Id3v1Start(file, end, floor);
        } else
            return end;
        if (!start)
            return std::nullopt;
        end = *start;
    }
}
