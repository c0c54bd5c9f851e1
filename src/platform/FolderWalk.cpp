#include "FolderWalk.h"

#include "Mask.h"

#include <algorithm>
#include <dirent.h>
#include <fcntl.h>

namespace {

// How many folders the walk may run ahead of the reports: enough to keep the disk busy, few
// enough to bound the open folders and the memory held.
constexpr std::size_t MaxAhead = 64;
// How many folders on the way down stay open; those above are opened again on the way back.
constexpr std::size_t MaxOpenFolders = 32;

constexpr int SubfolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

struct TEntry {
    std::string Name;
    unsigned char Type; // d_type, DT_UNKNOWN when the file system does not tell
};

// The visible entries of an open folder, in byte order of their names, so that which copy is
// found first does not depend on how the file system happens to list them.
std::vector<TEntry> VisibleEntries(int folderFd)
{
    std::vector<TEntry> entries;
    const int listFd = ::dup(folderFd);
    DIR* dir = listFd >= 0 ? ::fdopendir(listFd) : nullptr;
    if (!dir) {
        if (listFd >= 0)
            ::close(listFd);
        return entries;
    }
    while (const dirent* e = ::readdir(dir)) {
        if (e->d_name[0] != '.') // hidden, and "." and ".."
            entries.push_back({e->d_name, e->d_type});
    }
    ::closedir(dir);
    std::sort(entries.begin(), entries.end(), [](const TEntry& a, const TEntry& b) { return a.Name < b.Name; });
    return entries;
}

} // namespace

TFolderWalk::TFolderWalk(std::string root, std::string mask, bool recursive, TProbePool& pool,
                         TBeforeEnter beforeEnter)
    : FRoot(std::move(root)), FMask(std::move(mask)), FRecursive(recursive), FPool(pool),
      FBeforeEnter(std::move(beforeEnter)), FThread([this] { Run(); })
{
}

TFolderWalk::~TFolderWalk()
{
    {
        const std::lock_guard lock(FMutex);
        FStop = true;
    }
    FSpace.notify_all();
    FThread.join();
    // The batches not reported may still be looked at: let go of them only when that is over.
    FPool.Cancel();
}

TFolderWalk::TNext TFolderWalk::Next(std::unique_ptr<TFolderBatch>& batch, std::chrono::milliseconds timeout)
{
    std::unique_lock lock(FMutex);
    if (!FReady.wait_for(lock, timeout, [this] { return !FBatches.empty() || FEnded; }))
        return TNext::Wait;
    if (FBatches.empty()) {
        if (FError)
            std::rethrow_exception(FError);
        return TNext::End;
    }
    batch = std::move(FBatches.front());
    FBatches.pop_front();
    FSpace.notify_one();
    return TNext::Batch;
}

void TFolderWalk::Run()
{
    try {
        Walk();
    } catch (...) {
        const std::lock_guard lock(FMutex);
        FError = std::current_exception();
    }
    FStack.clear();
    {
        const std::lock_guard lock(FMutex);
        FEnded = true;
    }
    FReady.notify_all();
}

bool TFolderWalk::Hand(std::unique_ptr<TFolderBatch> batch)
{
    std::unique_lock lock(FMutex);
    FSpace.wait(lock, [this] { return FStop || FBatches.size() < MaxAhead; });
    if (FStop)
        return false;
    FPool.Submit(*batch);
    FBatches.push_back(std::move(batch));
    FReady.notify_one();
    return true;
}

void TFolderWalk::Walk()
{
    // The root alone may be reached through a symbolic link: it is what the user named.
    if (!Enter(TFd(::open(FRoot.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)), FRoot, {}))
        return;
    while (!FStack.empty()) {
        TFrame& deepest = FStack.back();
        if (deepest.Next == deepest.Subfolders.size() || !Reopen()) {
            FStack.pop_back();
            continue;
        }
        std::string name = std::move(deepest.Subfolders[deepest.Next++]);
        std::string path = deepest.Path + name + '/';
        if (FBeforeEnter)
            FBeforeEnter(path);
        TFd folder(::openat(deepest.Folder.Get(), name.c_str(), SubfolderFlags));
        if (!Enter(std::move(folder), std::move(path), std::move(name)))
            return;
    }
}

bool TFolderWalk::Enter(TFd folder, std::string path, std::string name)
{
    const std::optional<TFileId> id = folder.Valid() ? IdOfOpen(folder.Get()) : std::nullopt;
    // A folder met again (a bind mount, or one looping back to its ancestor) holds nothing new.
    if (!id || !FVisited.insert(*id).second)
        return true;

    auto batch = std::make_unique<TFolderBatch>();
    batch->Path = path;
    batch->Id = *id;
    std::vector<std::string> subfolders;
    for (TEntry& entry : VisibleEntries(folder.Get())) {
        if (FRecursive && entry.Type == DT_DIR) {
            subfolders.push_back(std::move(entry.Name));
            continue;
        }
        const bool matches = (entry.Type == DT_REG || entry.Type == DT_UNKNOWN) && MatchesMask(entry.Name, FMask);
        if (entry.Type == DT_UNKNOWN && (matches || FRecursive)) {
            // The file system does not say what it is: ask before walking into it.
            struct stat st {};
            if (::fstatat(folder.Get(), entry.Name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
                continue;
            if (S_ISDIR(st.st_mode)) {
                if (FRecursive)
                    subfolders.push_back(std::move(entry.Name));
                continue;
            }
        }
        if (matches)
            batch->Names.push_back(std::move(entry.Name));
    }
    batch->Jobs.resize(batch->Names.size());
    for (std::size_t i = 0; i < batch->Names.size(); ++i)
        batch->Jobs[i].Name = batch->Names[i].c_str();
    batch->Folder = TFd(::fcntl(folder.Get(), F_DUPFD_CLOEXEC, 0));
    if (!Hand(std::move(batch)))
        return false;

    if (!subfolders.empty()) {
        FStack.push_back({std::move(path), std::move(name), *id, std::move(folder), std::move(subfolders)});
        CloseFarFolders();
    }
    const std::lock_guard lock(FMutex);
    return !FStop;
}

bool TFolderWalk::Reopen()
{
    std::size_t open = FStack.size() - 1;
    while (!FStack[open].Folder.Valid())
        --open; // the root's stays open
    for (std::size_t i = open + 1; i < FStack.size(); ++i) {
        TFd folder(::openat(FStack[i - 1].Folder.Get(), FStack[i].Name.c_str(), SubfolderFlags));
        // Renamed or swapped since: what is left of it is not this walk's any more.
        if (!folder.Valid() || IdOfOpen(folder.Get()) != FStack[i].Id)
            return false;
        FStack[i].Folder = std::move(folder);
    }
    CloseFarFolders();
    return true;
}

void TFolderWalk::CloseFarFolders()
{
    for (std::size_t i = 1; i + MaxOpenFolders < FStack.size(); ++i)
        FStack[i].Folder = TFd();
}
