/*
 * Serves byte ranges of a file from one window, reading again only when a request is not wholly
 * inside it; the zero check moves that same window.
 */
#include "AudioReader.h"

#include <algorithm>

namespace {

// Many frames at a time, and little to read past a short tag.
constexpr std::int64_t WindowSize = 64 * 1024;

} // namespace

// An empty range passes without a read, as for a tag that has no padding.
bool TAudioReader::Zeros(std::int64_t from, std::int64_t to) const
{
    for (std::int64_t at = from; at < to;) {
        const auto n = static_cast<std::size_t>(std::min(WindowSize, to - at));
        const unsigned char* bytes = At(at, n);
        if (!bytes || std::any_of(bytes, bytes + n, [](unsigned char c) { return c != 0; }))
            return false;
        at += static_cast<std::int64_t>(n);
    }
    return true;
}

const unsigned char* TAudioReader::At(std::int64_t offset, std::size_t n) const
{
    const auto length = static_cast<std::int64_t>(n);
    if (offset < 0 || n == 0 || offset > FSize - length)
        return nullptr;
    const auto held = static_cast<std::int64_t>(FWindow.size());
    if (offset >= FWindowAt && offset + length <= FWindowAt + held)
        return FWindow.data() + (offset - FWindowAt);
    // 4 bytes wanted 100 before the file's end read those 100; a request above WindowSize is read
    // whole.
    const std::int64_t want = std::min(std::max(length, WindowSize), FSize - offset);
    FWindow.resize(static_cast<std::size_t>(want));
    FWindowAt = offset;
    if (!FRead(offset, FWindow.size(), FWindow.data())) {
        // An empty window holds no request, so what a failed read left behind is not served later.
        FWindow.clear();
        return nullptr;
    }
    return FWindow.data();
}
