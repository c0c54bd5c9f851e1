#pragma once

#include "Fd.h"
#include "FileId.h"
#include "Thread.h"

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

// When the folders a walk will enter next are listed ahead of it.
enum class TReadAhead {
    WhenListingsWait, // once the walk's own listings wait for the disk, and while reading ahead
                      // makes them quick (not where nothing listed stays in memory)
    Always,           // from the first folder on, whatever the listings take
    Never,
};

// Lists, on a few threads of its own, the folders a walk will enter next, so that their
// listings are in memory when the walk comes to them: cold, every listing is a wait for the
// disk, and a disk answers several at once far sooner than one after another. It only reads:
// what the walk finds and reports, in which order, and which folders fail, is the walk's own.
//
// It goes down the tree as the walk does, a folder's subfolders in byte order, depth first, at
// most a fixed number of folders ahead of the walk. Each folder is opened below the walk's root
// without following any symbolic link and without leaving the tree, however it changes
// meanwhile; a folder met again (a bind mount) is not gone into twice; hidden folders are left.
class TFolderReadAhead {
public:
    // Up to `threads` threads, started only once reading ahead starts, each holding one
    // descriptor while it lists, and a descriptor of the root between them.
    TFolderReadAhead(TReadAhead when, unsigned threads);
    ~TFolderReadAhead();
    TFolderReadAhead(const TFolderReadAhead&) = delete;
    TFolderReadAhead& operator=(const TFolderReadAhead&) = delete;

    // The walk listed a folder (its path below the root, ending in "/"; empty for the root),
    // and waited for it or not (see TListingWait). Should reading ahead start now, it asks for
    // the walk's open root and for the folders the walk will enter next, in the walk's order.
    void Listed(std::string_view relative, bool waited, const std::function<int()>& root,
                const std::function<std::vector<std::string>()>& upcoming);

private:
    enum class TState { Off, On, Stopped };
    // What listing one folder ahead gave.
    struct TAhead {
        bool Listed = false;
        bool Unsupported = false; // the system cannot open below a folder this way
        TFileId Id;
        std::vector<std::string> Subfolders; // their keys
        bool Waited = false;
    };

    void Start(int root, const std::function<std::vector<std::string>()>& upcoming);
    void TurnOff(TState state);
    void Run();
    [[nodiscard]] TAhead ListAhead(const std::string& key) const;

    const TReadAhead FWhen;
    const unsigned FThreadCount;

    std::mutex FMutex; // over what follows
    std::condition_variable FWork;
    TState FState = TState::Off;
    bool FQuit = false;
    TFd FRoot;
    // Folders by their key (see KeyOf), which sorts them in the walk's order.
    std::set<std::string> FPending; // to be listed
    std::set<std::string> FDone;    // listed, the walk not there yet
    std::string FWalkAt;            // the key of the folder the walk listed last
    std::size_t FInFlight = 0;
    std::unordered_set<TFileId, TFileIdHash> FVisited;
    // How many listings waited of late, out of 256: the walk's own while not reading ahead,
    // the walk's of folders read ahead, and the ones read ahead.
    unsigned FWalkWaits = 0;
    unsigned FReadWaits = 0;
    unsigned FAheadWaits = 0;
    std::size_t FReadCount = 0;
    std::size_t FAheadCount = 0;
    std::vector<TThread> FThreads;
};

// Whether the calling thread waited for something (the disk, for a listing not in memory)
// between its start and Waited(): it gave its processor up of itself. Being made to give it up
// to other threads, on a busy machine, is no wait: it is not counted.
class TListingWait {
public:
    TListingWait();
    [[nodiscard]] bool Waited() const;

private:
    long FSwitches;
};
