#pragma once

#include "CallRing.h"
#include "Fd.h"
#include "FileId.h"
#include "FileProbe.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

// Carries out reads that wait for the disk through a ring (TCallRing): the files wanted again are
// opened with the thread's own calls, each only while it is still the file found, and then their
// middle bytes are read with all of them in flight at once, which a disk serves far faster than
// one read after another. What each file gives is what ReadMiddleByteIfUnchanged gives it. One
// thread's, for one ring; every file it opened is closed when it is gone.
class TRingReads {
public:
    // The most files read at once: as many as the ring takes.
    static constexpr std::size_t Depth = TCallRing::Capacity;

    explicit TRingReads(TCallRing& ring) : FRing(ring) {}
    TRingReads(const TRingReads&) = delete;
    TRingReads& operator=(const TRingReads&) = delete;

    [[nodiscard]] bool Full() const { return FCount == Depth; }
    // Opens a file of an open folder to read its middle byte with the others; answer says why
    // at once when it is not the file found any more, else once ReadAll returns. answer must
    // stay until then; the folder need not.
    void Add(int folderFd, const std::string& name, const TFileIdentity& identity, TReadAgain& answer);
    // Reads the middle bytes of the files added, all in flight together, and answers for each.
    // A read the ring did not take, or would not wait for (a file system that cannot read
    // without a thread waiting), is read alone.
    void ReadAll();

private:
    struct TFile {
        TFd Fd;
        std::int64_t Size = 0;
        TReadAgain* Answer = nullptr;
        std::uint8_t Byte = 0;
        std::size_t At = 0; // of its read, among the ring's results
    };

    TCallRing& FRing;
    std::array<TFile, Depth> FFiles;
    std::size_t FCount = 0;
};
