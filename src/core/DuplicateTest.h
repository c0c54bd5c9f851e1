#pragma once

#include "AudioSizes.h"
#include "FileProbe.h"
#include "LookAlikes.h"
#include "SizeTable.h"
#include "UnlistedFiles.h"
#include "UnreadFiles.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

// The duplicate test, stage by stage, in the order a found file meets them, and where each lives:
//
//   1. size         here (TSizeTable, platform/SizeTable.h): a file's middle byte is wanted only
//                   once a second file of its size is found, and then the first file's too.
//   2. middle byte  read by the walk (platform/DirScan, ProbePool, CallRing) as stage 1 answers;
//                   the first file of a size, found before, is found again through the list
//                   (TListFindedFiles::WhereIs), and what was read of it comes back here
//                   (TListFindedFiles::EarlierRead, then UnreadRead or Listed).
//   3. "="          here (TLookAlikeIndex, LookAlikes.h): a file is flagged when a file found
//                   before it, and still there, has its size and middle byte.
//   audio           a music file whose audio can be told, when the search looks past tags, skips
//                   stage 1: the walk looks at its audio when it finds it (platform/AudioLook,
//                   ProbePool), and stage 3 takes the audio's length and middle byte instead.
//   4. hash         Verifier (TVerifier): the flagged files and their look-alikes read whole
//                   and hashed (FileContents, XXH3).
//   5. bytes        Verifier and FileContents: files whose hashes agree compared byte for byte;
//                   Matches keeps what is known (TMatches).
//
// This class keeps what stages 1 and 3 need over one search: the sizes met, the look-alike keys
// of the files that still exist, the first files of their sizes found but neither listed nor read
// yet (TUnreadFiles), and the files read but not listed (TUnlistedFiles), which a copy's match may
// be, with the sizes of those known by their audio. It knows nothing of files on disk: plain
// records in, answers out.
class TDuplicateTest {
public:
    // 1. A file found, opened and not empty, with its byte when that was read as it was found.
    [[nodiscard]] TSizeTable::TAnswer SizeFound(std::int64_t size, std::uint32_t foundOrder,
                                                std::optional<std::uint8_t> byte)
    {
        return FSizes.Found(size, foundOrder, byte);
    }

    // 3. True when a file found before one with this probe, and still there, looks like it.
    [[nodiscard]] bool IsDuplicate(const TFileProbe& probe) const { return FIndex.HasEarlierLookAlike(probe); }

    // A listed file was found, or its byte read since: it counts for the files after it.
    void Listed(const TFileProbe& probe);
    // A file found and not listed (only copies are). It still counts for the files after it when
    // read; when it was opened and not read, it is kept to be found again should its size repeat.
    void NotListed(const TUnlistedFile& file, const TFileProbe& probe, bool opened);
    // 2. The first file of a size kept unread, by its found order; nothing when it is not one.
    [[nodiscard]] std::optional<TUnlistedFile> Unread(std::uint32_t foundOrder) const
    {
        return FUnread.Find(foundOrder);
    }
    // 2. What was read of a file kept unread: it counts from now on, as a file not listed. False
    // when it is not kept here (it is listed: the list gives its probe to Listed).
    bool UnreadRead(std::uint32_t foundOrder, const TFileProbe& probe);
    // Listed files read leave the list; the files are still there.
    struct TLeaving {
        TUnlistedFile File;
        TFileProbe Probe;
    };
    void Unlist(const std::vector<TLeaving>& files);
    // Once the scan has ended: no file of a new size comes, so the sizes met are let go.
    void ScanEnded() { FSizes.Clear(); }
    // After the search: of the files not listed, only those that are the first found of a listed
    // file's look-alikes are kept (a copy's match may be them); the files kept unread are let go.
    // listed(i) is the probe of listed file i of count.
    void KeepMatchable(std::size_t count, const std::function<const TFileProbe&(std::size_t)>& listed);
    // The file not listed that a file of this probe looks like, when there is one.
    [[nodiscard]] const TUnlistedFile* UnlistedFirst(const TFileProbe& probe) const;
    // The size of that file, of this found order: the probe's, unless files are known by their audio.
    [[nodiscard]] std::int64_t UnlistedSize(std::uint32_t foundOrder, const TFileProbe& probe) const;
    // The file not listed of this found order, the first of its look-alikes of this probe, is
    // listed now; nothing when it is not kept as such. Relisted files must then be let go (Relisted).
    [[nodiscard]] std::optional<TUnlistedFile> Relist(std::uint32_t foundOrder, const TFileProbe& probe);
    // Lets go of the records of the files listed again.
    void Relisted(const std::vector<std::uint32_t>& foundOrders);
    // A listed file is gone.
    void Removed(const TFileProbe& probe);
    // How many files of the search that still exist, listed or not, look like this probe.
    [[nodiscard]] std::uint32_t Count(const TFileProbe& probe) const { return FIndex.Count(probe); }
    // Where the duplicate test starts after deletions: the files not listed, alone.
    [[nodiscard]] TLookAlikeIndex UnlistedOnly() const { return FIndex.Unlisted(); }
    void Clear();

private:
    TSizeTable FSizes;
    TLookAlikeIndex FIndex;       // of the found files that still exist, listed or not
    TUnlistedFiles FUnlisted;     // read, not listed
    TAudioSizes FAudioSizes;      // of those known by their audio, found while a search runs,
    TUnlistedSizes FSizesByAudio; // and of those kept after it
    TUnreadFiles FUnread;         // the first of their sizes, not read yet, while a search runs
};
