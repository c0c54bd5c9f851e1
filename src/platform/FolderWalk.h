#pragma once

#include "FileId.h"
#include "ProbePool.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_set>

// Walks a folder tree on a thread of its own, ahead of the one that reports what it found: each
// folder becomes a batch, handed on in the order the reports must follow (a folder, then its
// subfolders, depth first, each folder's entries in byte order of their names), and its
// entries go to the pool to be looked at meanwhile. Hidden entries (dot-names), symbolic links
// below the root, and folders already walked (a bind mount met again) are left out.
class TFolderWalk {
public:
    enum class TNext { Batch, Wait, End };

    TFolderWalk(std::string root, std::string mask, bool recursive, TProbePool& pool);
    ~TFolderWalk();
    TFolderWalk(const TFolderWalk&) = delete;
    TFolderWalk& operator=(const TFolderWalk&) = delete;

    // The next folder of the walk; Wait when none came within timeout, End after the last one.
    // A failure of the walk itself is raised here.
    [[nodiscard]] TNext Next(std::unique_ptr<TFolderBatch>& batch, std::chrono::milliseconds timeout);

private:
    void Run();
    void Visit(const std::string& path, bool isRoot);
    // Hands a batch on, waiting while the reports lag too far behind; false once stopped.
    bool Hand(std::unique_ptr<TFolderBatch> batch);

    const std::string FRoot;
    const std::string FMask;
    const bool FRecursive;
    TProbePool& FPool;
    std::unordered_set<TFileId, TFileIdHash> FVisited;

    std::mutex FMutex;
    std::condition_variable FReady; // a batch was handed on, or the walk ended
    std::condition_variable FSpace; // a batch was taken, or the walk is to stop
    std::deque<std::unique_ptr<TFolderBatch>> FBatches;
    bool FEnded = false;
    bool FStop = false;
    std::exception_ptr FError;
    std::thread FThread; // last: it starts once everything above is in place
};
