#include "AudioLook.h"

#include "AudioReader.h"
#include "AudioTags.h"
#include "FlacStream.h"
#include "MpegFrames.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <unistd.h>
#include <xxhash.h>

namespace {

// What is read at each end, as the yardstick of a look past tags reads: an MP3's first frame
// behind a tag without a cover, a FLAC's metadata without a picture, every tag at the end but a
// long one.
constexpr std::int64_t EndSize = AudioLookEnd;
constexpr std::int64_t Id3v2HeaderSize = 10;
constexpr std::int64_t MpegHeaderSize = 4;
constexpr std::int64_t FlacBlockHeaderSize = 4;
constexpr std::int64_t StreamInfoSize = 34;
constexpr std::int64_t LongestFlacFrameHeader = 16;

// A run of a file's bytes, read once.
struct TPiece {
    std::int64_t At = 0;
    std::int64_t Length = 0;                  // 0 until read
    std::array<unsigned char, EndSize> Bytes; // read before use: a look zeroes nothing

    [[nodiscard]] bool Holds(std::int64_t offset, std::int64_t n) const
    {
        return Length > 0 && offset >= At && offset + n <= At + Length;
    }
};

// The bytes a look reads: the file's head and its tail, each read once when first wanted, and a
// window read where something lies between them (the header of a block after a picture).
class TLookReads {
public:
    TLookReads(const TReadAt& read, std::int64_t size) : FRead(read), FSize(size) {}

    // The n bytes at an offset (n at most EndSize), valid until the next window is read; nullptr
    // when they do not all lie in the file or cannot be read. A window read there takes ahead
    // bytes, or n if more.
    [[nodiscard]] const unsigned char* At(std::int64_t offset, std::int64_t n, std::int64_t ahead)
    {
        if (FFailed || offset < 0 || n <= 0 || n > EndSize || offset > FSize - n)
            return nullptr;
        TPiece* piece = Holding(offset, n);
        if (!piece) {
            piece = &FWindow;
            if (FFailed || !Fill(FWindow, offset, std::min(std::max(n, ahead), FSize - offset)))
                return nullptr;
        }
        return piece->Bytes.data() + (offset - piece->At);
    }

    // Reads n bytes at an offset into a buffer, as the tag parsers read: from the ends where they
    // lie there, else from the file (a long tag at the end).
    [[nodiscard]] bool Copy(std::int64_t offset, std::size_t n, unsigned char* into)
    {
        const auto length = static_cast<std::int64_t>(n);
        if (const TPiece* piece = FFailed ? nullptr : Holding(offset, length)) {
            std::memcpy(into, piece->Bytes.data() + (offset - piece->At), n);
            return true;
        }
        FFailed = FFailed || !FRead(offset, n, into);
        return !FFailed;
    }

private:
    // The piece that holds these bytes, an end read now if they lie in it; nullptr when none does.
    TPiece* Holding(std::int64_t offset, std::int64_t n)
    {
        const std::int64_t headLength = std::min(EndSize, FSize);
        const std::int64_t tailAt = std::max<std::int64_t>(0, FSize - EndSize);
        for (TPiece* piece : {&FHead, &FTail, &FWindow}) {
            if (piece->Holds(offset, n))
                return piece;
        }
        if (FHead.Length == 0 && offset + n <= headLength)
            return Fill(FHead, 0, headLength) ? &FHead : nullptr;
        if (FTail.Length == 0 && offset >= tailAt && offset + n <= FSize)
            return Fill(FTail, tailAt, FSize - tailAt) ? &FTail : nullptr;
        return nullptr;
    }

    bool Fill(TPiece& piece, std::int64_t at, std::int64_t length)
    {
        piece.Length = 0;
        if (!FRead(at, static_cast<std::size_t>(length), piece.Bytes.data())) {
            FFailed = true;
            return false;
        }
        piece.At = at;
        piece.Length = length;
        return true;
    }

    const TReadAt& FRead;
    const std::int64_t FSize;
    TPiece FHead;
    TPiece FTail;
    TPiece FWindow;
    // A read failed: the file is not what its size said, and nothing more is read of it.
    bool FFailed = false;
};

// The offset after the ID3v2 tags at the start, by the lengths their headers give; nothing when
// a header is none or leads past the end.
std::optional<std::int64_t> AfterLeadingHeaders(TLookReads& reads, std::int64_t size)
{
    std::int64_t at = 0;
    for (const unsigned char* id = reads.At(at, 3, EndSize); id && std::memcmp(id, "ID3", 3) == 0;
         id = reads.At(at, 3, EndSize)) {
        const unsigned char* bytes = reads.At(at, Id3v2HeaderSize, EndSize);
        if (!bytes)
            return std::nullopt;
        std::array<unsigned char, Id3v2HeaderSize> header{};
        std::memcpy(header.data(), bytes, header.size());
        const std::optional<std::int64_t> length = Id3v2TagLength(header);
        if (!length || *length > size - at)
            return std::nullopt;
        at += *length;
    }
    return at;
}

// Where the tags at the end begin, none reaching before floor, read as their parsers read them.
std::optional<std::int64_t> StartOfTrailingTags(TLookReads& reads, std::int64_t size, std::int64_t floor)
{
    const TReadAt copy = [&](std::int64_t offset, std::size_t n, unsigned char* into) {
        return reads.Copy(offset, n, into);
    };
    return StartOfTrailingTags(TAudioReader(copy, size), floor);
}

std::optional<TAudioLook> Looked(TLookReads& reads, std::int64_t begin, std::int64_t end)
{
    const std::int64_t length = end - begin;
    const unsigned char* middle = reads.At(begin + length / 2, 1, 1);
    if (!middle)
        return std::nullopt;
    return TAudioLook{begin, length, *middle, std::nullopt};
}

// An MP3's audio: from a frame header right after the tags at the start to the tags at the end.
std::optional<TAudioLook> Mp3Look(TLookReads& reads, std::int64_t size, std::int64_t begin)
{
    const unsigned char* header = reads.At(begin, MpegHeaderSize, MpegHeaderSize);
    if (!header || !IsMpegFrameHeader(BigEndian32(header)))
        return std::nullopt;
    const std::optional<std::int64_t> end = StartOfTrailingTags(reads, size, begin);
    return end && *end > begin ? Looked(reads, begin, *end) : std::nullopt;
}

// A FLAC's audio: its metadata blocks walked by their lengths, never read, from the stream info
// to a frame header, then the frames to the tags at the end.
std::optional<TAudioLook> FlacLook(TLookReads& reads, std::int64_t size, std::int64_t begin)
{
    const unsigned char* info = reads.At(begin, 4 + FlacBlockHeaderSize + StreamInfoSize, EndSize);
    if (!info || std::memcmp(info, "fLaC", 4) != 0 || (info[4] & 0x7F) != 0 ||
        (info[5] << 16 | info[6] << 8 | info[7]) != StreamInfoSize)
        return std::nullopt;
    const std::uint64_t streamInfo = XXH3_64bits(info + 4 + FlacBlockHeaderSize, StreamInfoSize);
    std::int64_t at = begin + 4 + FlacBlockHeaderSize + StreamInfoSize;
    for (bool last = (info[4] & 0x80) != 0; !last;) {
        const unsigned char* block = reads.At(at, FlacBlockHeaderSize, EndSize);
        if (!block)
            return std::nullopt;
        last = (block[0] & 0x80) != 0;
        at += FlacBlockHeaderSize + (block[1] << 16 | block[2] << 8 | block[3]);
        if (at > size)
            return std::nullopt;
    }
    const std::int64_t n = std::min(LongestFlacFrameHeader, size - at);
    const unsigned char* frame = reads.At(at, n, n);
    const std::optional<std::int64_t> header =
        frame ? FlacFrameHeaderLength(frame, static_cast<std::size_t>(n)) : std::nullopt;
    const std::optional<std::int64_t> end = header ? StartOfTrailingTags(reads, size, at) : std::nullopt;
    std::optional<TAudioLook> look = end && *end > at + *header ? Looked(reads, at, *end) : std::nullopt;
    if (look)
        look->StreamInfo = streamInfo;
    return look;
}

} // namespace

std::optional<TAudioLook> AudioLookOf(TAudioKind kind, std::int64_t size, const TReadAt& read)
{
    if (kind == TAudioKind::None || size <= 0)
        return std::nullopt;
    TLookReads reads(read, size);
    const std::optional<std::int64_t> begin = AfterLeadingHeaders(reads, size);
    if (!begin)
        return std::nullopt;
    return kind == TAudioKind::Mp3 ? Mp3Look(reads, size, *begin) : FlacLook(reads, size, *begin);
}

std::optional<TAudioLook> AudioLookOf(const TFd& file, TAudioKind kind, std::int64_t size)
{
    return AudioLookOf(kind, size, [&](std::int64_t offset, std::size_t n, unsigned char* into) {
        for (;;) {
            const ssize_t got = ::pread(file.Get(), into, n, offset);
            if (got < 0 && errno == EINTR)
                continue;
            return got == static_cast<ssize_t>(n);
        }
    });
}

TFileProbe AudioProbeOf(std::int64_t size, const TAudioLook& look)
{
    constexpr std::uint8_t StreamInfoBits = 0x7F;
    const auto streamInfo = static_cast<std::uint8_t>(look.StreamInfo.value_or(0) & StreamInfoBits);
    return {size, look.MiddleByte, true, static_cast<std::uint32_t>(look.Length),
            static_cast<std::uint8_t>(TFileProbe::AudioMark | streamInfo)};
}
