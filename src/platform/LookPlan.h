#pragma once

#include <cstddef>
#include <cstdint>

// How a search looks at the files it finds: how each is opened, and whether the byte at its
// middle is read then or later. Decided here from what is known of the files and their folder,
// without a call to the system; the pool's executors (TPlainLooks, TRingLooks, TRingReads) carry
// it out.

// What a search opens, and which middle bytes it reads as it opens them.
enum class TOpening {
    None,      // entries are only looked at: no file is opened
    ReadAsked, // every regular file is opened; its byte is read only when asked for
    // As ReadAsked, and its byte is read then too when it is already in memory; where that
    // cannot be asked (overlayfs), when a file of its size was looked at before it, since the
    // byte of a size that repeats is read anyway.
    ReadCached,
    ReadEvery, // every regular file is opened and its byte read then
    // As ReadCached, and a music file (mp3, flac) whose audio can be told is looked at then in
    // place of its middle byte (TAudioLook), since its size tells nothing of its copies. Files
    // are looked at alone: a look reads both ends of a file, which may wait for the disk.
    LookPastTags,
};

// What is known of a folder's files before they are looked at.
struct TLookFacts {
    TOpening Opening = TOpening::None;
    // Its files keep their pages with files below them (overlayfs): what of them is in memory
    // cannot be asked, and a byte read from memory may wait for the disk after all.
    bool PagesBelow = false;
};

// How the files a thread takes at once are opened.
enum class TOpenHow : std::uint8_t {
    ByName,   // not opened: only asked about by name
    Alone,    // each with calls of its own
    Together, // their opens, then their reads and closes, handed to the kernel together (a ring)
};

// When a file's middle byte is read, once the file is open.
enum class TByteRead : std::uint8_t {
    WhenAsked,     // only when asked for: once another file of its size is found
    Now,           // now
    NowIfInMemory, // now when it is in memory, without waiting for the disk; else when asked
    NowIfSizeSeen, // now when a file of its size was looked at before it; else when asked
};

// How `files` of a folder taken at once are opened; ringOffered: a ring is free for them. Files
// go together only where nothing in a run waits for the disk while its other files are open and
// locked: not where every byte is read (from the disk), nor where memory cannot be asked.
[[nodiscard]] TOpenHow OpenHowOf(const TLookFacts& facts, std::size_t files, bool ringOffered);

// When the byte of an opened file of this size is read. An empty file has no middle byte.
[[nodiscard]] TByteRead ByteReadOf(const TLookFacts& facts, std::int64_t size);

// How the middle bytes asked for once files were looked at (the first file of a size when a
// second comes, the later ones as they are found) are read.
enum class TReadHow : std::uint8_t {
    Alone,    // one at a time, each with calls of its own
    InFlight, // each opened with calls of its own, their reads handed to a ring many at once
};

// How the reads waiting are carried out; reads: how many of those first in line one thread may
// open in a row (not those of a FUSE file system, where every open waits for the file system's
// process: many threads open them at once); ringOffered: a ring is free for them. A disk serves
// many reads at once far faster than one after another, and a ring keeps them in flight without
// a waiting thread for each. Whether the looks wait for the disk says nothing of the reads: on a
// cold disk most looks are quick (a folder's files share the blocks that describe them) while
// the bytes wanted lie each in a block of its own; and where the bytes are in memory, one call
// for many reads costs less than a call for each.
[[nodiscard]] TReadHow ReadHowOf(std::size_t reads, bool ringOffered);
