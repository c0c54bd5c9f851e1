#pragma once

#include <array>
#include <atomic>
#include <cstdint>

// Whether a file's middle byte is read straight from memory (a read that must not wait) or the
// page cache is asked first. A straight read that misses sets the disk reading ahead for a file
// whose byte may never be wanted, so after a miss the next files are asked first, twice as many
// each time it happens again before a byte is there. Shared by the search's threads.
class TMemoryReads {
public:
    static constexpr unsigned MinAskAfterMiss = 64;
    static constexpr unsigned MaxAskAfterMiss = 4096;

    // Whether the next byte is asked about first.
    [[nodiscard]] bool AskFirst();
    // What a byte read without asking found: there, or not.
    void Read(bool wasThere);

    // Whether the files of a device can be read from memory without waiting (tmpfs and squashfs
    // cannot); and that those of one cannot.
    [[nodiscard]] bool Answers(std::uint64_t device) const;
    void Refuses(std::uint64_t device);

private:
    std::atomic<unsigned> FAskFirst = 0; // files left to ask about first
    std::atomic<unsigned> FAskAfterMiss = MinAskAfterMiss;
    std::array<std::atomic<std::uint64_t>, 4> FRefusing{}; // devices + 1; 0: none
};
