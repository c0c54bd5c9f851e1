#include "FolderWalk.h"

#include "FileOps.h"
#include "FolderList.h"
#include "Mask.h"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

namespace {

constexpr int SubfolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// The tree changed under the walk: the folder went away, or a file or a link took its name.
bool Gone(int error)
{
    return error == ENOENT || error == ENOTDIR || error == ELOOP;
}

// Whether a folder opened again is the one entered: the same device and inode, or where inode
// numbers move (a FUSE node forgotten while its folder was closed), the same device.
bool StillTheFolder(const TFd& folder, const TFileId& entered)
{
    const std::optional<TFileId> now = IdOfOpen(folder.Get());
    return now && (*now == entered || (now->Dev == entered.Dev && InodesMove(folder.Get())));
}

} // namespace

std::optional<TFolderContents> ReadFolder(int folderFd, std::string_view mask, bool recursive)
{
    auto listing = ListFolder(folderFd);
    if (!listing)
        return std::nullopt;
    std::vector<TFolderEntry>& entries = listing->Visible;
    std::sort(entries.begin(), entries.end(),
              [](const TFolderEntry& a, const TFolderEntry& b) { return a.Name < b.Name; });
    TFolderContents contents;
    contents.SetAside = std::move(listing->SetAside);
    std::sort(contents.SetAside.begin(), contents.SetAside.end());
    for (TFolderEntry& entry : entries) {
        unsigned char type = entry.Type;
        const bool matches = (type == DT_REG || type == DT_UNKNOWN) && MatchesMask(entry.Name, mask);
        if (type == DT_UNKNOWN && (matches || recursive)) {
            // The file system does not say what it is: ask before walking into it.
            struct stat st {};
            if (::fstatat(folderFd, entry.Name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
                continue;
            type = S_ISDIR(st.st_mode) ? DT_DIR : DT_REG;
        }
        if (type == DT_DIR && recursive)
            contents.Subfolders.push_back(std::move(entry.Name));
        else if (type != DT_DIR && matches)
            contents.Files.push_back(std::move(entry.Name));
    }
    return contents;
}

TFolderWalk::TFolderWalk(std::string root, std::string mask, bool recursive, TProbePool& pool,
                         const TDescriptorBudget& budget, TBeforeEnter beforeEnter, TReadAhead readAhead)
    : FRoot(std::move(root)), FMask(std::move(mask)), FRecursive(recursive), FPool(pool), FBudget(budget),
      FBeforeEnter(std::move(beforeEnter)), FReadAhead(recursive ? readAhead : TReadAhead::Never, budget.FolderReaders),
      FThread([this] { Run(); })
{
    RequireStarted(FThread.Running(), "walk the folders");
}

TFolderWalk::~TFolderWalk()
{
    {
        const std::lock_guard lock(FMutex);
        FStop = true;
    }
    FSpace.notify_all();
    FThread.Join();
    // The batches not reported may still be looked at: let go of them only when that is over.
    FPool.Cancel();
}

std::size_t TFolderWalk::Count()
{
    const std::lock_guard lock(FMutex);
    return FBatches.size();
}

TFolderBatch* TFolderWalk::Peek(std::size_t i)
{
    const std::lock_guard lock(FMutex);
    return i < FBatches.size() ? FBatches[i].get() : nullptr;
}

std::unique_ptr<TFolderBatch> TFolderWalk::PopFront()
{
    std::unique_ptr<TFolderBatch> batch;
    {
        const std::lock_guard lock(FMutex);
        batch = std::move(FBatches.front());
        FBatches.pop_front();
    }
    FSpace.notify_one();
    return batch;
}

bool TFolderWalk::Ended()
{
    if (!FEnded)
        return false;
    const std::lock_guard lock(FMutex);
    if (FError)
        std::rethrow_exception(FError);
    return true;
}

std::vector<TFolderFailure> TFolderWalk::TakeFailures()
{
    if (!FFailed)
        return {};
    const std::lock_guard lock(FMutex);
    FFailed = false;
    return std::exchange(FFailures, {});
}

std::vector<TLeftAside> TFolderWalk::TakeLeftAside()
{
    if (!FLeftSome)
        return {};
    const std::lock_guard lock(FMutex);
    FLeftSome = false;
    return std::exchange(FLeftAside, {});
}

void TFolderWalk::FoundLeftAside(const std::string& path, std::vector<std::string> names)
{
    const std::lock_guard lock(FMutex);
    for (std::string& name : names)
        FLeftAside.push_back({path, std::move(name)});
    FLeftSome = true;
}

void TFolderWalk::Failed(const std::string& path, int error)
{
    const std::lock_guard lock(FMutex);
    FFailures.push_back({path, error});
    FFailed = true;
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
    FPool.Wake();
}

bool TFolderWalk::Hand(std::unique_ptr<TFolderBatch> batch)
{
    {
        std::unique_lock lock(FMutex);
        FSpace.wait(lock, [this] { return FStop || FBatches.size() < FBudget.FoldersAhead; });
        if (FStop)
            return false;
    }
    // Its looks go to the pool while the batch is still the walk's alone: once published, the
    // reports may take it and free it as soon as nothing is left to look at.
    FPool.SubmitLooks(*batch);
    {
        const std::lock_guard lock(FMutex);
        FBatches.push_back(std::move(batch));
    }
    FPool.Wake(); // a folder came: the reports may go on with it
    return true;
}

void TFolderWalk::Walk()
{
    // The root alone may be reached through a symbolic link: it is what the user named.
    TFd root(OpenWaitingForDescriptors([this] { return ::open(FRoot.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); }));
    if (!root.Valid() && !Gone(errno))
        Failed(FRoot, errno);
    if (!Enter(std::move(root), FRoot, {}))
        return;
    while (!FStack.empty()) {
        TFrame& deepest = FStack.back();
        if (deepest.Next == deepest.Subfolders.size() || !Reopen()) {
            FStack.pop_back();
            continue;
        }
        std::string name = std::move(deepest.Subfolders[deepest.Next++]);
        std::string path = deepest.Path + name + '/';
        TFd folder = OpenSubfolder(deepest, name, path);
        if (!Enter(std::move(folder), std::move(path), std::move(name)))
            return;
    }
}

TFd TFolderWalk::OpenSubfolder(const TFrame& parent, const std::string& name, const std::string& path)
{
    if (FBeforeEnter)
        FBeforeEnter(path);
    TFd folder(OpenWaitingForDescriptors([&] { return ::openat(parent.Folder.Get(), name.c_str(), SubfolderFlags); }));
    if (!folder.Valid() && !Gone(errno))
        Failed(path, errno);
    return folder;
}

bool TFolderWalk::Enter(TFd folder, std::string path, std::string name)
{
    const std::optional<TFileId> id = folder.Valid() ? IdOfOpen(folder.Get()) : std::nullopt;
    // A folder met again (a bind mount, or one looping back to its ancestor) holds nothing new.
    if (!id || !FVisited.insert(*id).second)
        return true;
    const TListingWait listing;
    std::optional<TFolderContents> contents = ReadFolder(folder.Get(), FMask, FRecursive);
    const bool waited = listing.Waited();
    if (!contents) {
        Failed(path, errno);
        return true;
    }
    if (!contents->SetAside.empty())
        FoundLeftAside(path, std::move(contents->SetAside));

    auto batch = std::make_unique<TFolderBatch>();
    batch->Path = path;
    batch->Id = *id;
    batch->Names = std::move(contents->Files);
    batch->Jobs.resize(batch->Names.size());
    batch->LooksLeft = batch->Jobs.size(); // before the reports can see it
    if (!batch->Names.empty()) {
        batch->Folder = TFd(OpenWaitingForDescriptors([&] { return ::fcntl(folder.Get(), F_DUPFD_CLOEXEC, 0); }));
        if (!batch->Folder.Valid()) {
            Failed(path, errno);
            return true;
        }
        batch->PagesBelow = PagesKeptBelow(batch->Folder.Get());
    }
    if (!Hand(std::move(batch)))
        return false;

    const std::string relative = path.substr(FRoot.size());
    if (!contents->Subfolders.empty()) {
        FStack.push_back({std::move(path), std::move(name), *id, std::move(folder), std::move(contents->Subfolders)});
        CloseFarFolders();
    }
    if (!FStack.empty()) {
        FReadAhead.Listed(
            relative, waited, [this] { return FStack.front().Folder.Get(); }, [this] { return Upcoming(); });
    }
    const std::lock_guard lock(FMutex);
    return !FStop;
}

std::vector<std::string> TFolderWalk::Upcoming() const
{
    std::vector<std::string> next;
    for (auto frame = FStack.rbegin(); frame != FStack.rend(); ++frame) {
        const std::string below = frame->Path.substr(FRoot.size());
        for (std::size_t i = frame->Next; i < frame->Subfolders.size(); ++i)
            next.push_back(below + frame->Subfolders[i] + '/');
    }
    return next;
}

bool TFolderWalk::Reopen()
{
    std::size_t open = FStack.size() - 1;
    while (!FStack[open].Folder.Valid())
        --open; // the root's stays open
    for (std::size_t i = open + 1; i < FStack.size(); ++i) {
        TFd folder(OpenWaitingForDescriptors(
            [&] { return ::openat(FStack[i - 1].Folder.Get(), FStack[i].Name.c_str(), SubfolderFlags); }));
        // Renamed or swapped since: what is left of it is not this walk's any more.
        if (!folder.Valid() || !StillTheFolder(folder, FStack[i].Id))
            return false;
        FStack[i].Folder = std::move(folder);
    }
    CloseFarFolders();
    return true;
}

void TFolderWalk::CloseFarFolders()
{
    for (std::size_t i = 1; i + FBudget.OpenFolders < FStack.size(); ++i)
        FStack[i].Folder = TFd();
}
