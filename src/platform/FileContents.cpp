#include "FileContents.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <unistd.h>
#include <xxhash.h>

namespace {

// Large enough that a read costs little beside the copy, small enough for several readers.
constexpr std::size_t ChunkSize = 256 * 1024;

// Reads the next piece of a file from offset, at most length bytes; its length, 0 at the end,
// -1 on a failure.
ssize_t ReadChunk(const TFd& file, char* buffer, off_t offset, std::size_t length = ChunkSize)
{
    for (;;) {
        const ssize_t n = ::pread(file.Get(), buffer, length, offset);
        if (n >= 0 || errno != EINTR)
            return n;
    }
}

void ReadAhead(const TFd& file)
{
    ::posix_fadvise(file.Get(), 0, 0, POSIX_FADV_SEQUENTIAL);
}

struct TXxhFree {
    void operator()(XXH3_state_t* state) const { XXH3_freeState(state); }
};
using THashState = std::unique_ptr<XXH3_state_t, TXxhFree>;

THashState NewHash()
{
    THashState state(XXH3_createState());
    if (!state || XXH3_64bits_reset(state.get()) != XXH_OK)
        return nullptr;
    return state;
}

std::int64_t Length(const TByteRange& range)
{
    return range.End - range.Begin;
}

// Whether length bytes of one file from atA are those of another from atB, read through the
// buffers given; nothing when either could not be read that far.
std::optional<bool> SameBytes(const TFd& a, std::int64_t atA, const TFd& b, std::int64_t atB, std::int64_t length,
                              char* bufferA, char* bufferB, const TStopTest& stop)
{
    for (std::int64_t done = 0; done < length;) {
        if (stop && stop())
            return std::nullopt;
        const auto want = static_cast<std::size_t>(std::min<std::int64_t>(ChunkSize, length - done));
        const ssize_t na = ReadChunk(a, bufferA, static_cast<off_t>(atA + done), want);
        const ssize_t nb = ReadChunk(b, bufferB, static_cast<off_t>(atB + done), want);
        if (na <= 0 || nb <= 0)
            return std::nullopt; // shorter than it was
        if (na != nb || std::memcmp(bufferA, bufferB, static_cast<std::size_t>(na)) != 0)
            return false;
        done += na;
    }
    return true;
}

} // namespace

std::optional<TAudioRange> AudioRangeOf(const TFd& file, TAudioKind kind, std::int64_t size)
{
    ReadAhead(file); // an MP3's frames are walked from its start to its end
    return AudioRangeOf(kind, size, [&](std::int64_t offset, std::size_t n, unsigned char* into) {
        return ReadChunk(file, reinterpret_cast<char*>(into), static_cast<off_t>(offset), n) == static_cast<ssize_t>(n);
    });
}

std::optional<TContentHashes> HashContents(const TFd& file, const std::optional<TAudioRange>& audio,
                                           const TStopTest& stop)
{
    const THashState whole = NewHash();
    const THashState audioHash = audio ? NewHash() : nullptr;
    if (!whole || (audio && !audioHash))
        return std::nullopt;
    ReadAhead(file);
    const auto buffer = std::make_unique<char[]>(ChunkSize);
    for (off_t offset = 0;;) {
        if (stop && stop())
            return std::nullopt;
        const ssize_t n = ReadChunk(file, buffer.get(), offset);
        if (n < 0)
            return std::nullopt;
        if (n == 0)
            break;
        XXH3_64bits_update(whole.get(), buffer.get(), static_cast<std::size_t>(n));
        if (audio) {
            // The parts of this chunk that are audio, in the file's order, as they are compared.
            for (const TByteRange& piece : audio->Pieces()) {
                const std::int64_t from = std::max<std::int64_t>(piece.Begin, offset);
                const std::int64_t to = std::min<std::int64_t>(piece.End, offset + n);
                if (from < to)
                    XXH3_64bits_update(audioHash.get(), buffer.get() + (from - offset),
                                       static_cast<std::size_t>(to - from));
            }
        }
        offset += n;
    }
    TContentHashes hashes{XXH3_64bits_digest(whole.get()), std::nullopt};
    if (audio)
        hashes.Audio = XXH3_64bits_digest(audioHash.get());
    return hashes;
}

std::optional<bool> SameRanges(const TFd& a, const TAudioRange& inA, const TFd& b, const TAudioRange& inB,
                               const TStopTest& stop)
{
    const auto piecesA = inA.Pieces();
    const auto piecesB = inB.Pieces();
    for (std::size_t i = 0; i < piecesA.size(); ++i) {
        if (Length(piecesA[i]) != Length(piecesB[i]))
            return false;
    }
    ReadAhead(a);
    ReadAhead(b);
    const auto bufferA = std::make_unique<char[]>(ChunkSize);
    const auto bufferB = std::make_unique<char[]>(ChunkSize);
    for (std::size_t i = 0; i < piecesA.size(); ++i) {
        const std::optional<bool> same =
            SameBytes(a, piecesA[i].Begin, b, piecesB[i].Begin, Length(piecesA[i]), bufferA.get(), bufferB.get(), stop);
        if (same != true)
            return same;
    }
    return true;
}
