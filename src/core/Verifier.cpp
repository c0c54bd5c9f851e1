#include "Verifier.h"

#include "Descriptors.h"
#include "FileContents.h"
#include "FileOps.h"
#include "FolderList.h"

#include <algorithm>
#include <map>
#include <sys/stat.h>

namespace {

// No more threads than the descriptors free allow: each holds two files open, and a folder for a
// moment; with too few they would wait for each other's. Those not started are let off below.
unsigned ThreadsFor(unsigned wanted)
{
    return std::min(wanted, DescriptorBudget().Readers);
}

} // namespace

std::optional<TGroupFiles> TVerifyRounds::Next(const TMatches& matches)
{
    if (FRounds == MaxRounds)
        return std::nullopt;
    TGroupFiles groups = matches.Unverified();
    if (groups.Files.empty())
        return std::nullopt;
    ++FRounds;
    return groups;
}

TVerifier::TVerifier(TGroupFiles groups, TReport report, unsigned threads, TWork work, TDone done, TAfterRead afterRead)
    : FGroups(std::move(groups)), FReport(std::move(report)), FWork(work), FDone(std::move(done)),
      FAfterRead(std::move(afterRead)), FNamesFound(static_cast<std::ptrdiff_t>(std::max(1U, threads)))
{
    // One task per folder holding files whose names are not known, so each is listed once.
    std::map<std::uint32_t, std::vector<std::size_t>> byFolder;
    for (std::size_t f = 0; f < FGroups.Files.size(); ++f) {
        if (FGroups.Files[f].NameAt == 0)
            byFolder[FGroups.Files[f].Folder].push_back(f);
    }
    for (auto& [folder, files] : byFolder)
        FNameTasks.push_back(std::move(files));

    const unsigned wanted = std::max(1U, threads);
    FRunning = wanted + 1; // the threads, and this constructor until it has counted them
    FThreads = StartThreads(ThreadsFor(wanted), [this] {
        Work();
        if (--FRunning == 0 && !Stopped() && FDone)
            FDone();
    });
    const auto started = static_cast<unsigned>(FThreads.size());
    for (unsigned i = started; i < wanted; ++i)
        FNamesFound.arrive_and_drop(); // the threads that did not start are not waited for
    if (FRunning.fetch_sub(wanted - started + 1) == wanted - started + 1 && started > 0 && FDone)
        FDone(); // every thread ended before they were counted
    RequireStarted(started > 0, "read the files");
}

void TVerifier::VerifyNow(TMatches& matches, unsigned threads, TWork work, TAfterRead afterRead)
{
    TVerifyRounds rounds;
    while (std::optional<TGroupFiles> groups = rounds.Next(matches)) {
        std::mutex mutex;
        std::vector<std::vector<TFileContent>> reports;
        TVerifier verifier(
            std::move(*groups),
            [&](std::vector<TFileContent> report) {
                const std::lock_guard lock(mutex);
                reports.push_back(std::move(report));
            },
            threads, work, {}, afterRead);
        verifier.Wait();
        for (const auto& report : reports)
            matches.Learn(report);
        if (work == TWork::NamesOnly)
            return;
    }
}

TVerifier::~TVerifier()
{
    FStop = true;
    FThreads.clear(); // joins them
}

void TVerifier::Wait()
{
    FThreads.clear();
    if (FFailure)
        std::rethrow_exception(FFailure);
}

template <class Task> void TVerifier::RunTasks(std::atomic<std::size_t>& next, std::size_t count, Task task)
{
    try {
        for (std::size_t i; !Stopped() && (i = next++) < count;)
            task(i);
    } catch (...) {
        const std::lock_guard lock(FMutex);
        if (!FFailure)
            FFailure = std::current_exception();
        FStop = true;
    }
}

void TVerifier::Work()
{
    RunTasks(FNextName, FNameTasks.size(), [this](std::size_t task) { FindNames(FNameTasks[task]); });
    // A group is read once the names of all its files have been looked for.
    FNamesFound.arrive_and_wait();
    if (FWork == TWork::Contents)
        RunTasks(FNextGroup, FGroups.GroupCount(), [this](std::size_t group) { ReadGroup(group); });
}

void TVerifier::FindNames(const std::vector<std::size_t>& files)
{
    const TGroupFiles::TFolderRef& folder = FGroups.Folders[FGroups.Files[files.front()].Folder];
    std::vector<TFileIdentity> identities;
    for (const std::size_t f : files)
        identities.push_back(FGroups.Files[f].Identity);
    std::vector<std::string> names;
    if (const TFd folderFd = OpenTheFolder(folder.Path, folder.Id); folderFd.Valid()) {
        if (const std::optional<TFolderNames> listing = TFolderNames::List(folderFd.Get()))
            names = NamesOf(folderFd.Get(), *listing, identities);
    }
    std::vector<TFileContent> found;
    {
        const std::lock_guard lock(FMutex);
        for (std::size_t i = 0; i < names.size(); ++i) {
            if (names[i].empty())
                continue;
            TGroupFiles::TFile& file = FGroups.Files[files[i]];
            file.NameAt = FGroups.Names.Add(names[i]);
            TFileContent& content = found.emplace_back();
            content.FoundOrder = file.FoundOrder;
            content.Name = std::move(names[i]);
        }
    }
    if (!found.empty() && !Stopped())
        FReport(std::move(found));
}

// Opens a file of a group to read it, only while it is still the file the search found.
TFd TVerifier::Open(const TGroupFiles::TFile& file) const
{
    return file.NameAt == 0 ? TFd() : OpenFoundFile(FGroups.Found(file));
}

// The open file is still what was opened, and its name still leads to it.
bool TVerifier::StillAsOpened(const TFd& fd, const TGroupFiles::TFile& file) const
{
    struct stat st {};
    return ::fstat(fd.Get(), &st) == 0 && file.Identity.Matches(st) && !NotTheFoundFile(FGroups.Found(file));
}

TSinceSearch TVerifier::WhyNotOpened(const TGroupFiles::TFile& file) const
{
    if (file.NameAt == 0)
        return TSinceSearch::Gone; // no longer in its folder under any name
    return SinceSearch(FGroups.Found(file));
}

TVerifier::TRead TVerifier::ReadFile(const TGroupFiles::TFile& file) const
{
    const TFd fd = Open(file);
    if (!fd.Valid())
        return {std::nullopt, std::nullopt, false, WhyNotOpened(file)};
    TRead read;
    read.Audio = AudioRangeOf(fd, AudioKindOf(FGroups.Names.At(file.NameAt)), file.Identity.Size);
    read.Hashes = HashContents(fd, read.Audio, [this] { return Stopped(); });
    if (FAfterRead)
        FAfterRead(file.FoundOrder);
    if (!StillAsOpened(fd, file))
        return {std::nullopt, std::nullopt, true};
    return read;
}

std::optional<bool> TVerifier::Compare(const TGroupFiles::TFile& a, TRead& readA, const TGroupFiles::TFile& b,
                                       TRead& readB, bool audio) const
{
    const TFd fa = Open(a);
    const TFd fb = Open(b);
    // Both were read a moment ago: one that cannot be opened now changed since.
    readA.Changed = readA.Changed || !fa.Valid();
    readB.Changed = readB.Changed || !fb.Valid();
    if (readA.Changed || readB.Changed)
        return std::nullopt;
    // Whole files are compared to the size the search saw: a file that grew is found changed below.
    const TAudioRange wholeA{0, a.Identity.Size};
    const TAudioRange wholeB{0, b.Identity.Size};
    const std::optional<bool> same =
        SameRanges(fa, audio ? *readA.Audio : wholeA, fb, audio ? *readB.Audio : wholeB, [this] { return Stopped(); });
    readA.Changed = !StillAsOpened(fa, a);
    readB.Changed = !StillAsOpened(fb, b);
    if (readA.Changed || readB.Changed)
        return std::nullopt;
    return same;
}

void TVerifier::ReadGroup(std::size_t group)
{
    const std::size_t begin = FGroups.Starts[group];
    const std::size_t count = FGroups.Starts[group + 1] - begin;
    const auto file = [&](std::size_t i) -> const TGroupFiles::TFile& { return FGroups.Files[begin + i]; };
    std::vector<TRead> reads;
    for (std::size_t i = 0; i < count; ++i) {
        reads.push_back(ReadFile(file(i)));
        if (Stopped())
            return;
    }
    std::vector<TFileContent> contents(count);
    // The earlier file j that file i holds the same bytes (or audio) as, compared only with the
    // first of each set of files already known to be the same; nothing when none does.
    const auto firstSame = [&](std::size_t i, bool audio) -> std::optional<std::size_t> {
        for (std::size_t j = 0; j < i && !reads[i].Changed && !Stopped(); ++j) {
            const bool candidate = audio ? contents[j].HasAudio && contents[j].AudioAs == file(j).FoundOrder &&
                                               reads[j].Hashes->Audio == reads[i].Hashes->Audio
                                         : contents[j].Readable && contents[j].SameAs == file(j).FoundOrder &&
                                               reads[j].Hashes->Whole == reads[i].Hashes->Whole;
            if (candidate && Compare(file(i), reads[i], file(j), reads[j], audio).value_or(false))
                return j;
        }
        return std::nullopt;
    };
    for (std::size_t i = 0; i < count; ++i) {
        TFileContent& content = contents[i];
        content.FoundOrder = content.SameAs = content.AudioAs = file(i).FoundOrder;
        content.Readable = reads[i].Hashes.has_value();
        content.HasAudio = content.Readable && reads[i].Hashes->Audio.has_value();
        if (!content.Readable)
            continue;
        // Bytes first; the same bytes are the same audio. Else, the audio.
        if (const std::optional<std::size_t> j = firstSame(i, false)) {
            content.SameAs = file(*j).FoundOrder;
            content.AudioAs = contents[*j].AudioAs;
        } else if (const std::optional<std::size_t> k = content.HasAudio ? firstSame(i, true) : std::nullopt) {
            content.AudioAs = file(*k).FoundOrder;
        }
        if (Stopped())
            return;
    }
    for (std::size_t i = 0; i < count; ++i) {
        // A file that changed while it was read is not known: a later reading finds out what it is.
        contents[i].Read = !reads[i].Changed;
        contents[i].Readable = contents[i].Readable && !reads[i].Changed;
        contents[i].Since = reads[i].Since;
    }
    if (!Stopped())
        FReport(std::move(contents));
}
