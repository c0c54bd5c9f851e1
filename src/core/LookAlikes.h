#pragma once

#include "FileProbe.h"
#include "OpenTable.h"

#include <cstdint>
#include <optional>

// The look-alike rule, the "=" stage of the duplicate test (DuplicateTest.h). Two found files look
// alike when both were probed and have the same size and the same middle byte, or, both known by
// their audio (TFileProbe::ByAudio), audio of the same length with the same byte at its middle
// and the same bits of stream info; the later of the two is flagged. A file that could not be
// opened, is empty, or was not read proves nothing either way.
[[nodiscard]] bool LookAlike(const TFileProbe& a, const TFileProbe& b);

// What look-alikes, and only they, share: a key of a probed file's size and middle byte, or of
// its audio; the two kinds of key never meet.
[[nodiscard]] std::uint64_t LookAlikeKey(const TFileProbe& probe);

// The look-alike keys of a search's files that still exist, each with its count, so that the
// duplicate test takes constant time per file. A file that is not listed (only copies are) is
// always the first found of its key, since every later one is a copy and copies are listed;
// the index remembers which it was.
class TLookAlikeIndex {
public:
    // A listed file was found, or read.
    void Add(const TFileProbe& probe);
    // A file found but not listed, or a listed one that left the list; the file is still there.
    void AddUnlisted(const TFileProbe& probe, std::uint32_t foundOrder);
    void Unlist(const TFileProbe& probe, std::uint32_t foundOrder);
    // The file of this key that was not listed is listed now.
    void Relist(const TFileProbe& probe);
    // A listed file is gone.
    void Remove(const TFileProbe& probe);
    void Clear();

    // True when a file found before one with this probe, and still there, looks like it.
    [[nodiscard]] bool HasEarlierLookAlike(const TFileProbe& probe) const;
    // How many files of the search that still exist have this probe's key.
    [[nodiscard]] std::uint32_t Count(const TFileProbe& probe) const;
    // The found order of the file of this key that is not listed.
    [[nodiscard]] std::optional<std::uint32_t> UnlistedFirst(const TFileProbe& probe) const;
    // The files that are not listed, alone: where the duplicate test starts after deletions.
    [[nodiscard]] TLookAlikeIndex Unlisted() const;

private:
    struct TSlot {
        std::uint64_t Key = 0; // LookAlikeKey + 1; 0: never used
        std::uint32_t Count = 0;
        std::uint32_t Unlisted = 0; // found order + 1 of the file not listed; 0: none
    };

    TOpenTable<TSlot> FSlots;
};
