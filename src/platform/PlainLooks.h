#pragma once

#include "Fd.h"
#include "FileProbe.h"
#include "FolderBatch.h"
#include "LookPlan.h"
#include "OpenTable.h"

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string_view>

// Carries out the look plan with plain calls: looks at a folder's files one at a time, each
// opened (or only asked about) with calls of its own, and reads its byte when the plan says so.
// Shared by the search's threads.
class TPlainLooks {
public:
    explicit TPlainLooks(TOpening opening) : FOpening(opening) {}

    // What is known of a batch's files before they are looked at.
    [[nodiscard]] TLookFacts FactsOf(const TFolderBatch& batch) const { return {FOpening, batch.PagesBelow}; }

    // Looks at one of a batch's files, opened alone or only asked about by name as the plan
    // said: what it is, who it is, whether it opens, and its byte when that is read now.
    void Look(TFolderBatch& batch, std::size_t job, TOpenHow how);
    // Reads the middle byte of a file just opened, as the plan said: every byte a look reads is
    // read here, whichever way the file was opened. probe holds the file's size.
    void ReadNow(TByteRead when, const TFd& fd, TFileProbe& probe);

private:
    // Looking past tags, a music file whose audio can be told is known by it (TAudioLook) in
    // place of its middle byte; false for any other file, which is read as the plan says.
    [[nodiscard]] bool LookAtAudio(std::string_view name, const TFd& fd, TFileProbe& probe) const;
    // Opens exclusively a file with several names that could not be at once.
    [[nodiscard]] static TFd OpenExclusiveOfLinked(int folderFd, const char* name);
    // True when a file of this size was looked at before, in a folder whose pages are kept below;
    // the size counts as looked at from now on.
    [[nodiscard]] bool SizeSeenBelow(std::int64_t size);

    const TOpening FOpening;
    struct TSizeSeen {
        std::uint64_t Key; // the size + 1
    };
    std::mutex FSizesBelowMutex;
    TOpenTable<TSizeSeen> FSizesBelow; // looked at in folders whose pages are kept below
};
