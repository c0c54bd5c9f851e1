#include "Verifier.h"

#include "FileContents.h"
#include "FileOps.h"

#include <algorithm>
#include <map>
#include <optional>

namespace {

TFoundFile FoundFile(const TGroupFile& file)
{
    return {file.Folder, file.FolderId, file.Name, file.Id, file.Size, file.ModifiedNs};
}

// Opens a file of a group to read it, only while it is still the file the search found.
TFd Open(const TGroupFile& file)
{
    return file.Name.empty() ? TFd() : OpenFoundFile(FoundFile(file));
}

} // namespace

TVerifier::TVerifier(std::vector<std::vector<TGroupFile>> groups, TReport report, unsigned threads, TWork work,
                     TDone done)
    : FGroups(std::move(groups)), FReport(std::move(report)), FWork(work), FDone(std::move(done))
{
    // One task per folder holding files whose names are not known, so each is listed once.
    std::map<std::string, TNameTask> byFolder;
    for (std::size_t g = 0; g < FGroups.size(); ++g) {
        for (std::size_t f = 0; f < FGroups[g].size(); ++f) {
            if (FGroups[g][f].Name.empty())
                byFolder[FGroups[g][f].Folder].Files.emplace_back(g, f);
        }
    }
    for (auto& [folder, task] : byFolder)
        FNameTasks.push_back(std::move(task));
    FRunning = std::max(1U, threads);
    for (unsigned i = 0; i < std::max(1U, threads); ++i) {
        FThreads.emplace_back([this] {
            Work();
            if (--FRunning == 0 && !Stopped() && FDone)
                FDone();
        });
    }
}

TVerifier::~TVerifier()
{
    FStop = true;
    FNamesFound.notify_all();
    for (std::thread& thread : FThreads)
        thread.join();
}

void TVerifier::Wait()
{
    for (std::thread& thread : FThreads)
        thread.join();
    FThreads.clear();
}

void TVerifier::Work()
{
    const std::size_t groups = FWork == TWork::Contents ? FGroups.size() : 0;
    for (;;) {
        const std::size_t task = FNext++;
        if (Stopped() || task >= FNameTasks.size() + groups)
            return;
        if (task < FNameTasks.size()) {
            FindNames(FNameTasks[task]);
            const std::lock_guard lock(FMutex);
            if (++FNameTasksDone == FNameTasks.size())
                FNamesFound.notify_all();
            continue;
        }
        {
            // A group is read once the names of all its files have been looked for.
            std::unique_lock lock(FMutex);
            FNamesFound.wait(lock, [this] { return Stopped() || FNameTasksDone == FNameTasks.size(); });
        }
        if (!Stopped())
            ReadGroup(FGroups[task - FNameTasks.size()]);
    }
}

void TVerifier::FindNames(const TNameTask& task)
{
    const TGroupFile& any = FGroups[task.Files.front().first][task.Files.front().second];
    std::vector<std::uint64_t> inos;
    for (const auto& [g, f] : task.Files)
        inos.push_back(FGroups[g][f].Id.Ino);
    const auto names = NamesByInode(any.Folder, any.FolderId, inos);
    std::vector<TFileContent> found;
    for (const auto& [g, f] : task.Files) {
        TGroupFile& file = FGroups[g][f];
        const auto name = std::find_if(names.begin(), names.end(), [&](const auto& n) { return n.first == file.Id.Ino; });
        if (name == names.end())
            continue;
        file.Name = name->second;
        TFileContent& content = found.emplace_back();
        content.FoundOrder = file.FoundOrder;
        content.Name = file.Name;
    }
    if (!found.empty() && !Stopped())
        FReport(std::move(found));
}

void TVerifier::ReadGroup(std::vector<TGroupFile>& group)
{
    const TStopTest stop = [this] { return Stopped(); };
    std::vector<std::optional<std::uint64_t>> hashes;
    for (const TGroupFile& file : group) {
        const TFd fd = Open(file);
        hashes.push_back(fd.Valid() ? HashContents(fd, stop) : std::nullopt);
        if (Stopped())
            return;
    }
    std::vector<TFileContent> contents;
    for (std::size_t i = 0; i < group.size(); ++i) {
        TFileContent& content = contents.emplace_back();
        content.FoundOrder = content.SameAs = group[i].FoundOrder;
        content.Read = true;
        content.Readable = hashes[i].has_value();
        if (!hashes[i])
            continue;
        // Compared only with the first of each set of files already known to be the same.
        for (std::size_t j = 0; j < i; ++j) {
            if (hashes[j] != hashes[i] || contents[j].SameAs != group[j].FoundOrder)
                continue;
            const TFd a = Open(group[i]);
            const TFd b = Open(group[j]);
            if (a.Valid() && b.Valid() && SameContents(a, b, stop).value_or(false)) {
                content.SameAs = group[j].FoundOrder;
                break;
            }
            if (Stopped())
                return;
        }
    }
    if (!Stopped())
        FReport(std::move(contents));
}
