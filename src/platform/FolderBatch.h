#pragma once

#include "Fd.h"
#include "FileId.h"
#include "FileProbe.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// What looking at one entry of a folder found.
enum class TLook : std::uint8_t {
    Pending,    // not looked at yet
    Gone,       // no such entry any more
    NotAFile,   // a link, a folder, a pipe, a device...
    CannotOpen, // a regular file that could not be opened: held locked, or not readable by this user
    Opened,     // a regular file; opened and closed again, when the search opens files
};

// One entry of a folder to look at, and what was learnt of it.
struct TProbeJob {
    TLook Look = TLook::Pending;
    // A read asked for once it was looked at, that failed, and why.
    TNotReadAgain NotReadAgain = TNotReadAgain::No;
    int ReadError = 0;
    TFileIdentity Identity; // a regular file's, as it was seen
    TFileProbe Probe;       // its size, and its middle byte once read
};

// A file found in a folder already reported whose middle byte is wanted now that a later file of
// its size was found: read only while it is still the file found.
struct TEarlierRead {
    std::uint32_t FoundOrder = 0;
    std::string Name;       // empty when not kept: found again in its folder by its identity
    TFileIdentity Identity; // as it was found: device, inode (unless it moves), size and change stamp
    TReadAgain Read;        // what was read, or why nothing was
};

// The earlier files of one folder that a batch's reports wait for: the folder is listed once
// for all of them whose names were not kept, and then they are read.
struct TEarlierFolder {
    std::string Path; // ends in "/"
    TFileId Id;
    std::vector<TEarlierRead> Files;
};

// One folder as the walk found it: the entries whose names match, what was learnt of each, and
// the reads its files wait for.
//
// Who may touch it, and until when. The walk makes it, and hands its looks to the pool before it
// publishes it (puts it where the reports see it): a batch with nothing to look at is done from
// the start, and the reports may free it the moment they see it. Once published it is the
// reports': they free it only when LooksLeft and ReadsLeft are both 0, and the pool touches a
// batch no more once it has counted down its last look or read. A search that stops cancels the
// pool (drops what is queued, waits for what runs) before the walk lets go of the batches it
// still holds.
struct TFolderBatch {
    std::string Path;        // ends in "/"
    TFd Folder;              // open until the batch is gone: its files are opened relative to it
    TFileId Id;              // the folder's own
    bool PagesBelow = false; // its files keep their pages with files below them (PagesKeptBelow)
    // Its files' inode numbers may move (InodesMove): they are reported, and found again, without
    // them. Set when the batch is sequenced, before any read of it is asked for.
    bool InodesMove = false;
    std::vector<std::string> Names; // in byte order
    std::vector<TProbeJob> Jobs;    // Jobs[i] is about Names[i]

    std::size_t NextLook = 0; // the next job to look at, under the pool's lock
    // Counted down by the pool, read by the reports without a lock.
    std::atomic<std::size_t> LooksLeft = 0; // jobs not looked at yet; set when the batch is made
    std::atomic<std::size_t> ReadsLeft = 0; // files to read asked for and not read yet

    // The reporting thread's: the found files among the jobs, and the earlier files whose bytes
    // must be known before this folder's files are reported.
    std::uint32_t FirstFound = 0;     // the found order of its first found file
    std::vector<std::uint32_t> Found; // job of each found file, in order
    std::vector<std::unique_ptr<TEarlierFolder>> EarlierFolders;
    // Earlier files whose bytes were read when they were found: nothing to read again.
    std::vector<std::pair<std::uint32_t, TFileProbe>> EarlierRead; // found order, what was read
};
