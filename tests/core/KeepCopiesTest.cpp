#include "KeepCopies.h"
#include "InsideFolder.h"
#include "MusicFiles.h"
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
};

// Marked by the user before: kept inside, left outside, and a look-alike the rule never touches.
const std::set<std::string> kMarkedBefore = {"Music/a.mp3", "Downloads/b2.mp3", "Music/c.mp3"};

// The library searched, verified but for the group of e.mp3, and marked as kMarkedBefore says.
struct Library {
    explicit Library(bool onlyCopies)
    {
        for (const auto& [name, contents] : kLibrary)
            Tree.File(name, contents);
        Run.Run(Tree, false, onlyCopies);
        FinishSearch(Run.Files, onlyCopies);
        Matches.Build(Run.Files);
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
        for (const std::vector<TFileContent>& report : reports) {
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

    TKeepCopies Keep(const std::string& folder)
    {
        TInsideFolder inside(Tree.Path(folder));
        const TKeepCopies keep =
            KeepCopiesIn(Run.Files, Matches, [&](const TFolder& f) { return inside.Holds(f.Path, f.Id); });
        keep.ApplyTo(Run.Files);
        return keep;
    }

    TTempTree Tree;
    SearchRun Run;
    TMatches Matches;
};

struct KeepCase {
    const char* Title;
    bool OnlyCopies;
    std::set<std::string> Marked;
    int NotVerified;
};

const KeepCase kKeepCases[] = {
    {"EveryFileListed",
     false,
     {"Downloads/a.mp3", "Downloads/Old/a2.mp3", "Downloads/b2.mp3", "Music/c.mp3", "Zips/f.mp3"},
     1}, // Downloads/e.mp3
    // Downloads/a.mp3 and Music/f.mp3, the first found of their contents, are not listed.
    {"OnlyCopiesListed", true, {"Downloads/Old/a2.mp3", "Downloads/b2.mp3", "Music/c.mp3", "Zips/f.mp3"}, 0},
};

TEST(KeepCopiesTest, MarksTheVerifiedCopiesOutsideAndUnmarksThoseInside)
{
    for (const KeepCase& c : kKeepCases) {
        // The folder named as it is, and through a link to it: the same folder.
        for (const std::string kept : {"Music", "Kept"}) {
            Library library(c.OnlyCopies);
            std::filesystem::create_directory_symlink(library.Tree.Path("Music"), library.Tree.Path("Kept"));
            const TKeepCopies keep = library.Keep(kept);
            EXPECT_EQ(library.Marked(), c.Marked) << c.Title << ", keeping " << kept;
            EXPECT_EQ(keep.NotVerified, c.NotVerified) << c.Title << ", keeping " << kept;
        }
    }
}

TEST(KeepCopiesTest, KeepingAFolderAboveTheSearchedOneKeepsEverything)
{
    Library library(false);
    library.Keep("");
    EXPECT_EQ(library.Marked(), (std::set<std::string>{"Music/c.mp3"}))
        << "every file is inside: the hand marks on copies go, the look-alike's stays";
}

TEST(KeepCopiesTest, MarkingTheVerifiedCopiesLeavesTheFirstOfEachContent)
{
    Library library(false);
    const TVerifiedCopies verified = VerifiedCopies(library.Run.Files, library.Matches);
    verified.MarkOnlyThem(library.Run.Files);
    EXPECT_EQ(library.Marked(),
              (std::set<std::string>{"Downloads/Old/a2.mp3", "Music/a.mp3", "Downloads/b2.mp3", "Zips/f.mp3"}))
        << "no look-alike, no same audio, nothing unverified, and no hand mark left";
    EXPECT_EQ(verified.NotVerified, 1); // Music/e.mp3
}

} // namespace
