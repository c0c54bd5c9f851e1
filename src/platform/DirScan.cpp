#include "DirScan.h"

#include "Mask.h"
#include "ProbePool.h"

#include <algorithm>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

struct TEntry {
    std::string Name;
    unsigned char Type; // d_type, DT_UNKNOWN when the file system does not tell
};

bool IsHidden(const char* name)
{
    return name[0] == '.'; // also drops "." and ".."
}

// Owns one open directory stream.
class TDir {
public:
    // A folder reached through a symbolic link is never entered, unless it is where the walk starts.
    TDir(const std::string& path, bool followLink) : FDir(Open(path, followLink)) {}
    TDir(const TDir&) = delete;
    TDir& operator=(const TDir&) = delete;
    ~TDir() { Close(); }
    void Close()
    {
        if (FDir)
            ::closedir(FDir);
        FDir = nullptr;
    }
    [[nodiscard]] bool Valid() const { return FDir != nullptr; }
    [[nodiscard]] int Fd() const { return ::dirfd(FDir); }

    // The visible entries, in byte order of their names, so that which copy is found first does
    // not depend on how the file system happens to list them.
    std::vector<TEntry> VisibleEntries()
    {
        std::vector<TEntry> entries;
        while (const dirent* e = ::readdir(FDir)) {
            if (!IsHidden(e->d_name))
                entries.push_back({e->d_name, e->d_type});
        }
        std::sort(entries.begin(), entries.end(),
                  [](const TEntry& a, const TEntry& b) { return a.Name < b.Name; });
        return entries;
    }

private:
    static DIR* Open(const std::string& path, bool followLink)
    {
        const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | (followLink ? 0 : O_NOFOLLOW));
        if (fd < 0)
            return nullptr;
        DIR* dir = ::fdopendir(fd);
        if (!dir)
            ::close(fd);
        return dir;
    }

    DIR* FDir;
};

bool MayBeFile(unsigned char type)
{
    return type == DT_REG || type == DT_UNKNOWN;
}

} // namespace

std::size_t TVrDirScan::TFileIdHash::operator()(const TFileId& id) const noexcept
{
    return std::hash<std::uint64_t>{}(id.Ino * 0x9E3779B97F4A7C15ULL ^ id.Dev);
}

TVrDirScan::TVrDirScan() = default;
TVrDirScan::~TVrDirScan() = default;

bool TVrDirScan::Execute()
{
    FMask = TrimMask(Mask);
    FVisitedFolders.clear();
    FSharedFiles.clear();
    FProgress = {};
    FLastProcessed = std::chrono::steady_clock::now();

    std::string root = Path;
    if (root.empty() || root.back() != '/')
        root += '/';
    FPool = Probe ? std::make_unique<TProbePool>(ProbeWorkers) : nullptr;
    const bool completed = Visit(root, true);
    FPool.reset();
    if (!completed)
        return false;
    if (OnNotify)
        OnNotify();
    return true;
}

bool TVrDirScan::Stopped() const
{
    return ShouldStop && ShouldStop();
}

void TVrDirScan::ProcessMessages(bool force)
{
    const auto now = std::chrono::steady_clock::now();
    if (!OnProcessMessages || (!force && now - FLastProcessed < ProcessInterval))
        return;
    OnProcessMessages(FProgress);
    FLastProcessed = std::chrono::steady_clock::now();
}

bool TVrDirScan::Report(const std::string& folder, std::vector<TSearchRec>& files)
{
    for (const TSearchRec& file : files) {
        bool cancel = false;
        ++FProgress.Files;
        if (OnLocate)
            OnLocate(folder, file, cancel);
        if (cancel || Stopped())
            return false;
        ProcessMessages(false);
    }
    return true;
}

bool TVrDirScan::Visit(const std::string& folder, bool isRoot)
{
    if (Stopped())
        return false;
    TDir dir(folder, isRoot);
    struct stat folderStat {};
    // A folder met again (a bind mount, or one looping back to its ancestor) holds nothing new.
    if (!dir.Valid() || ::fstat(dir.Fd(), &folderStat) != 0 ||
        !FVisitedFolders.insert({folderStat.st_dev, folderStat.st_ino}).second)
        return true;
    ++FProgress.Folders;

    std::vector<TEntry> entries = dir.VisibleEntries();
    std::vector<std::string> subfolders;
    std::vector<TProbeJob> candidates;
    for (const TEntry& entry : entries) {
        if (Recursive && entry.Type == DT_DIR)
            subfolders.push_back(entry.Name);
        else if (const bool matches = MayBeFile(entry.Type) && MatchesMask(entry.Name, FMask);
                 matches || (Recursive && entry.Type == DT_UNKNOWN)) {
            TProbeJob& job = candidates.emplace_back();
            job.Name = entry.Name.c_str();
            job.Matches = matches;
        }
    }
    if (FPool) {
        FPool->Run(dir.Fd(), candidates);
    } else {
        for (TProbeJob& job : candidates)
            StatAndProbe(dir.Fd(), job, false);
    }

    std::vector<TSearchRec> files;
    for (const TProbeJob& job : candidates) {
        const struct stat& st = job.Stat;
        if (!job.Found)
            continue;
        if (Recursive && S_ISDIR(st.st_mode)) {
            subfolders.push_back(job.Name);
            continue;
        }
        if (!job.Matches || !S_ISREG(st.st_mode))
            continue;
        // Only a file with several links, or one mounted from elsewhere, can be met twice.
        if ((st.st_nlink > 1 || st.st_dev != folderStat.st_dev) && !FSharedFiles.insert({st.st_dev, st.st_ino}).second)
            continue;
        files.push_back({job.Name, static_cast<std::int64_t>(st.st_size),
                         FPool ? std::optional<TMiddleByte>(job.Result) : std::nullopt});
    }
    // Folders the file system did not type come in among the files: keep name order.
    std::sort(subfolders.begin(), subfolders.end());
    if (!Report(folder, files))
        return false;
    dir.Close(); // however deep the tree, only one folder is open at a time

    for (const std::string& name : subfolders) {
        ProcessMessages(false);
        if (Stopped() || !Visit(folder + name + '/', false))
            return false;
    }
    ProcessMessages(false);
    return !Stopped();
}
