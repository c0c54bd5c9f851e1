// The found-file list's operations at the scale of a large collection.
#include "DeletionRisks.h"
#include "KeepCopies.h"
#include "Matches.h"
#include "ProfileFile.h"
#include "RowVerdict.h"
#include "Search.h"
#include "VerifiedCopies.h"
#include "uQuillonAux.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <sys/resource.h>
#include <sys/stat.h>

namespace {

// Times the found-file list's operations with Google Benchmark over a made-up collection of a
// million files. The collection is made once and read by the benchmarks that fill their lists from
// it. The verified lists are likewise made once for each group size and then shared, so marks left
// by one benchmark are still there for the next. Preparation is kept out of the figures by doing
// it before the loop or between PauseTiming and ResumeTiming. The settings benchmarks instead
// write a large temporary file, work on it and remove it at the end.
constexpr int Million = 1'000'000;

// Names and probes like a music collection's: one file in twenty a copy of an earlier one.
std::vector<TSearchRec> Collection(int count)
{
    // The seed is fixed, so a rerun of the same build times the same names and sizes.
    std::mt19937_64 random(1);
    std::vector<TSearchRec> files;
    files.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        TSearchRec rec;
        rec.Name = std::to_string(random() % 100) + " - Track " + std::to_string(random()) + ".mp3";
        // The test of i comes first because the first file has no earlier one to copy: random() %
        // files.size() would divide by zero.
        const bool copy = i > 0 && random() % 20 == 0;
        // The earlier file may itself be a copy, so one size can be shared by more than two files.
        // Other sizes run from 2,000,000 to 11,999,999.
        rec.Probe.Size = copy ? files[random() % files.size()].Probe.Size
                              : static_cast<std::int64_t>(2'000'000 + random() % 10'000'000);
        rec.Probe.MiddleByte = static_cast<std::uint8_t>(copy ? 7 : random() % 256);
        rec.Probe.Probed = true;
        files.push_back(std::move(rec));
    }
    return files;
}

const std::vector<TSearchRec>& Files()
{
    // Made at the first call and kept until the program ends. Callers get a reference to the
    // shared collection and must copy an entry before changing it.
    static const std::vector<TSearchRec> files = Collection(Million);
    return files;
}

// A search's list, every file listed: 100 files to a folder.
void Fill(TListFindedFiles& list, bool onlyDuplicates = false)
{
    // File 250, for example, goes to "/srv/music/Artist 2/". Building these paths is part of the
    // time wherever Fill runs with the clock going.
    const auto& files = Files();
    for (std::size_t i = 0; i < files.size(); ++i)
        LocateFile(list, "/srv/music/Artist " + std::to_string(i / 100) + "/", files[i], onlyDuplicates);
}

void BM_DuplicateTestAndAppend(benchmark::State& state)
{
    for (auto _ : state) {
        // A new list each round, or the second round would test against a million entries already
        // there. Its destruction falls inside the timed round too.
        TListFindedFiles list;
        Fill(list, state.range(0) != 0);
        benchmark::DoNotOptimize(list.Count());
    }
    state.SetItemsProcessed(state.iterations() * Million);
}
BENCHMARK(BM_DuplicateTestAndAppend)->Arg(0)->Arg(1)->ArgNames({"onlyCopies"})->Unit(benchmark::kMillisecond);

// Fills the list afresh without counting the time it takes.
void Refill(benchmark::State& state, TListFindedFiles& list)
{
    state.PauseTiming();
    // Emptied first, because Fill only adds: without this each round would work on a million
    // entries more than the last.
    list.Clear();
    Fill(list);
    state.ResumeTiming();
}

// The list is refilled before each sort, since a sorted list left by one round would make the next
// an easier case. Argument 1 times SortByName, 0 the general Sort with CompareByName on the same
// entries.
void BM_SortByName(benchmark::State& state)
{
    TListFindedFiles list;
    for (auto _ : state) {
        Refill(state, list);
        if (state.range(0) != 0)
            list.SortByName();
        else
            list.Sort(CompareByName);
    }
}
// The rounds are fixed at three because the library otherwise chooses their number by the timed
// part alone, and the untimed refills would stretch the run.
BENCHMARK(BM_SortByName)->Arg(0)->Arg(1)->ArgNames({"prefixKeys"})->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_RemoveNotDuplicates(benchmark::State& state)
{
    TListFindedFiles list;
    for (auto _ : state) {
        Refill(state, list);
        list.RemoveNotDuplicates();
    }
}
BENCHMARK(BM_RemoveNotDuplicates)->Unit(benchmark::kMillisecond)->Iterations(3);

// A thousand marked files, real ones in a temporary folder, among a million entries: the pass,
// the one sweep and the flags brought up to date.
void BM_DeleteSelected(benchmark::State& state)
{
    const auto folder = std::filesystem::temp_directory_path() / "quillon-bench-delete";
    for (auto _ : state) {
        state.PauseTiming();
        std::filesystem::create_directories(folder);
        TListFindedFiles list;
        const std::string real = folder.string() + "/";
        const auto& files = Files();
        // The folder is asked once a round, as one identity serves all the marked files in it.
        struct stat folderStat {};
        ::stat(real.c_str(), &folderStat);
        for (std::size_t i = 0; i < files.size(); ++i) {
            // Entries 0, 1000, 2000 and so on up to 999,000 are marked, a thousand in all, spread
            // evenly through the list.
            const bool marked = i % 1000 == 0;
            // A copy, because the marked entries get a new size and identity and the shared
            // collection must stay as it was.
            TSearchRec rec = files[i];
            if (marked) {
                // A real file, with what the search would have seen of it.
                std::ofstream(real + rec.Name) << "x";
                // The temporary stream above closed its file at the end of its statement, so the
                // byte is written and st_size comes out as 1.
                struct stat st {};
                ::stat((real + rec.Name).c_str(), &st);
                rec.Probe.Size = st.st_size;
                rec.Identity = IdentityOf(st);
                rec.FolderId = IdOf(folderStat);
            }
            LocateFile(list, marked ? real : "/srv/music/", rec, false);
            // Relies on LocateFile having just added this entry at the end, which is why it is
            // called with onlyDuplicates false.
            list.Items(list.Count() - 1).Selected = marked;
        }
        state.ResumeTiming();
        list.DeleteSelected();
        // 1,000,000 - 1,000 = 999,000 entries must be left. Any other count reports an error in
        // place of a time, so that a deletion that failed is not taken for a fast one.
        if (list.Count() != Million - Million / 1000)
            state.SkipWithError("the marked files were not deleted");
    }
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_DeleteSelected)->Unit(benchmark::kMillisecond)->Iterations(3);

// A settings file of 50 MB (a user's notes and other programs' sections beside ours).
std::string LargeSettingsFile()
{
    const std::string name = (std::filesystem::temp_directory_path() / "quillon-bench-settings.ini").string();
    std::string text = "[Form]\nWidth=900\nHeight=500\nTop=10\nLeft=10\n";
    // The size is tested only between sections, so the text ends a little over 50,000,000 bytes. A
    // section takes about 3,800 bytes, which makes some thirteen thousand of them.
    for (int section = 0; text.size() < 50'000'000; ++section) {
        text += "[Other " + std::to_string(section) + "]\n";
        for (int key = 0; key < 100; ++key)
            text += "Key" + std::to_string(key) + "=some value of a fair length, " + std::to_string(key) + "\n";
    }
    // Placed after all the other sections, while [Form] stands before them, so the keys asked for
    // lie at both ends of the text.
    text += "[Controls]\nPath=/srv/music\nFileExt=mp3\ncbRecursive=1\n";
    std::ofstream(name, std::ios::binary) << text;
    return name;
}

// The reads of a start (eleven keys), against parsing the file's text once.
void BM_StartWithALargeSettingsFile(benchmark::State& state)
{
    const std::string name = LargeSettingsFile();
    for (auto _ : state) {
        const TProfileFile ini(name);
        for (const char* key : {"Width", "Height", "Top", "Left"})
            benchmark::DoNotOptimize(ini.ReadInteger("Form", key, 0));
        // Only Path, FileExt and cbRecursive are in the file. The other four keys are absent, so
        // looking for a missing key is timed as well.
        for (const char* key :
             {"ColWidths[1]", "ColWidths[2]", "Path", "FileExt", "cbRecursive", "rbShowAll", "rbShowOnlyDuplicate"})
            benchmark::DoNotOptimize(ini.ReadString("Controls", key, ""));
    }
    std::filesystem::remove(name);
}
BENCHMARK(BM_StartWithALargeSettingsFile)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ParseALargeSettingsFileOnce(benchmark::State& state)
{
    const std::string name = LargeSettingsFile();
    std::ifstream in(name, std::ios::binary);
    // The extra parentheses around the first argument keep this from being read as the declaration
    // of a function. The file is read here, before the loop, so the rounds time no disk reads.
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (auto _ : state)
        benchmark::DoNotOptimize(TProfileText(text).Value("Controls", "Path"));
    std::filesystem::remove(name);
}
BENCHMARK(BM_ParseALargeSettingsFileOnce)->Unit(benchmark::kMillisecond)->Iterations(3);

// The nine writes of an exit.
void BM_ExitWithALargeSettingsFile(benchmark::State& state)
{
    const std::string name = LargeSettingsFile();
    for (auto _ : state) {
        // The settings file is not made anew between rounds: each round starts from what the one
        // before left in it.
        TProfileFile ini(name);
        for (const char* key : {"Width", "Height", "Top", "Left"})
            ini.WriteInteger("Form", key, 100);
        for (const char* key : {"ColWidths[1]", "ColWidths[2]", "cbRecursive", "rbShowAll", "rbShowOnlyDuplicate"})
            ini.WriteInteger("Controls", key, 1);
    }
    std::filesystem::remove(name);
}
BENCHMARK(BM_ExitWithALargeSettingsFile)->Unit(benchmark::kMillisecond)->Iterations(3);

// Grouping the look-alikes of a million listed files (one in twenty a copy) after a search.
void BM_BuildMatches(benchmark::State& state)
{
    TListFindedFiles list;
    Fill(list);
    TMatches matches;
    for (auto _ : state) {
        // The same TMatches is built again each round over an unchanged list, so filling the list
        // is not in the time.
        matches.Build(list);
        benchmark::DoNotOptimize(matches.Flagged());
    }
}
BENCHMARK(BM_BuildMatches)->Unit(benchmark::kMillisecond);

// What the status line asks each time the current row moves.
void BM_MatchOfAFlaggedRow(benchmark::State& state)
{
    TListFindedFiles list;
    Fill(list);
    TMatches matches;
    matches.Build(list);
    int i = 0;
    for (auto _ : state) {
        // Goes on to the next flagged row, wrapping at the end of the list. It needs at least one
        // flagged row, or it would never stop. The steps over unflagged rows are part of the time.
        while (!list.Items(i).Duplicate)
            i = (i + 1) % list.Count();
        benchmark::DoNotOptimize(matches.MatchOf(list.Items(i)));
        i = (i + 1) % list.Count();
    }
}
BENCHMARK(BM_MatchOfAFlaggedRow);

// A million listed files verified, in contents of GroupSize files each holding the same bytes:
// what counting the verdicts, marking and weighing a deletion cost once the verifying is done.
struct VerifiedMillion {
    explicit VerifiedMillion(int groupSize)
    {
        for (int i = 0; i < Million; ++i) {
            TSearchRec rec;
            rec.Name = "Track " + std::to_string(i) + ".mp3";
            // Whole-number division gives each run of groupSize files one size: with 2, files 0
            // and 1 get 1,000,000 and files 2 and 3 get 1,000,001. With the same middle byte
            // throughout, the size alone tells the groups apart.
            rec.Probe.Size = 1'000'000 + i / groupSize;
            rec.Probe.MiddleByte = 7;
            rec.Probe.Probed = true;
            // A different inode number for each entry, starting at 1, so that no two entries pass
            // for the same file on disk.
            rec.Identity.Id.Ino = static_cast<std::uint64_t>(i) + 1;
            LocateFile(List, "/srv/music/Artist " + std::to_string(i / 100) + "/", rec, false);
        }
        Matches.Build(List);
        // Unverified is asked after Build has formed the groups, and its answer is turned into the
        // results a real verifying would bring, without reading any file.
        const TGroupFiles groups = Matches.Unverified();
        std::vector<TFileContent> contents;
        for (std::size_t g = 0; g < groups.GroupCount(); ++g) {
            // Group g holds the files from Starts[g] up to but not including Starts[g + 1], so
            // Starts has one entry more than there are groups.
            for (std::size_t f = groups.Starts[g]; f < groups.Starts[g + 1]; ++f) {
                TFileContent& content = contents.emplace_back();
                content.FoundOrder = content.AudioAs = groups.Files[f].FoundOrder;
                // Every file of a group names the group's first file, and the first names itself;
                // that is how they are said to hold the same bytes.
                content.SameAs = groups.Files[groups.Starts[g]].FoundOrder;
                content.Read = content.Readable = true;
            }
        }
        Matches.Learn(contents);
    }
    TListFindedFiles List;
    TMatches Matches;
};

// Looks up the list for this group size and makes it at the first request. Each one stays in
// memory until the program ends, so references remain good and later benchmarks skip the costly
// setup.
VerifiedMillion& Verified(int groupSize)
{
    static std::map<int, std::unique_ptr<VerifiedMillion>> made;
    auto& one = made[groupSize];
    if (!one)
        one = std::make_unique<VerifiedMillion>(groupSize);
    return *one;
}

void CountMemory(benchmark::State& state)
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    // Linux gives ru_maxrss in kilobytes, so 2,048,000 shows as 2000. It is the highest point of
    // the whole process and never falls, so it includes what earlier benchmarks took.
    state.counters["maxRssMB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// The summary under the grid: every flagged row's verdict.
void BM_CountTheVerdicts(benchmark::State& state)
{
    VerifiedMillion& v = Verified(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        int copies = 0;
        for (int i = 0; i < v.List.Count(); ++i)
            copies +=
                v.List.Items(i).Duplicate && VerdictOf(v.List.Items(i), v.Matches).Verdict == TVerdict::Copy ? 1 : 0;
        benchmark::DoNotOptimize(copies);
    }
    CountMemory(state);
}
// The two arguments are opposite shapes of the same million: 500,000 groups of two, or 1,000
// groups of a thousand. A cost that grows with the size of a group shows in the second.
BENCHMARK(BM_CountTheVerdicts)
    ->Arg(2)
    ->Arg(1000)
    ->ArgNames({"groupSize"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

void BM_MarkTheVerifiedCopies(benchmark::State& state)
{
    VerifiedMillion& v = Verified(static_cast<int>(state.range(0)));
    for (auto _ : state)
        VerifiedCopies(v.List, v.Matches).MarkOnlyThem(v.List);
    CountMemory(state);
}
BENCHMARK(BM_MarkTheVerifiedCopies)
    ->Arg(2)
    ->Arg(1000)
    ->ArgNames({"groupSize"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// Keeping every other folder's copies, then weighing the deletion of what it marked.
void BM_KeepAFolderAndWeighTheDeletion(benchmark::State& state)
{
    VerifiedMillion& v = Verified(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        // Every other folder, by the length of its name.
        const auto inside = [](const TFolder& folder) { return folder.Path.size() % 2 == 0; };
        KeepCopiesIn(v.List, v.Matches, inside).ApplyTo(v.List);
        // Given the same test as KeepCopiesIn above, so the marking and the weighing go by one
        // choice of folders.
        v.Matches.KeepIn(inside);
        // Holds positions in the list, in rising order, and is gathered anew each round as part of
        // the time.
        std::vector<int> going;
        for (int i = 0; i < v.List.Count(); ++i) {
            if (v.List.Items(i).Selected)
                going.push_back(i);
        }
        benchmark::DoNotOptimize(WeighDeletion(v.List, v.Matches, going));
    }
    CountMemory(state);
}
BENCHMARK(BM_KeepAFolderAndWeighTheDeletion)
    ->Arg(2)
    ->Arg(1000)
    ->ArgNames({"groupSize"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

} // namespace
