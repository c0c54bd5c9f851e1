#pragma once

#include "EarlierFiles.h"
#include "FileId.h"
#include "FileProbe.h"
#include "FolderWalk.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class TFileIdSet;

// One matching file as the search found it.
struct TSearchRec {
    std::string Name;             // bare name, raw bytes
    std::uint32_t FoundOrder = 0; // its place in the order the scan found the files, from 0
    TFileProbe Probe;             // its size, as the file itself gave it (fstat), and its middle byte when it was read
    bool CannotOpen = false;      // the exclusive open failed: another program holds it, or it is not readable
    // What the scan saw, so that the file read or deleted later is this very file in this very folder.
    // Where the file system's inode numbers move (InodesMove), both without the inode (kInodeMoves):
    // the file is then known by its name, size and change stamp.
    TFileIdentity Identity;
    TFileId FolderId;
};

// A file found earlier whose middle byte was wanted, once a later file of its size was found,
// and could not be read: the files of its size after it cannot be told from it.
struct TReadFailure {
    std::string Folder; // ends in "/"
    std::string Name;   // empty when not known: it was to be found in its folder by its identity
    std::int64_t Size = 0;
    std::string Why; // in plain words
};

struct TScanProgress {
    std::uint64_t Files = 0;          // matching files reported so far
    std::uint64_t Folders = 0;        // folders entered so far
    std::uint64_t LookedAtInRuns = 0; // files looked at in runs together (TCallRing) so far
};

// Walks one folder tree and reports the visible regular files whose names match a mask: a
// folder's files first, in byte order of their names, then (when recursive) its subfolders in
// the same order, depth first. Hidden entries (dot-names) and everything below a hidden folder,
// symbolic links, and anything that is not a regular file or a folder are never reported; a
// file reached again through a hard link or a bind mount is reported once, at its first place;
// a folder reached again (a bind-mount loop) is not entered twice. Only the root may be a
// symbolic link; below it the walk never leaves the tree, however it changes meanwhile, and goes
// as deep as the tree does.
//
// The files are reported in the order they were found, each with its found order: the n-th
// reported (from 0) is the file of found order n.
class TVrDirScan {
public:
    // What the scan opens and reads.
    enum class TProbing {
        None,             // nothing is opened: the files are only listed
        WhereSizesRepeat, // every file is opened exclusively when found, and closed at once; its
                          // middle byte is read only once another file found has its size (or
                          // then, see ReadCachedAtOnce); Earlier keeps the sizes and the files
        Every,            // every file is opened and its middle byte read when it is found
    };

    std::string Path = "/";
    std::string Mask = "*.*";
    bool Recursive = false;
    TProbing Probing = TProbing::None;
    // With WhereSizesRepeat: a file whose middle byte is already in memory (the page cache) has it
    // read as soon as it is opened, before its size is known to repeat, as a search that reads
    // every file would: two more calls on a file open cost less than finding the file again later
    // to read it, and do not wait for the disk (unless the page goes in between).
    bool ReadCachedAtOnce = false;
    // With WhereSizesRepeat and ReadCachedAtOnce: a music file (mp3, flac) whose audio can be told
    // is looked at as it is opened and known by its audio (TFileProbe::ByAudio) instead of its
    // size, which a re-tagged copy does not share: it is read at once, its size asks for nothing.
    // The other files are read as above.
    bool LookPastTags = false;
    // Threads that look at files (and read them) ahead of the reports, which keep their order.
    unsigned ProbeWorkers = 15;
    // When the folders the walk enters next are listed ahead of it (what it finds is the same).
    TReadAhead FolderReadAhead = TReadAhead::WhenListingsWait;

    // Once per matching file, with its folder (always ending in "/"); setting cancel stops the run.
    std::function<void(const std::string& path, const TSearchRec& rec, bool& cancel)> OnLocate;
    // Once, after a run that was not stopped.
    std::function<void()> OnNotify;
    // Tells how far the scan got, about every ProcessInterval while scanning, on the scanning thread.
    std::function<void(const TScanProgress& progress)> OnProcessMessages;
    // Asked after every report and every message processing: true abandons the run.
    std::function<bool()> ShouldStop;
    // With WhereSizesRepeat: the sizes met and the files found, asked which bytes to read and
    // told what was read of earlier files. Not owned; it outlives the run.
    TEarlierFiles* Earlier = nullptr;
    // A folder below the root that could not be searched (not one that went away), with why.
    std::function<void(const TFolderFailure& failure)> OnFolderFailed;
    // A file a stopped Delete left under a hidden name in a folder the walk listed (hidden files
    // are otherwise never reported), each once, in the order their folders were listed.
    std::function<void(const TLeftAside& file)> OnLeftAside;
    // A file whose byte could not be read when it was wanted (see TReadFailure), given before the
    // files of the folder whose report waited for it.
    std::function<void(const TReadFailure& failure)> OnReadFailed;
    // Called on the walk's own thread just before each folder below the root is opened, with
    // its path: where a test changes the tree between two folders of the walk.
    std::function<void(const std::string& path)> BeforeEnterFolder;

    std::chrono::milliseconds ProcessInterval{25};

    // Runs the scan; false when it was stopped (OnNotify has then not fired).
    bool Execute();
    // How far the last run got.
    [[nodiscard]] const TScanProgress& Progress() const { return FProgress; }

private:
    // What the reports need to stay in the order of a sequential search.
    struct TReporting;

    // The walk and its reports; false when it was stopped.
    bool Walk();
    // Decides which files of a batch whose entries were all looked at are found, and which
    // bytes are read: a file's when its size repeats, and then its first file's too.
    void Sequence(TReporting& reporting, TFolderBatch& batch);
    void ReadEarlier(TReporting& reporting, std::uint32_t foundOrder, const TFileProbe& known, TFolderBatch& waiting,
                     std::vector<std::size_t>& waitingReads);
    bool Report(const TFolderBatch& batch);
    // Tells the folders that could not be searched, and the files left aside, met so far.
    void ReportWalkNotes(TFolderWalk& walk);
    [[nodiscard]] bool Stopped() const;
    void ProcessMessages(bool force);

    TScanProgress FProgress;
    std::chrono::steady_clock::time_point FLastProcessed;
};
