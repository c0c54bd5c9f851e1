#include "Verifier.h"

#include "FileContents.h"
#include "FileOps.h"

#include <algorithm>
#include <map>
#include <optional>

TVerifier::TVerifier(TGroupFiles groups, TReport report, unsigned threads, TWork work, TDone done)
    : FGroups(std::move(groups)), FReport(std::move(report)), FWork(work), FDone(std::move(done))
{
    // One task per folder holding files whose names are not known, so each is listed once.
    std::map<std::uint32_t, std::vector<std::size_t>> byFolder;
    for (std::size_t f = 0; f < FGroups.Files.size(); ++f) {
        if (FGroups.Files[f].NameAt == 0)
            byFolder[FGroups.Files[f].Folder].push_back(f);
    }
    for (auto& [folder, files] : byFolder)
        FNameTasks.push_back(std::move(files));
    FRunning = std::max(1U, threads);
    for (unsigned i = 0; i < std::max(1U, threads); ++i) {
        FThreads.emplace_back([this] {
            Work();
            if (--FRunning == 0 && !Stopped() && FDone)
                FDone();
        });
    }
}

void TVerifier::VerifyNow(TMatches& matches, unsigned threads, TWork work)
{
    std::mutex mutex;
    std::vector<std::vector<TFileContent>> reports;
    TVerifier verifier(
        matches.Unverified(),
        [&](std::vector<TFileContent> report) {
            const std::lock_guard lock(mutex);
            reports.push_back(std::move(report));
        },
        threads, work);
    verifier.Wait();
    for (const auto& report : reports)
        matches.Learn(report);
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
    const std::size_t groups = FWork == TWork::Contents ? FGroups.GroupCount() : 0;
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
            ReadGroup(task - FNameTasks.size());
    }
}

void TVerifier::FindNames(const std::vector<std::size_t>& files)
{
    const TGroupFiles::TFolderRef& folder = FGroups.Folders[FGroups.Files[files.front()].Folder];
    std::vector<std::uint64_t> inos;
    for (const std::size_t f : files)
        inos.push_back(FGroups.Files[f].Id.Ino);
    const auto names = NamesByInode(folder.Path, folder.Id, inos);
    std::vector<TFileContent> found;
    {
        // The names are kept in the groups for the reading that follows all the folders.
        const std::lock_guard lock(FMutex);
        for (const std::size_t f : files) {
            TGroupFiles::TFile& file = FGroups.Files[f];
            const auto name =
                std::find_if(names.begin(), names.end(), [&](const auto& n) { return n.first == file.Id.Ino; });
            if (name == names.end())
                continue;
            file.NameAt = FGroups.Names.Add(name->second);
            TFileContent& content = found.emplace_back();
            content.FoundOrder = file.FoundOrder;
            content.Name = name->second;
        }
    }
    if (!found.empty() && !Stopped())
        FReport(std::move(found));
}

// Opens a file of a group to read it, only while it is still the file the search found.
TFd TVerifier::Open(const TGroupFiles::TFile& file) const
{
    if (file.NameAt == 0)
        return {};
    const TGroupFiles::TFolderRef& folder = FGroups.Folders[file.Folder];
    return OpenFoundFile({folder.Path, folder.Id, FGroups.Names.At(file.NameAt), file.Id, file.Size,
                          file.ModifiedKnown ? std::optional(file.ModifiedNs) : std::nullopt});
}

void TVerifier::ReadGroup(std::size_t group)
{
    const TStopTest stop = [this] { return Stopped(); };
    const std::size_t begin = FGroups.Starts[group];
    const std::size_t count = FGroups.Starts[group + 1] - begin;
    const auto file = [&](std::size_t i) -> const TGroupFiles::TFile& { return FGroups.Files[begin + i]; };
    std::vector<std::optional<std::uint64_t>> hashes;
    for (std::size_t i = 0; i < count; ++i) {
        const TFd fd = Open(file(i));
        hashes.push_back(fd.Valid() ? HashContents(fd, stop) : std::nullopt);
        if (Stopped())
            return;
    }
    std::vector<TFileContent> contents;
    for (std::size_t i = 0; i < count; ++i) {
        TFileContent& content = contents.emplace_back();
        content.FoundOrder = content.SameAs = file(i).FoundOrder;
        content.Read = true;
        content.Readable = hashes[i].has_value();
        if (!hashes[i])
            continue;
        // Compared only with the first of each set of files already known to be the same.
        for (std::size_t j = 0; j < i; ++j) {
            if (hashes[j] != hashes[i] || contents[j].SameAs != file(j).FoundOrder)
                continue;
            const TFd a = Open(file(i));
            const TFd b = Open(file(j));
            if (a.Valid() && b.Valid() && SameContents(a, b, stop).value_or(false)) {
                content.SameAs = file(j).FoundOrder;
                break;
            }
            if (Stopped())
                return;
        }
    }
    if (!Stopped())
        FReport(std::move(contents));
}
