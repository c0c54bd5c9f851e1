#pragma once

#include "FileId.h"
#include "FileIdSet.h"
#include "FileOps.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

struct TFolderBatch;

// One matching file as the directory walk found it.
struct TSearchRec {
    std::string Name;                  // bare name, raw bytes
    std::int64_t Size = 0;             // from the directory entry, not from opening the file
    std::optional<TMiddleByte> Probe;  // its middle byte, when the scan was asked to probe
    // What the scan saw, so that the file deleted later is this very file in this very folder.
    TFileId Id;
    std::int64_t ModifiedNs = 0;
    TFileId FolderId;
};

struct TScanProgress {
    std::uint64_t Files = 0;   // matching files reported so far
    std::uint64_t Folders = 0; // folders entered so far
};

// Walks one folder tree and reports the visible regular files whose names match a mask: a
// folder's files first, in byte order of their names, then (when recursive) its subfolders in
// the same order, depth first. Hidden entries (dot-names) and everything below a hidden folder,
// symbolic links, and anything that is not a regular file or a folder are never reported; a
// file reached again through a hard link or a bind mount is reported once, at its first place;
// a folder reached again (a bind-mount loop) is not entered twice. Folders that cannot be
// opened are skipped. Only the root may be a symbolic link; below it the walk never leaves the
// tree, however it changes meanwhile, and goes as deep as the tree does.
class TVrDirScan {
public:
    std::string Path = "/";
    std::string Mask = "*.*";
    bool Recursive = false;
    // Probe the middle byte of every reported file; the reports carry the results.
    bool Probe = false;
    // Threads that look at files (and probe them) ahead of the reports, which keep their order.
    unsigned ProbeWorkers = 15;

    // Once per matching file, with its folder (always ending in "/"); setting cancel stops the run.
    std::function<void(const std::string& path, const TSearchRec& rec, bool& cancel)> OnLocate;
    // Once, after a run that was not stopped.
    std::function<void()> OnNotify;
    // Lets the caller's event loop run, about every ProcessInterval while scanning.
    std::function<void(const TScanProgress& progress)> OnProcessMessages;
    // Asked after every report and every message processing: true abandons the run.
    std::function<bool()> ShouldStop;
    // Called on the walk's own thread just before each folder below the root is opened, with
    // its path: where a test changes the tree between two folders of the walk.
    std::function<void(const std::string& path)> BeforeEnterFolder;

    std::chrono::milliseconds ProcessInterval{25};

    // Runs the scan; false when it was stopped (OnNotify has then not fired).
    bool Execute();

private:
    // The walk and its reports; false when it was stopped.
    bool Walk();
    bool Report(const TFolderBatch& batch, TFileIdSet& reported);
    [[nodiscard]] bool Stopped() const;
    void ProcessMessages(bool force);

    TScanProgress FProgress;
    std::chrono::steady_clock::time_point FLastProcessed;
};
