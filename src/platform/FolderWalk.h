#pragma once

#include "Descriptors.h"
#include "FileId.h"
#include "FolderBatch.h"
#include "FolderReadAhead.h"
#include "ProbePool.h"
#include "SetAside.h"
#include "Thread.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

// What a folder holds for the walk: the names of its files that match the mask and, when the
// walk is recursive, of its subfolders, each in byte order, so that which copy is found first
// does not depend on how the file system happens to list them. Hidden entries are left out.
struct TFolderContents {
    std::vector<std::string> Files;
    std::vector<std::string> Subfolders;
    std::vector<std::string> SetAside; // the hidden names of files a stopped Delete left there
};
// Sorts out the entries of an open folder; an entry whose kind the listing does not tell is
// asked about. Nothing, with errno set, when the folder cannot be listed.
[[nodiscard]] std::optional<TFolderContents> ReadFolder(int folderFd, std::string_view mask, bool recursive);

// A folder below the root that could not be searched, and why (an errno value). A folder that
// went away, or was swapped for a link, is not one: the tree changed, nothing failed.
struct TFolderFailure {
    std::string Path;
    int Error = 0;
};

// Walks a folder tree on a thread of its own, ahead of the one that reports what it found: each
// folder becomes a batch, kept in the order the reports must follow (a folder, then its
// subfolders, depth first), and its entries go to the pool to be looked at meanwhile. Hidden
// entries (dot-names), symbolic links below the root, and folders already walked (a bind mount
// met again) are left out.
//
// Every folder below the root is opened relative to the open folder above it and never through
// a symbolic link, so the walk cannot leave its tree, whatever is renamed or swapped meanwhile,
// and no path length limits its depth. It holds no more descriptors than its budget gives it.
// Where its listings wait for the disk, the folders it will enter next are listed ahead of it
// (TFolderReadAhead), which changes nothing of what it finds.
class TFolderWalk {
public:
    // Called on the walk's thread just before a folder below the root is opened.
    using TBeforeEnter = std::function<void(const std::string& path)>;

    TFolderWalk(std::string root, std::string mask, bool recursive, TProbePool& pool, const TDescriptorBudget& budget,
                TBeforeEnter beforeEnter = {}, TReadAhead readAhead = TReadAhead::WhenListingsWait);
    ~TFolderWalk();
    TFolderWalk(const TFolderWalk&) = delete;
    TFolderWalk& operator=(const TFolderWalk&) = delete;

    // The folders handed on and not taken back yet, oldest first: the walk waits while there are
    // as many as its budget allows. Peek gives the i-th, or nothing when there are not so many.
    [[nodiscard]] std::size_t Count();
    [[nodiscard]] TFolderBatch* Peek(std::size_t i);
    [[nodiscard]] std::unique_ptr<TFolderBatch> PopFront();
    // True once every folder has been handed on; a failure of the walk itself is raised here.
    [[nodiscard]] bool Ended();
    // The folders that could not be searched since last asked.
    [[nodiscard]] std::vector<TFolderFailure> TakeFailures();
    // The files a stopped Delete left in the folders listed since last asked, in walk order.
    [[nodiscard]] std::vector<TLeftAside> TakeLeftAside();

private:
    // A folder on the way from the root down to where the walk is.
    struct TFrame {
        std::string Path; // ends in "/"
        std::string Name; // in the folder above; empty for the root
        TFileId Id;
        TFd Folder; // closed while far above the deepest folder, reopened on the way back
        std::vector<std::string> Subfolders;
        std::size_t Next = 0;
    };

    void Run();
    void Walk();
    // Opens the next subfolder of the deepest folder relative to it; invalid when it cannot be.
    [[nodiscard]] TFd OpenSubfolder(const TFrame& parent, const std::string& name, const std::string& path);
    // Hands on an opened folder's batch and goes down into it; false once stopped.
    bool Enter(TFd folder, std::string path, std::string name);
    // Waits for room, then hands the batch to the pool and the reports; false once stopped.
    bool Hand(std::unique_ptr<TFolderBatch> batch);
    // The deepest folder's descriptor, opened again if it was closed; false when the folder
    // is no longer the one walked into.
    bool Reopen();
    // Keeps the open descriptors to the budget's, however deep the tree.
    void CloseFarFolders();
    void Failed(const std::string& path, int error);
    void FoundLeftAside(const std::string& path, std::vector<std::string> names);
    // The folders the walk will enter next that it knows of, by their paths below the root.
    [[nodiscard]] std::vector<std::string> Upcoming() const;

    const std::string FRoot;
    const std::string FMask;
    const bool FRecursive;
    TProbePool& FPool;
    const TDescriptorBudget FBudget;
    const TBeforeEnter FBeforeEnter;
    std::vector<TFrame> FStack; // the walk's thread's alone
    std::unordered_set<TFileId, TFileIdHash> FVisited;

    std::mutex FMutex; // over what follows
    std::condition_variable FSpace;
    std::deque<std::unique_ptr<TFolderBatch>> FBatches;
    std::vector<TFolderFailure> FFailures;
    std::atomic<bool> FFailed = false; // FFailures holds some: asked without the lock
    std::vector<TLeftAside> FLeftAside;
    std::atomic<bool> FLeftSome = false; // FLeftAside holds some: asked without the lock
    std::atomic<bool> FEnded = false;
    bool FStop = false;
    std::exception_ptr FError;
    TFolderReadAhead FReadAhead; // the walk's thread tells it what it lists
    TThread FThread;             // last: it starts once everything above is in place
};
