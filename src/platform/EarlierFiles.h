#pragma once

#include "FileId.h"
#include "FileProbe.h"
#include "SizeTable.h"

#include <cstdint>
#include <optional>
#include <string>

// A file reported earlier, as the caller keeps it: where to find it again to read it. Its
// identity, and its folder's, are as reported: without the inode where it moves (kInodeMoves),
// and then its name is kept.
struct TEarlierFile {
    std::string Folder; // ends in "/"
    TFileId FolderId;
    std::string Name;       // empty when not kept: found again in the folder by its identity
    TFileIdentity Identity; // its size need not be known: the scan knows it
};

// What a scan that reads a middle byte only where a size repeats asks of whoever keeps the files
// it found: the sizes met so far, and the earlier files whose bytes are wanted once a later file
// shares their size. The scan asks on the thread that runs it, the one its reports come on.
class TEarlierFiles {
public:
    virtual ~TEarlierFiles() = default;

    // A file found, opened and not empty, with its middle byte when that was read as it was found.
    [[nodiscard]] virtual TSizeTable::TAnswer SizeFound(std::int64_t size, std::uint32_t foundOrder,
                                                        std::optional<std::uint8_t> byte) = 0;
    // Where the file of an earlier found order is, now that a later file of its size needs its
    // middle byte; nothing when it is not known.
    [[nodiscard]] virtual std::optional<TEarlierFile> WhereIs(std::uint32_t foundOrder) const = 0;
    // What was read of such an earlier file, given before any file of its size is reported after
    // it; not read (Probed false) when it is no longer the file found. A byte read at once as the
    // file was found is given as it was read then.
    virtual void EarlierRead(std::uint32_t foundOrder, const TFileProbe& probe) = 0;
};
