#include "KeepCopies.h"
#include "DeletionRisks.h"
#include "InsideFolder.h"
#include "MusicFiles.h"
#include "RowVerdict.h"
#include "SearchRun.h"
#include "VerifiedCopies.h"
#include "Verifier.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <set>

namespace {

// A library that keeps Music/: its folders are searched in the order Downloads, Music, Zips.
const std::pair<std::string, std::string> kLibrary[] = {
    // A content with a file inside Music/, two copies outside it.
    {"Downloads/a.mp3", "AAAAA"},
    {"Downloads/Old/a2.mp3", "AAAAA"},
    {"Music/a.mp3", "AAAAA"},
    // A content with no file inside.
    {"Downloads/b.mp3", "BBBBBB"},
    {"Downloads/b2.mp3", "BBBBBB"},
    // Look-alikes: the same size and middle byte, other bytes.
    {"Downloads/c.mp3", "ccXcc"},
    {"Music/c.mp3", "ddXdd"},
    // The same audio under other tags.
    {"Downloads/d.mp3", Id3v2("Song") + MpegFrames()},
    {"Music/d.mp3", Id3v2("Tune") + MpegFrames()},
    // Copies whose group is not verified (yet).
    {"Downloads/e.mp3", "EEEEEEE"},
    {"Music/e.mp3", "EEEEEEE"},
    // The first found is inside Music/: not listed when only copies are.
    {"Music/f.mp3", "FFFFFFFF"},
    {"Zips/f.mp3", "FFFFFFFF"},
    // The only copy outside Music/ is the first found: not listed when only copies are.
    {"Downloads/g.mp3", "GGGGGGGGG"},
    {"Music/g.mp3", "GGGGGGGGG"},
};

// Marked by the user before: kept inside, left outside, and a look-alike the rule never touches.
const std::set<std::string> kMarkedBefore = {"Music/a.mp3", "Downloads/b2.mp3", "Music/c.mp3"};

// The library searched, verified but for the group of e.mp3, and marked as kMarkedBefore says.
struct Library {
    // forgetName: a file whose name the reading does not find.
    explicit Library(bool onlyCopies, const std::string& forgetName = {})
    {
        for (const auto& [name, contents] : kLibrary)
            Tree.File(name, contents);
        Run.Run(Tree, false, onlyCopies);
        FinishSearch(Run.Files, onlyCopies);
        Matches.Build(Run.Files);
        ForgetName = forgetName;
        VerifyAllBut(Entry("Music/e.mp3").FoundOrder);
        for (const std::string& name : kMarkedBefore) {
            if (Listed(name))
                Entry(name).Selected = true;
        }
    }

    // Reads every group but the one of this file, which stays not verified.
    void VerifyAllBut(std::uint32_t foundOrder)
    {
        std::mutex mutex;
        std::vector<std::vector<TFileContent>> reports;
        TVerifier verifier(
            Matches.Unverified(),
            [&](std::vector<TFileContent> report) {
                const std::lock_guard lock(mutex);
                reports.push_back(std::move(report));
            },
            2);
        verifier.Wait();
        for (std::vector<TFileContent>& report : reports) {
            for (TFileContent& content : report) {
                if (!ForgetName.empty() && content.Name == std::filesystem::path(ForgetName).filename())
                    content.Name.clear();
            }
            if (std::none_of(report.begin(), report.end(),
                             [&](const TFileContent& c) { return c.Read && c.FoundOrder == foundOrder; }))
                Matches.Learn(report);
        }
    }
    [[nodiscard]] std::string NameOf(const TFindedFile& entry) const
    {
        return entry.Info.FullName().substr(Tree.Root().size());
    }
    [[nodiscard]] bool Listed(const std::string& name) const
    {
        for (int i = 0; i < Run.Files.Count(); ++i) {
            if (NameOf(Run.Files.Items(i)) == name)
                return true;
        }
        return false;
    }
    TFindedFile& Entry(const std::string& name)
    {
        for (int i = 0; i < Run.Files.Count(); ++i) {
            if (NameOf(Run.Files.Items(i)) == name)
                return Run.Files.Items(i);
        }
        throw std::runtime_error(name + " is not listed");
    }
    // The listed files that are marked.
    [[nodiscard]] std::set<std::string> Marked() const
    {
        std::set<std::string> marked;
        for (int i = 0; i < Run.Files.Count(); ++i) {
            if (Run.Files.Items(i).Selected)
                marked.insert(NameOf(Run.Files.Items(i)));
        }
        return marked;
    }
    [[nodiscard]] std::set<std::string> ListedNames() const
    {
        std::set<std::string> listed;
        for (int i = 0; i < Run.Files.Count(); ++i)
            listed.insert(NameOf(Run.Files.Items(i)));
        return listed;
    }

    TKeepCopies Keep(const std::string& folder)
    {
        TInsideFolder inside(Tree.Path(folder));
        const TKeepCopies keep =
            KeepCopiesIn(Run.Files, Matches, [&](const TFolder& f) { return inside.Holds(f.Path, f.Id); });
        keep.ApplyTo(Run.Files);
        return keep;
    }

    std::string ForgetName;
    TTempTree Tree;
    SearchRun Run;
    TMatches Matches;
};

struct KeepCase {
    const char* Title;
    bool OnlyCopies;
    std::set<std::string> Marked;
    std::set<std::string> Shown; // listed by the command
    int NotVerified;
};

// Either view ends with the same marks: every copy outside Music/ of a content with a file inside
// (a.mp3: copies listed and not; g.mp3: the only copy not listed; f.mp3: the first found inside),
// and the marks of before that the rule does not reach (b2.mp3, Music/c.mp3).
const std::set<std::string> kKeptMarks = {"Downloads/a.mp3", "Downloads/Old/a2.mp3", "Downloads/b2.mp3",
                                          "Music/c.mp3",     "Downloads/g.mp3",      "Zips/f.mp3"};

const KeepCase kKeepCases[] = {
    {"EveryFileListed", false, kKeptMarks, {}, 1}, // Downloads/e.mp3
    // The first found files outside Music/ are listed, marked; Downloads/e.mp3 is not verified.
    {"OnlyCopiesListed", true, kKeptMarks, {"Downloads/a.mp3", "Downloads/g.mp3"}, 1},
};

TEST(KeepCopiesTest, MarksTheVerifiedCopiesOutsideAndUnmarksThoseInside)
{
    for (const KeepCase& c : kKeepCases) {
        // The folder named as it is, and through a link to it: the same folder.
        for (const std::string kept : {"Music", "Kept"}) {
            Library library(c.OnlyCopies);
            std::filesystem::create_directory_symlink(library.Tree.Path("Music"), library.Tree.Path("Kept"));
            const std::set<std::string> listedBefore = library.ListedNames();
            const TKeepCopies keep = library.Keep(kept);
            EXPECT_EQ(library.Marked(), c.Marked) << c.Title << ", keeping " << kept;
            EXPECT_EQ(keep.NotVerified, c.NotVerified) << c.Title << ", keeping " << kept;
            std::set<std::string> shown = library.ListedNames();
            for (const std::string& name : listedBefore)
                shown.erase(name);
            EXPECT_EQ(shown, c.Shown) << c.Title << ", keeping " << kept;
            EXPECT_EQ(keep.Shown.size(), c.Shown.size()) << c.Title << ", keeping " << kept;
            EXPECT_EQ(keep.Marks.size(), 4U) << c.Title << ": the marks of before it did not reach are not counted";
            EXPECT_EQ(keep.MarksKept, 2) << c.Title << ": Downloads/b2.mp3 and Music/c.mp3";
            for (const std::string& name : c.Shown)
                EXPECT_TRUE(library.Entry(name).Duplicate) << c.Title << ": " << name << " is flagged as its copies";
        }
    }
}

TEST(KeepCopiesTest, FilesListedByKeepingTakeTheirPlacesAndLeaveTheDuplicateTestRight)
{
    Library library(true);
    const TFileProbe probe = library.Entry("Music/g.mp3").Probe;
    const std::uint32_t first = library.Matches.MatchOf(library.Entry("Music/g.mp3"))->FoundOrder;
    library.Keep("Music");
    EXPECT_EQ(library.Run.Files.LookAlikes(probe), 2) << "the same files, one of them listed now";
    EXPECT_EQ(library.Run.Files.UnlistedFirst(probe), nullptr);
    EXPECT_EQ(library.Entry("Downloads/g.mp3").FoundOrder, first) << "its found order";
    library.Matches.Build(library.Run.Files);
    const TKeepCopies again = library.Keep("Music");
    EXPECT_TRUE(again.Shown.empty());
    EXPECT_EQ(again.Marks.size(), 4U) << "the same files, all listed now";
    for (int i = 1; i < library.Run.Files.Count(); ++i)
        EXPECT_LE(CompareByName(library.Run.Files.Items(i - 1), library.Run.Files.Items(i)), 0) << "in name order";
    library.Run.Files.DeleteSelected();
    EXPECT_FALSE(library.Listed("Downloads/a.mp3"));
    EXPECT_FALSE(library.Listed("Downloads/g.mp3"));
    // Their copies that stay have no earlier file like them any more: none is flagged.
    EXPECT_FALSE(library.Entry("Music/a.mp3").Duplicate);
    EXPECT_FALSE(library.Entry("Music/g.mp3").Duplicate);
    EXPECT_TRUE(library.Entry("Music/d.mp3").Duplicate) << "Downloads/d.mp3 stays, not listed";
    library.Matches.Build(library.Run.Files);
    EXPECT_EQ(library.Matches.MatchOf(library.Entry("Music/d.mp3"))->Name, library.Tree.Path("Downloads/d.mp3"));
}

TEST(KeepCopiesTest, AFileNotListedWhoseNameIsNotFoundIsNotMarked)
{
    Library library(true, "Downloads/g.mp3");
    const TKeepCopies keep = library.Keep("Music");
    EXPECT_FALSE(library.Listed("Downloads/g.mp3"));
    EXPECT_EQ(keep.NotVerified, 2) << "Downloads/e.mp3, and Downloads/g.mp3 that cannot be shown";
    EXPECT_EQ(keep.Shown.size(), 1U); // Downloads/a.mp3
}

TEST(KeepCopiesTest, KeepingAFolderAboveTheSearchedOneKeepsEverything)
{
    Library library(false);
    library.Keep("");
    EXPECT_EQ(library.Marked(), (std::set<std::string>{"Music/c.mp3"}))
        << "every file is inside: the hand marks on copies go, the look-alike's stays";
}

// Keeping Music/ lists the first found of the same music under other tags, Downloads/d.mp3, to go:
// its row and the Confirm box say what reading proved, the same audio as the file that stays.
TEST(KeepCopiesTest, TheFirstFoundOfTheSameMusicListedByKeepingIsTheSameAudio)
{
    Library library(true);
    library.Run.Files.SameMusic = true;
    library.Keep("Music");
    ASSERT_TRUE(library.Listed("Downloads/d.mp3"));
    const TFindedFile& first = library.Entry("Downloads/d.mp3");
    EXPECT_TRUE(first.Selected);
    const TRowVerdict verdict = VerdictOf(first, library.Matches);
    EXPECT_EQ(verdict.Verdict, TVerdict::SameAudio);
    EXPECT_EQ(verdict.Match, library.Tree.Path("Music/d.mp3"));
    const std::optional<TMatches::TMatch> row = RowMatchOf(first, library.Matches);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->Content, TContent::SameAudio);
    EXPECT_EQ(row->Name, library.Tree.Path("Music/d.mp3"));

    int index = 0;
    while (&library.Run.Files.Items(index) != &first)
        ++index;
    const TDeletionRisks risks = WeighDeletion(library.Run.Files, library.Matches, {index});
    EXPECT_EQ(risks.Unverified, 0) << "it was read";
    EXPECT_EQ(risks.MusicStays, 1) << "Music/d.mp3 stays";
    EXPECT_EQ(risks.LastCopies, 0);
}

// Every file listed, the first found of the same music under other tags is not flagged; when the
// search looked for the same music, a record of its removal names the file of its audio that stays.
TEST(KeepCopiesTest, TheFirstFoundOfTheSameMusicHasItsMatchWhenTheSearchLookedForIt)
{
    for (const bool sameMusic : {false, true}) {
        Library library(false);
        library.Run.Files.SameMusic = sameMusic;
        const TFindedFile& first = library.Entry("Downloads/d.mp3");
        ASSERT_FALSE(first.Duplicate);
        const TRowVerdict verdict = VerdictOf(first, library.Matches);
        EXPECT_EQ(verdict.Verdict, sameMusic ? TVerdict::SameAudio : TVerdict::None) << sameMusic;
        EXPECT_EQ(verdict.Match, sameMusic ? library.Tree.Path("Music/d.mp3") : "") << sameMusic;
        EXPECT_FALSE(RowMatchOf(first, library.Matches)) << "a row not flagged tells no match";
    }
}

TEST(KeepCopiesTest, MarkingTheVerifiedCopiesLeavesTheFirstOfEachContent)
{
    // In either view, and after keeping Music/ listed first found files: those never go.
    for (const bool onlyCopies : {false, true}) {
        for (const bool keptBefore : {false, true}) {
            Library library(onlyCopies);
            if (keptBefore)
                library.Keep("Music");
            const std::set<std::string> listedBefore = library.ListedNames();
            const TVerifiedCopies verified = VerifiedCopies(library.Run.Files, library.Matches);
            verified.MarkOnlyThem(library.Run.Files);
            EXPECT_EQ(library.Marked(), (std::set<std::string>{"Downloads/Old/a2.mp3", "Music/a.mp3",
                                                               "Downloads/b2.mp3", "Zips/f.mp3", "Music/g.mp3"}))
                << "no look-alike, no same audio, nothing unverified, and no hand mark left; only copies " << onlyCopies
                << ", kept before " << keptBefore;
            EXPECT_EQ(verified.NotVerified, 1) << "Music/e.mp3; only copies " << onlyCopies;
            EXPECT_EQ(library.ListedNames(), listedBefore) << "nothing is listed";
        }
    }
}

// One group of look-alikes whose contents are told as reading would tell them: for each file, the
// letter of its bytes and of its audio ('-': none made out). Searched with the same music with
// other tags looked for, or not.
struct ToldFile {
    const char* Name;
    char Bytes;
    char Audio;
};

const ToldFile kToldLibrary[] = {
    {"Downloads/a.mp3", 'A', '1'}, {"Downloads/b.mp3", 'B', '1'}, // re-tagged
    {"Downloads/n.mp3", 'N', '-'},                                // no music
    {"Downloads/p.mp3", 'P', '3'},                                // the same music twice, both outside Music/
    {"Downloads/q.mp3", 'Q', '3'}, {"Music/a.mp3", 'A', '1'},     // a copy
    {"Music/c.mp3", 'C', '2'},                                    // other music that only looks alike
    {"Music/d.mp3", 'D', '1'},                                    // re-tagged
};

struct ToldLibrary {
    explicit ToldLibrary(bool sameMusic)
    {
        for (const ToldFile& file : kToldLibrary)
            Tree.File(file.Name, "xxMxx");
        Run.Files.SameMusic = sameMusic;
        Run.Run(Tree, true, false);
        FinishSearch(Run.Files, false);
        Matches.Build(Run.Files);
        const auto orderOf = [&](const ToldFile& file) { return Entry(file.Name).FoundOrder; };
        // The earliest found of the files that share the letter: itself when none does.
        const auto firstOf = [&](const ToldFile& self, char ToldFile::*letter) {
            std::uint32_t first = orderOf(self);
            for (const ToldFile& other : kToldLibrary) {
                if (other.*letter == self.*letter)
                    first = std::min(first, orderOf(other));
            }
            return first;
        };
        std::vector<TFileContent> told;
        for (const ToldFile& file : kToldLibrary) {
            TFileContent& content = told.emplace_back();
            content.FoundOrder = orderOf(file);
            content.Read = content.Readable = true;
            content.SameAs = firstOf(file, &ToldFile::Bytes);
            content.HasAudio = file.Audio != '-';
            content.AudioAs = content.HasAudio ? firstOf(file, &ToldFile::Audio) : content.FoundOrder;
        }
        Matches.Learn(told);
    }

    TFindedFile& Entry(const std::string& name)
    {
        for (int i = 0; i < Run.Files.Count(); ++i) {
            if (Run.Files.Items(i).Info.FullName() == Tree.Path(name))
                return Run.Files.Items(i);
        }
        throw std::runtime_error(name + " is not listed");
    }
    [[nodiscard]] std::set<std::string> Marked()
    {
        std::set<std::string> marked;
        for (const ToldFile& file : kToldLibrary) {
            if (Entry(file.Name).Selected)
                marked.insert(file.Name);
        }
        return marked;
    }

    TTempTree Tree;
    SearchRun Run;
    TMatches Matches;
};

struct SameMusicCase {
    const char* Title;
    bool SameMusic;
    const char* Kept; // the folder kept; null: Mark the Verified Copies
    std::set<std::string> Marked;
};

const SameMusicCase kSameMusicCases[] = {
    {"VerifiedBytes", false, nullptr, {"Music/a.mp3"}},
    {"VerifiedMusic", true, nullptr, {"Downloads/b.mp3", "Downloads/q.mp3", "Music/a.mp3", "Music/d.mp3"}},
    {"KeepMusicBytes", false, "Music", {"Downloads/a.mp3"}},
    {"KeepMusicMusic", true, "Music", {"Downloads/a.mp3", "Downloads/b.mp3"}},
    {"KeepDownloadsBytes", false, "Downloads", {"Music/a.mp3"}},
    {"KeepDownloadsMusic", true, "Downloads", {"Music/a.mp3", "Music/d.mp3"}},
};

// With the same music looked for, the same audio under other tags is a copy: the audio is the
// content. One file of each content is left, the same music's too.
TEST(KeepCopiesTest, TheSameMusicIsACopyWhenTheSearchLookedForIt)
{
    for (const SameMusicCase& c : kSameMusicCases) {
        ToldLibrary library(c.SameMusic);
        if (c.Kept) {
            TInsideFolder inside(library.Tree.Path(c.Kept));
            KeepCopiesIn(library.Run.Files, library.Matches, [&](const TFolder& f) {
                return inside.Holds(f.Path, f.Id);
            }).ApplyTo(library.Run.Files);
        } else {
            VerifiedCopies(library.Run.Files, library.Matches).MarkOnlyThem(library.Run.Files);
        }
        const std::set<std::string> marked = library.Marked();
        EXPECT_EQ(marked, c.Marked) << c.Title;
        for (const char audio : {'1', '3'}) {
            EXPECT_TRUE(std::ranges::any_of(
                kToldLibrary, [&](const ToldFile& f) { return f.Audio == audio && !marked.contains(f.Name); }))
                << c.Title << ": a file of music " << audio << " stays";
        }
    }
}

} // namespace
