#pragma once

#include "FileId.h"
#include "ProbePool.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

// Walks a folder tree on a thread of its own, ahead of the one that reports what it found: each
// folder becomes a batch, handed on in the order the reports must follow (a folder, then its
// subfolders, depth first, each folder's entries in byte order of their names), and its
// entries go to the pool to be looked at meanwhile. Hidden entries (dot-names), symbolic links
// below the root, and folders already walked (a bind mount met again) are left out.
//
// Every folder below the root is opened relative to the open folder above it and never through
// a symbolic link, so the walk cannot leave its tree, whatever is renamed or swapped meanwhile,
// and no path length limits its depth.
class TFolderWalk {
public:
    enum class TNext { Batch, Wait, End };
    // Called on the walk's thread just before a folder below the root is opened.
    using TBeforeEnter = std::function<void(const std::string& path)>;

    TFolderWalk(std::string root, std::string mask, bool recursive, TProbePool& pool, TBeforeEnter beforeEnter = {});
    ~TFolderWalk();
    TFolderWalk(const TFolderWalk&) = delete;
    TFolderWalk& operator=(const TFolderWalk&) = delete;

    // The next folder of the walk; Wait when none came within timeout, End after the last one.
    // A failure of the walk itself is raised here.
    [[nodiscard]] TNext Next(std::unique_ptr<TFolderBatch>& batch, std::chrono::milliseconds timeout);

private:
    // A folder on the way from the root down to where the walk is.
    struct TFrame {
        std::string Path; // ends in "/"
        std::string Name; // in the folder above; empty for the root
        TFileId Id;
        TFd Folder;       // closed while far above the deepest folder, reopened on the way back
        std::vector<std::string> Subfolders;
        std::size_t Next = 0;
    };

    void Run();
    void Walk();
    // Lists an opened folder, hands its batch on and goes down into it; false once stopped.
    bool Enter(TFd folder, std::string path, std::string name);
    // The deepest folder's descriptor, opened again if it was closed; false when the folder
    // is no longer the one walked into.
    bool Reopen();
    // Keeps the open descriptors to a few, however deep the tree.
    void CloseFarFolders();
    // Hands a batch on, waiting while the reports lag too far behind; false once stopped.
    bool Hand(std::unique_ptr<TFolderBatch> batch);

    const std::string FRoot;
    const std::string FMask;
    const bool FRecursive;
    TProbePool& FPool;
    const TBeforeEnter FBeforeEnter;
    std::unordered_set<TFileId, TFileIdHash> FVisited;
    std::vector<TFrame> FStack;

    std::mutex FMutex;
    std::condition_variable FReady; // a batch was handed on, or the walk ended
    std::condition_variable FSpace; // a batch was taken, or the walk is to stop
    std::deque<std::unique_ptr<TFolderBatch>> FBatches;
    bool FEnded = false;
    bool FStop = false;
    std::exception_ptr FError;
    std::thread FThread; // last: it starts once everything above is in place
};
