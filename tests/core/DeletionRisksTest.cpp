#include "DeletionRisks.h"
#include "Mirror.h"
#include "SearchRun.h"
#include "TempTree.h"
#include "Verifier.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// A search listing every file of Music/, named 0.mp3, 1.mp3 ... (its entries in that order),
// verified, as the window has it when the user asks to delete.
// Mirrored, Backup/ shows Music/ again through a FUSE mirror, searched too when it could be
// mounted.
struct RisksRun {
    explicit RisksRun(const std::vector<std::string>& contents, bool mirrored = false)
    {
        for (std::size_t i = 0; i < contents.size(); ++i)
            Tree.File(Name(static_cast<int>(i)), contents[i]);
        if (mirrored)
            Backup.emplace(Tree.Path("Music"), Tree.Folder("Backup"));
        Run.Run(Tree, true, false);
        FinishSearch(Run.Files, false);
        Matches.Build(Run.Files);
        TVerifier::VerifyNow(Matches, 2);
    }
    [[nodiscard]] static std::string Name(int n) { return "Music/" + std::to_string(n) + ".mp3"; }

    // What the box says of these entries going, once they and their look-alikes were looked at
    // again.
    [[nodiscard]] std::string Weigh(const std::vector<int>& going)
    {
        const bool forgot = ForgetChanged(Run.Files, Matches, going);
        const TDeletionRisks risks = WeighDeletion(Run.Files, Matches, going);
        return std::string(forgot ? "forgot" : "kept") + " changed " + std::to_string(risks.Changed) + " unverified " +
               std::to_string(risks.Unverified) + " last " + std::to_string(risks.LastCopies) + "/" +
               std::to_string(risks.LastContents);
    }

    // The entry of a file, by its name in the tree.
    [[nodiscard]] int EntryOf(const std::string& relative) const
    {
        for (int i = 0; i < Run.Files.Count(); ++i) {
            if (Run.Files.Items(i).Info.FullName() == Tree.Path(relative))
                return i;
        }
        ADD_FAILURE() << relative << " was not found";
        return 0;
    }

    TTempTree Tree;
    std::optional<TMirror> Backup; // goes before the tree
    SearchRun Run;
    TMatches Matches;
};

struct MatchChange {
    const char* Title;
    std::function<void(const TTempTree&)> Change; // to 0.mp3, the match of 1.mp3
    const char* Risks;                            // of 1.mp3 going
};

const MatchChange kMatchChanges[] = {
    {"Same", [](const TTempTree&) {}, "kept changed 0 unverified 0 last 0/0"},
    // A file that may hold the same bytes stays: not verified, and no last copy.
    {"Rewritten", [](const TTempTree& t) { t.File("Music/0.mp3", "HELLO"); }, "forgot changed 0 unverified 1 last 0/0"},
    {"RewrittenWithItsDateKept", [](const TTempTree& t) { t.RewriteKeepingDate("Music/0.mp3", "HELLO"); },
     "forgot changed 0 unverified 1 last 0/0"},
    {"ReplacedByAByteCopy",
     [](const TTempTree& t) { fs::rename(t.File("Music/0.part", "hello"), t.Path("Music/0.mp3")); },
     "forgot changed 0 unverified 1 last 0/0"},
    {"AttributesChanged", [](const TTempTree& t) { t.ChangeAttributes("Music/0.mp3"); },
     "forgot changed 0 unverified 1 last 0/0"},
    // Nothing like it stays.
    {"Deleted", [](const TTempTree& t) { fs::remove(t.Path("Music/0.mp3")); },
     "forgot changed 0 unverified 1 last 1/1"},
};

TEST(DeletionRisksTest, ACopyIsACopyOnlyWhileItsMatchIsTheFileRead)
{
    for (const MatchChange& c : kMatchChanges) {
        RisksRun run({"hello", "hello", "xxlxx"}); // 2.mp3 only looks like them
        c.Change(run.Tree);
        EXPECT_EQ(run.Weigh({1}), c.Risks) << c.Title;
        const std::string risks = c.Risks;
        EXPECT_EQ(run.Weigh({1}), "kept" + risks.substr(risks.find(' '))) << c.Title << ": forgotten for good";
    }
}

TEST(DeletionRisksTest, AFileChangedSinceTheSearchStaysAndIsCountedNowhereElse)
{
    RisksRun run({"hello", "hello", "hello", "hello"});
    run.Tree.ChangeAttributes(RisksRun::Name(1)); // a desktop indexer's mark
    run.Tree.RewriteKeepingDate(RisksRun::Name(2), "HELLO");
    fs::remove(run.Tree.Path(RisksRun::Name(3)));
    EXPECT_EQ(run.Weigh({1, 2, 3}), "forgot changed 2 unverified 0 last 0/0")
        << "3.mp3 is gone, not changed: nothing of it is lost";
    EXPECT_EQ(WeighDeletion(run.Run.Files, run.Matches, {1, 2, 3}).Gone, 1) << "3.mp3 is counted as gone";
    EXPECT_TRUE(run.Run.Files.Items(1).Changed && run.Run.Files.Items(2).Changed);
    EXPECT_FALSE(run.Run.Files.Items(3).Changed);
    EXPECT_TRUE(run.Run.Files.Items(3).Gone);

    // The files the user was told stay are not tried, nor the file gone: no question for them;
    // the gone file's entry goes, since nothing of it is left.
    for (const int i : {1, 2, 3})
        run.Run.Files.Items(i).Selected = true;
    run.Run.Files.DeleteSelected();
    EXPECT_TRUE(run.Run.Messages.empty());
    EXPECT_EQ(run.Run.Files.Count(), 3);
    EXPECT_EQ(ReadAll(run.Tree.Path(RisksRun::Name(1))), "hello");
    EXPECT_EQ(ReadAll(run.Tree.Path(RisksRun::Name(2))), "HELLO");
}

struct LossCase {
    std::vector<int> Going;
    const char* Last; // files that hold the only copies of a content / how many contents
};

TEST(DeletionRisksTest, WhatIsLostIsCountedInContents)
{
    // 0-2 one content, 3-4 another that only looks like it, 5 alone of its size, 6 empty.
    RisksRun run({"hello", "hello", "hello", "xxlxx", "xxlxx", "other", ""});
    const LossCase cases[] = {
        {{1}, "0/0"},          {{3}, "0/0"}, {{0, 1, 2}, "3/1"}, {{0, 1, 2, 3, 4}, "5/2"},
        {{0, 1, 2, 3}, "3/1"}, {{5}, "1/1"}, {{6}, "0/0"}, // an empty file loses nothing
        {{5, 6}, "1/1"},
    };
    for (const LossCase& c : cases) {
        const std::string risks = run.Weigh(c.Going);
        EXPECT_EQ(risks.substr(risks.rfind(' ') + 1), c.Last) << risks;
    }
}

// Three look-alikes, as reading told them: 0.mp3 and 1.mp3 the same music under other tags, 2.mp3
// other music. With the same music looked for, what is lost is counted in music.
TEST(DeletionRisksTest, WhatIsLostIsCountedInMusicWhenTheSearchLookedForIt)
{
    struct Case {
        std::vector<int> Going;
        const char* Bytes; // the search did not look for the same music
        const char* Music; // it did
    };
    const Case cases[] = {
        {{1}, "0/0", "0/0"}, // the music stays in 0.mp3
        {{0, 1}, "2/2", "2/1"},
        {{0, 1, 2}, "3/3", "3/2"},
    };
    for (const Case& c : cases) {
        for (const bool sameMusic : {false, true}) {
            RisksRun run({"aaXaa", "bbXbb", "ccXcc"});
            std::vector<TFileContent> told(3);
            for (int i = 0; i < 3; ++i) {
                told[i].FoundOrder = told[i].SameAs = told[i].AudioAs = run.Run.Files.Items(i).FoundOrder;
                told[i].Read = told[i].Readable = told[i].HasAudio = true;
            }
            told[1].AudioAs = told[0].FoundOrder;
            run.Matches.Learn(told);
            run.Run.Files.SameMusic = sameMusic;
            const std::string risks = run.Weigh(c.Going);
            EXPECT_EQ(risks.substr(risks.rfind(' ') + 1), sameMusic ? c.Music : c.Bytes)
                << risks << ", the same music " << sameMusic;
        }
    }
}

TEST(DeletionRisksTest, AFileWhoseOtherNamesAreTheSameFileSeenThroughAMirrorIsTheLastCopy)
{
    struct Case {
        const char* Title;
        std::vector<std::string> Contents;
        const char* Last;
    };
    const Case cases[] = {
        {"OnlyTheMirror", {"hello", "other"}, "1/1"},
        {"AndARealCopy", {"hello", "hello"}, "0/0"},
    };
    for (const Case& c : cases) {
        RisksRun run(c.Contents, true);
        if (!run.Backup->Mounted())
            GTEST_SKIP() << NoMirror;
        ASSERT_EQ(run.Run.Files.Count(), 4) << c.Title << ": both names of each file found";
        const std::string risks = run.Weigh({run.EntryOf("Music/0.mp3")});
        EXPECT_EQ(risks.substr(risks.rfind(' ') + 1), c.Last) << c.Title << ": " << risks;
    }
}

TEST(DeletionRisksTest, AFileSetAsideByAStoppedDeleteIsFoundWhereFilesGo)
{
    RisksRun run({"hello", "other"});
    run.Tree.File("Music/.quillon-deleting.2.mp3", "left by a Delete that was killed");
    run.Tree.File("Elsewhere/.quillon-deleting.3.mp3", "not where files go");
    EXPECT_EQ(FilesSetAside(run.Run.Files, {0, 1}),
              std::vector<std::string>{run.Tree.Path("Music/.quillon-deleting.2.mp3")});
}

} // namespace
