#include "Matches.h"
#include "SearchRun.h"
#include "TempTree.h"
#include "Verifier.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

// A search of the tree, its look-alikes verified as the window verifies them.
struct MatchRun {
    void Search(const std::vector<std::pair<std::string, std::string>>& files, bool onlyCopies = false)
    {
        for (const auto& [name, contents] : files)
            Tree.File(name, contents);
        Run.Run(Tree, true, onlyCopies);
        FinishSearch(Run.Files, onlyCopies);
        Matches.Build(Run.Files);
    }

    void Verify() { TVerifier::VerifyNow(Matches, 2); }

    // Each listed file by name: alone when not flagged, else followed by what is known of its
    // contents ("=" the same, "~" only alike, "?" unreadable, "." not verified) and its match.
    [[nodiscard]] std::string Describe() const
    {
        std::string text;
        for (int i = 0; i < Run.Files.Count(); ++i) {
            const TFindedFile& entry = Run.Files.Items(i);
            text += text.empty() ? "" : " ";
            text += entry.Info.Name();
            if (const auto match = Matches.MatchOf(entry)) {
                text.push_back(".=~?"[static_cast<int>(match->Content)]);
                text.append(match->Name, Tree.Root().size());
            }
        }
        return text;
    }

    TTempTree Tree;
    SearchRun Run;
    TMatches Matches;
};

struct MatchCase {
    const char* Title;
    std::vector<std::pair<std::string, std::string>> Files; // found in name order
    bool OnlyCopies;
    const char* Expected;
};

const MatchCase kMatchCases[] = {
    {"TruePair", {{"a.mp3", "hello"}, {"b.mp3", "hello"}}, false, "a.mp3 b.mp3=a.mp3"},
    {"LookAlikePair", {{"a.mp3", "abcde"}, {"b.mp3", "xxcyy"}}, false, "a.mp3 b.mp3~a.mp3"},
    {"ChainCopiesTheSecond",
     {{"a.mp3", "abcde"}, {"b.mp3", "xxcyy"}, {"c.mp3", "xxcyy"}},
     false,
     "a.mp3 b.mp3~a.mp3 c.mp3=b.mp3"},
    {"TheFirstFoundIsNotListed",
     {{"a.mp3", "hello"}, {"Album/z.mp3", "hello"}, {"y.mp3", "other"}},
     true,
     "z.mp3=a.mp3"},
    {"ALookAlikeOfAFileNotListed", {{"a.mp3", "abcde"}, {"Album/z.mp3", "xxcyy"}}, true, "z.mp3~a.mp3"},
};

TEST(MatchesTest, EachFlaggedFileMatchesTheEarliestFileWithItsBytesElseTheEarliestLookAlike)
{
    for (const MatchCase& c : kMatchCases) {
        MatchRun run;
        run.Search(c.Files, c.OnlyCopies);
        EXPECT_EQ(run.Matches.Verified(), 0) << c.Title;
        run.Verify();
        EXPECT_EQ(run.Describe(), c.Expected) << c.Title;
        EXPECT_EQ(run.Matches.Verified(), run.Matches.Flagged()) << c.Title;
    }
}

TEST(MatchesTest, BeforeVerifyingTheMatchIsTheEarliestLookAlike)
{
    MatchRun run;
    run.Search({{"a.mp3", "abcde"}, {"b.mp3", "xxcyy"}, {"c.mp3", "xxcyy"}});
    EXPECT_EQ(run.Describe(), "a.mp3 b.mp3.a.mp3 c.mp3.a.mp3");
    EXPECT_EQ(run.Matches.Flagged(), 2);
}

TEST(MatchesTest, AFileThatCannotBeReadIsNoOnesCopy)
{
    MatchRun run;
    run.Search({{"a.mp3", "hello"}, {"b.mp3", "hello"}, {"c.mp3", "hello"}});
    std::filesystem::remove(run.Tree.Path("a.mp3")); // gone behind the program's back
    run.Verify();
    EXPECT_EQ(run.Describe(), "a.mp3 b.mp3?a.mp3 c.mp3=b.mp3");
}

TEST(MatchesTest, AfterDeletionsTheMatchesFollowWithoutReadingAgain)
{
    MatchRun run;
    run.Search({{"a.mp3", "hello"}, {"b.mp3", "xxlxx"}, {"c.mp3", "hello"}, {"d.mp3", "hello"}});
    run.Verify();
    EXPECT_EQ(run.Describe(), "a.mp3 b.mp3~a.mp3 c.mp3=a.mp3 d.mp3=a.mp3");
    run.Run.Files.Items(0).Selected = true;
    run.Run.Files.DeleteSelected();
    run.Matches.Build(run.Run.Files);
    EXPECT_EQ(run.Describe(), "b.mp3 c.mp3~b.mp3 d.mp3=c.mp3") << "b.mp3 is the first found now";
    EXPECT_EQ(run.Matches.Verified(), run.Matches.Flagged());
}

} // namespace
