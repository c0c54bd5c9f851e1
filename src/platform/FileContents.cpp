#include "FileContents.h"

#include "FileOps.h"

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <xxhash.h>

namespace {

// Large enough that a read costs little beside the copy, small enough for several readers.
constexpr std::size_t ChunkSize = 256 * 1024;

// Reads the next piece of a file from offset; its length, 0 at the end, -1 on a failure.
ssize_t ReadChunk(const TFd& file, char* buffer, off_t offset)
{
    for (;;) {
        const ssize_t n = ::pread(file.Get(), buffer, ChunkSize, offset);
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

} // namespace

std::optional<std::uint64_t> HashContents(const TFd& file, const TStopTest& stop)
{
    const std::unique_ptr<XXH3_state_t, TXxhFree> state(XXH3_createState());
    if (!state || XXH3_64bits_reset(state.get()) != XXH_OK)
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
            return XXH3_64bits_digest(state.get());
        XXH3_64bits_update(state.get(), buffer.get(), static_cast<std::size_t>(n));
        offset += n;
    }
}

std::optional<bool> SameContents(const TFd& a, const TFd& b, const TStopTest& stop)
{
    ReadAhead(a);
    ReadAhead(b);
    const auto bufferA = std::make_unique<char[]>(ChunkSize);
    const auto bufferB = std::make_unique<char[]>(ChunkSize);
    for (off_t offset = 0;;) {
        if (stop && stop())
            return std::nullopt;
        const ssize_t na = ReadChunk(a, bufferA.get(), offset);
        const ssize_t nb = ReadChunk(b, bufferB.get(), offset);
        if (na < 0 || nb < 0)
            return std::nullopt;
        if (na != nb || std::memcmp(bufferA.get(), bufferB.get(), static_cast<std::size_t>(na)) != 0)
            return false;
        if (na == 0)
            return true;
        offset += na;
    }
}
