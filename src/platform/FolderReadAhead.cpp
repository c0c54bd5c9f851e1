#include "FolderReadAhead.h"

#include "FolderList.h"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// How many folders listed ahead may wait for the walk: enough to keep the threads busy, few
// enough that their listings are still in memory when the walk comes.
constexpr std::size_t FoldersAhead = 64;
// Listings weighed before reading ahead is judged by them.
constexpr std::size_t Samples = 8;
constexpr unsigned Half = 128;

// How many of the recent listings waited, out of 256, with one more weighed in.
unsigned Weigh(unsigned score, bool waited)
{
    return score - score / 8 + (waited ? 32 : 0);
}

// A folder's key: its path below the root with each "/" a NUL, so that keys sort in the
// walk's order: a folder, then its subfolders in byte order, depth first ("a/x" before "a b").
std::string KeyOf(std::string_view relative)
{
    std::string key(relative);
    std::replace(key.begin(), key.end(), '/', '\0');
    return key;
}

std::string PathOf(const std::string& key)
{
    std::string path = key;
    path.pop_back(); // every key ends in a NUL
    std::replace(path.begin(), path.end(), '\0', '/');
    return path;
}

long VoluntarySwitches()
{
    struct rusage usage {};
    return ::getrusage(RUSAGE_THREAD, &usage) == 0 ? usage.ru_nvcsw : 0;
}

} // namespace

TListingWait::TListingWait() : FSwitches(VoluntarySwitches()) {}

bool TListingWait::Waited() const
{
    return VoluntarySwitches() != FSwitches;
}

TFolderReadAhead::TFolderReadAhead(TReadAhead when, unsigned threads) : FWhen(when), FThreadCount(threads) {}

TFolderReadAhead::~TFolderReadAhead()
{
    {
        const std::lock_guard lock(FMutex);
        FQuit = true;
    }
    FWork.notify_all();
    for (TThread& thread : FThreads)
        thread.Join();
}

void TFolderReadAhead::Listed(std::string_view relative, bool waited, const std::function<int()>& root,
                              const std::function<std::vector<std::string>()>& upcoming)
{
    if (FWhen == TReadAhead::Never || FThreadCount == 0)
        return;
    std::unique_lock lock(FMutex);
    if (FState == TState::Stopped)
        return;
    std::string key = KeyOf(relative);
    if (FState == TState::Off) {
        FWalkWaits = Weigh(FWalkWaits, waited);
        FWalkAt = std::move(key);
        if (FWhen == TReadAhead::Always || FWalkWaits > Half)
            Start(root(), upcoming);
        lock.unlock();
        FWork.notify_all();
        return;
    }
    // What lies before the walk now is behind it.
    FPending.erase(FPending.begin(), FPending.upper_bound(key));
    const bool readAhead = FDone.contains(key);
    FDone.erase(FDone.begin(), FDone.upper_bound(key));
    FWalkAt = std::move(key);
    if (readAhead && FWhen == TReadAhead::WhenListingsWait) {
        FReadWaits = Weigh(FReadWaits, waited);
        // Listed ahead and still waited for: nothing listed stays in memory here (a FUSE file system
        // that keeps no cache), and reading ahead only doubles the work.
        if (++FReadCount >= Samples && FReadWaits > Half)
            TurnOff(TState::Stopped);
    }
    lock.unlock();
    FWork.notify_all(); // there is room ahead again
}

void TFolderReadAhead::Start(int root, const std::function<std::vector<std::string>()>& upcoming)
{
    // Not waiting for descriptors, as the walk does: reading ahead is only a help.
    if (!FRoot.Valid())
        FRoot = TFd(::fcntl(root, F_DUPFD_CLOEXEC, 0));
    if (!FRoot.Valid()) {
        TurnOff(TState::Stopped);
        return;
    }
    FState = TState::On;
    FReadWaits = FAheadWaits = 0;
    FReadCount = FAheadCount = 0;
    for (const std::string& path : upcoming())
        FPending.insert(KeyOf(path));
    if (FThreads.empty())
        FThreads = StartThreads(FThreadCount, [this] { Run(); });
    if (FThreads.empty())
        TurnOff(TState::Stopped);
}

void TFolderReadAhead::TurnOff(TState state)
{
    FState = state;
    FPending.clear();
    FDone.clear();
    FWalkWaits = 0;
}

void TFolderReadAhead::Run()
{
    std::unique_lock lock(FMutex);
    for (;;) {
        FWork.wait(lock, [this] {
            return FQuit || (FState == TState::On && !FPending.empty() && FDone.size() + FInFlight < FoldersAhead);
        });
        if (FQuit)
            return;
        const std::string key = std::move(FPending.extract(FPending.begin()).value());
        ++FInFlight;
        lock.unlock();
        TAhead ahead = ListAhead(key);
        lock.lock();
        --FInFlight;
        FWork.notify_one(); // its place in flight is free
        if (FState != TState::On)
            continue;
        if (ahead.Unsupported) {
            TurnOff(TState::Stopped);
            continue;
        }
        if (!ahead.Listed || !FVisited.insert(ahead.Id).second)
            continue;
        if (key > FWalkAt)
            FDone.insert(key);
        for (std::string& subfolder : ahead.Subfolders) {
            if (subfolder > FWalkAt)
                FPending.insert(std::move(subfolder));
        }
        if (FWhen == TReadAhead::WhenListingsWait) {
            FAheadWaits = Weigh(FAheadWaits, ahead.Waited);
            // The folders ahead are in memory after all: the walk lists them as fast alone.
            if (++FAheadCount >= Samples && FAheadWaits < Half / 4)
                TurnOff(TState::Off);
        }
        FWork.notify_all();
    }
}

TFolderReadAhead::TAhead TFolderReadAhead::ListAhead(const std::string& key) const
{
    TAhead ahead;
    // Below the root alone, and through no symbolic link at all, as the walk goes.
    open_how how{};
    how.flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
    const TListingWait wait;
    const TFd folder(static_cast<int>(::syscall(SYS_openat2, FRoot.Get(), PathOf(key).c_str(), &how, sizeof how)));
    if (!folder.Valid()) {
        ahead.Unsupported = errno == ENOSYS || errno == E2BIG;
        return ahead;
    }
    const std::optional<TFileId> id = IdOfOpen(folder.Get());
    std::optional<TFolderListing> listing = id ? ListFolder(folder.Get()) : std::nullopt;
    if (!listing)
        return ahead;
    ahead.Waited = wait.Waited();
    ahead.Listed = true;
    ahead.Id = *id;
    for (TFolderEntry& entry : listing->Visible) {
        if (entry.Type == DT_DIR)
            ahead.Subfolders.push_back(key + entry.Name + '\0');
    }
    return ahead;
}
