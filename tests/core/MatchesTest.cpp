#include "Matches.h"
#include "Child.h"
#include "DeletionRisks.h"
#include "Mirror.h"
#include "MusicFiles.h"
#include "RowVerdict.h"
#include "SearchRun.h"
#include "TempTree.h"
#include "VerifiedCopies.h"
#include "Verifier.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <sys/stat.h>
#include <thread>
#include <utility>

namespace fs = std::filesystem;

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

    // afterRead runs once a file has been read, before it is checked to be the file read.
    void Verify(const TVerifier::TAfterRead& afterRead = {})
    {
        TVerifier::VerifyNow(Matches, 2, TVerifier::TWork::Contents, afterRead);
    }

    // Each listed file by name: alone when not flagged, else followed by what is known of its
    // contents ("=" the same, "a" the same audio, "~" only alike, "?" unreadable, "." not
    // verified, "!" changed since the search) and its match.
    [[nodiscard]] std::string Describe() const
    {
        std::string text;
        for (int i = 0; i < Run.Files.Count(); ++i) {
            const TFindedFile& entry = Run.Files.Items(i);
            text += text.empty() ? "" : " ";
            text += entry.Info.Name();
            if (const auto match = Matches.MatchOf(entry)) {
                text.push_back(".=~?a!"[static_cast<int>(match->Content)]);
                text.append(match->Name, Tree.Root().size());
            }
        }
        return text;
    }

    TTempTree Tree;
    SearchRun Run;
    TMatches Matches;
};

std::string WithByteAt(std::string bytes, std::size_t at, char byte)
{
    bytes[at] = byte;
    return bytes;
}

struct MatchCase {
    const char* Title;
    std::vector<std::pair<std::string, std::string>> Files; // found in name order
    bool OnlyCopies;
    const char* Expected;
};

const MatchCase kMatchCases[] = {
    {"TruePair", {{"a.mp3", "hello"}, {"b.mp3", "hello"}}, false, "a.mp3 b.mp3=a.mp3"},
    {"LookAlikePair", {{"a.mp3", "abcde"}, {"b.mp3", "xxcyy"}}, false, "a.mp3 b.mp3~a.mp3"},
    // b.mp3 only looks like a.mp3, found before it, but holds the bytes of c.mp3, found after it.
    {"ACopyOfALaterFile",
     {{"a.mp3", "abcde"}, {"b.mp3", "xxcyy"}, {"c.mp3", "xxcyy"}},
     false,
     "a.mp3 b.mp3=c.mp3 c.mp3=b.mp3"},
    {"ACopyOfALaterFileBesideAFirstNotListed",
     {{"a.mp3", "abcde"}, {"Album/y.mp3", "xxcyy"}, {"Album/z.mp3", "xxcyy"}},
     true,
     "y.mp3=Album/z.mp3 z.mp3=Album/y.mp3"},
    {"TheEarliestOfTheContentAfterAnEarlierCopy",
     {{"a.mp3", "hello"}, {"b.mp3", "xxlxx"}, {"c.mp3", "hello"}, {"d.mp3", "xxlxx"}},
     false,
     "a.mp3 b.mp3=d.mp3 c.mp3=a.mp3 d.mp3=b.mp3"},
    {"TheFirstFoundIsNotListed",
     {{"a.mp3", "hello"}, {"Album/z.mp3", "hello"}, {"y.mp3", "other"}},
     true,
     "z.mp3=a.mp3"},
    {"ALookAlikeOfAFileNotListed", {{"a.mp3", "abcde"}, {"Album/z.mp3", "xxcyy"}}, true, "z.mp3~a.mp3"},
    {"ReTagged",
     {{"a.mp3", Id3v2("Song") + MpegFrames()}, {"b.mp3", Id3v2("Tune") + MpegFrames()}},
     false,
     "a.mp3 b.mp3aa.mp3"},
    {"AByteCopyOfAReTaggedFileMatchesIt",
     {{"a.mp3", Id3v2("Song") + MpegFrames()},
      {"b.mp3", Id3v2("Tune") + MpegFrames()},
      {"c.mp3", Id3v2("Tune") + MpegFrames()}},
     false,
     "a.mp3 b.mp3=c.mp3 c.mp3=b.mp3"}, // the same bytes before the same audio
    {"ReTaggedFromAFileNotListed",
     {{"a.mp3", Id3v2("Song") + MpegFrames()}, {"Album/z.mp3", Id3v2("Tune") + MpegFrames()}},
     true,
     "z.mp3aa.mp3"},
    {"TheSameAudioAsALaterFile",
     {{"a.mp3", Id3v2("Song") + WithByteAt(MpegFrames(), 100, 'X')},
      {"b.mp3", Id3v2("Tune") + MpegFrames()},
      {"c.mp3", Id3v2("Tone") + MpegFrames()}},
     false,
     "a.mp3 b.mp3ac.mp3 c.mp3ab.mp3"},
    {"OtherAudioUnderOtherTags",
     {{"a.mp3", Id3v2("Song") + MpegFrames()}, {"b.mp3", Id3v2("Tune") + WithByteAt(MpegFrames(), 100, 'X')}},
     false,
     "a.mp3 b.mp3~a.mp3"},
    {"NoAudioVerdictForOtherKinds", {{"a.mp3", "abcde"}, {"b.ogg", "xxcyy"}}, false, "a.mp3"},
};

TEST(MatchesTest, EachFlaggedFileMatchesTheEarliestOtherFileWithItsBytesElseTheEarliestLookAlike)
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

TEST(MatchesTest, BeforeVerifyingAMatchNotListedBehindAMirrorIsFoundByItsIdentity)
{
    // One file under two names, only the later one listed, the mirror's: its match's name, on a
    // file system whose inode numbers stay and so not kept, is found at once, for the look at the
    // match around its removal.
    TTempTree tree;
    tree.File("Music/only.mp3", "music");
    const TMirror mirror(tree.Path("Music"), tree.Folder("Saved"));
    if (!mirror.Mounted())
        GTEST_SKIP() << NoMirror;
    SearchRun run;
    run.Run(tree, false, true);
    FinishSearch(run.Files, true);
    TMatches matches;
    matches.Build(run.Files);
    ASSERT_EQ(run.Files.Count(), 1);
    const std::optional<std::uint32_t> order = VerdictOf(run.Files.Items(0), matches).MatchOrder;
    ASSERT_TRUE(order.has_value());
    EXPECT_FALSE(matches.FileOf(*order).has_value()) << "its name is not known before reading";
    const std::string listed = run.Files.Items(0).Info.FullName();
    const std::optional<TFoundFileNames> match = MatchFileOf(run.Files.Items(0), matches);
    ASSERT_TRUE(match.has_value());
    EXPECT_EQ(match->Folder + match->Name,
              tree.Path(listed == tree.Path("Music/only.mp3") ? "Saved/only.mp3" : "Music/only.mp3"));
}

TEST(MatchesTest, AFileThatCannotBeReadIsNoOnesCopy)
{
    // Gone behind the program's back: never read, and so never said to be unreadable. Whether the
    // file after it was a copy of it is not known, and never will be; alone, it stays not verified.
    MatchRun gone;
    gone.Search({{"a.mp3", "hello"}, {"b.mp3", "hello"}, {"c.mp3", "hello"}, {"d.mp3", "xxlxx"}});
    std::filesystem::remove(gone.Tree.Path("a.mp3"));
    gone.Verify();
    EXPECT_EQ(gone.Describe(), "a.mp3 b.mp3=c.mp3 c.mp3=b.mp3 d.mp3.a.mp3") << "b.mp3 holds the bytes of c.mp3";

    // There, but not for this user: unreadable.
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to drop to another user";
    MatchRun closed;
    for (const char* name : {"a.mp3", "b.mp3", "c.mp3"})
        closed.Tree.File(name, "hello");
    closed.Tree.File("x.mp3", "longer");
    closed.Tree.File("y.mp3", "longer");
    ::chmod(closed.Tree.Root().c_str(), 0755);
    for (const char* name : {"a.mp3", "x.mp3"})
        ::chmod(closed.Tree.Path(name).c_str(), 0); // before the search, which runs as root
    closed.Search({});
    const auto described = InChild([&]() -> std::optional<std::string> {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            return std::nullopt;
        closed.Verify();
        return closed.Describe();
    });
    EXPECT_EQ(described, "a.mp3 b.mp3=c.mp3 c.mp3=b.mp3 x.mp3 y.mp3?x.mp3");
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
    EXPECT_EQ(run.Describe(), "b.mp3 c.mp3=d.mp3 d.mp3=c.mp3") << "b.mp3 is the first found now";
    EXPECT_EQ(run.Matches.Verified(), run.Matches.Flagged());
}

TEST(MatchesTest, ACopyOfALaterFileIsACopyInEveryVerdict)
{
    // b.mp3 only looks like a.mp3, its first look-alike, and holds the bytes of c.mp3.
    MatchRun run;
    run.Search({{"a.mp3", "abcde"}, {"b.mp3", "xxcyy"}, {"c.mp3", "xxcyy"}});
    run.Verify();
    const TFindedFile& b = run.Run.Files.Items(1);
    const std::string c = run.Tree.Path("c.mp3");
    const std::optional<TMatches::TMatch> match = run.Matches.MatchOf(b);
    ASSERT_TRUE(match.has_value());
    EXPECT_EQ(match->Content, TContent::Same);
    EXPECT_EQ(match->Name, c);
    const TRowVerdict verdict = VerdictOf(b, run.Matches);
    EXPECT_EQ(verdict.Match, c);
    EXPECT_EQ(VerdictText(verdict.Verdict), "copy") << "as the saved list and the removal record say it";

    const TDeletionRisks alone = WeighDeletion(run.Run.Files, run.Matches, {1});
    EXPECT_EQ(alone.LookAlikes, 0);
    EXPECT_EQ(alone.LastCopies, 0) << "c.mp3 stays";
    const TDeletionRisks both = WeighDeletion(run.Run.Files, run.Matches, {1, 2});
    EXPECT_EQ(both.LookAlikes, 0);
    EXPECT_EQ(both.LastCopies, 2);
    EXPECT_EQ(both.LastContents, 1);
}

struct KeptCase {
    const char* Title;
    std::vector<std::pair<std::string, std::string>> Files; // found in name order
    bool OnlyCopies;
    const char* Kept; // the folder whose copies are kept; null for none
    // Each listed file (in name order), with its verdict as every view of it gives it ("=" a copy, "a" the same
    // audio, "~" only alike) and the file it names.
    const char* Expected;
    std::set<std::string> VerifiedMarked; // by Mark the Verified Copies, which keeps the first found
};

const KeptCase kKeptCases[] = {
    {"NoFolderKept",
     {{"Downloads/a.mp3", "hello"}, {"Music/a.mp3", "hello"}, {"Other/a.mp3", "hello"}},
     false,
     nullptr,
     "Downloads/a.mp3=Music/a.mp3 Music/a.mp3=Downloads/a.mp3 Other/a.mp3=Downloads/a.mp3",
     {"Music/a.mp3", "Other/a.mp3"}},
    {"TheFolderKeptAfterTheFirstFound",
     {{"Downloads/a.mp3", "hello"}, {"Music/a.mp3", "hello"}, {"Other/a.mp3", "hello"}},
     false,
     "Music/",
     "Downloads/a.mp3=Music/a.mp3 Music/a.mp3=Downloads/a.mp3 Other/a.mp3=Music/a.mp3",
     {"Music/a.mp3", "Other/a.mp3"}},
    {"TheFirstFoundNotListed",
     {{"Downloads/a.mp3", "hello"}, {"Music/a.mp3", "hello"}, {"Other/a.mp3", "hello"}},
     true,
     "Music/",
     "Music/a.mp3=Downloads/a.mp3 Other/a.mp3=Music/a.mp3",
     {"Music/a.mp3", "Other/a.mp3"}},
    // b.mp3 only looks like a.mp3, found first, and holds the bytes of two later files.
    {"ACopyOfLaterFiles",
     {{"Downloads/a.mp3", "abcde"},
      {"Downloads/b.mp3", "xxcyy"},
      {"Downloads/c.mp3", "xxcyy"},
      {"Music/b.mp3", "xxcyy"}},
     false,
     "Music/",
     "Downloads/a.mp3 Downloads/b.mp3=Music/b.mp3 Music/b.mp3=Downloads/b.mp3 Downloads/c.mp3=Music/b.mp3",
     {"Downloads/c.mp3", "Music/b.mp3"}},
    {"ReTagged",
     {{"Downloads/a.mp3", Id3v2("Song") + MpegFrames()},
      {"Music/a.mp3", Id3v2("Tune") + MpegFrames()},
      {"Other/a.mp3", Id3v2("Tone") + MpegFrames()}},
     false,
     "Music/",
     "Downloads/a.mp3 Music/a.mp3aDownloads/a.mp3 Other/a.mp3aMusic/a.mp3",
     {}},
    {"AContentWithNoFileInTheFolderKept",
     {{"Downloads/a.mp3", "hello"}, {"Music/x.mp3", "other contents"}, {"Other/a.mp3", "hello"}},
     false,
     "Music/",
     "Downloads/a.mp3=Other/a.mp3 Other/a.mp3=Downloads/a.mp3 Music/x.mp3",
     {"Other/a.mp3"}},
};

TEST(MatchesTest, ACopyIsToldACopyOfTheFileThatStaysInTheFolderKeptElseOfTheEarliestFound)
{
    for (const KeptCase& c : kKeptCases) {
        MatchRun run;
        run.Search(c.Files, c.OnlyCopies);
        run.Verify();
        if (c.Kept) {
            const std::string kept = run.Tree.Path(c.Kept);
            run.Matches.KeepIn([&](const TFolder& folder) { return folder.Path.starts_with(kept); });
        }
        const std::size_t root = run.Tree.Root().size();
        std::string text;
        std::set<std::string> listed;
        for (int i = 0; i < run.Run.Files.Count(); ++i) {
            const TFindedFile& entry = run.Run.Files.Items(i);
            const TRowVerdict verdict = VerdictOf(entry, run.Matches);
            text += text.empty() ? "" : " ";
            text += entry.Info.FullName().substr(root);
            if (verdict.Verdict == TVerdict::None)
                continue;
            text += verdict.Verdict == TVerdict::Copy        ? "="
                    : verdict.Verdict == TVerdict::SameAudio ? "a"
                    : verdict.Verdict == TVerdict::LookAlike ? "~"
                                                             : "?";
            text += verdict.Match.substr(root);
            // The grid and the status line name the same file.
            if (const auto match = run.Matches.MatchOf(entry)) {
                EXPECT_EQ(match->Name, verdict.Match) << c.Title;
            }
        }
        EXPECT_EQ(text, c.Expected) << c.Title;

        VerifiedCopies(run.Run.Files, run.Matches).MarkOnlyThem(run.Run.Files);
        std::set<std::string> marked;
        for (int i = 0; i < run.Run.Files.Count(); ++i) {
            if (run.Run.Files.Items(i).Selected)
                marked.emplace(run.Run.Files.Items(i).Info.FullName().substr(root));
        }
        EXPECT_EQ(marked, c.VerifiedMarked) << c.Title;
    }
}

struct VerifiedCase {
    const char* Title;
    std::vector<std::pair<std::string, std::string>> Files; // found in name order
    bool OnlyCopies;
    const char* GoneBefore; // removed before verifying; null for none
    std::set<std::string> Marked;
};

const VerifiedCase kVerifiedCases[] = {
    {"ACopyOfALaterFile", {{"a.mp3", "abcde"}, {"b.mp3", "xxcyy"}, {"c.mp3", "xxcyy"}}, false, nullptr, {"c.mp3"}},
    {"BesideAFirstNotListed",
     {{"a.mp3", "abcde"}, {"Album/y.mp3", "xxcyy"}, {"Album/z.mp3", "xxcyy"}},
     true,
     nullptr,
     {"z.mp3"}},
    {"TwoContentsInterleaved",
     {{"a.mp3", "hello"}, {"b.mp3", "xxlxx"}, {"c.mp3", "hello"}, {"d.mp3", "xxlxx"}},
     false,
     nullptr,
     {"c.mp3", "d.mp3"}},
    {"TheFirstFoundGone", {{"a.mp3", "hello"}, {"b.mp3", "hello"}, {"c.mp3", "hello"}}, false, "a.mp3", {"c.mp3"}},
};

TEST(MatchesTest, MarkingTheVerifiedCopiesLeavesTheEarliestFileOfEachContent)
{
    for (const VerifiedCase& c : kVerifiedCases) {
        MatchRun run;
        run.Search(c.Files, c.OnlyCopies);
        if (c.GoneBefore)
            fs::remove(run.Tree.Path(c.GoneBefore));
        run.Verify();
        VerifiedCopies(run.Run.Files, run.Matches).MarkOnlyThem(run.Run.Files);
        std::set<std::string> marked;
        for (int i = 0; i < run.Run.Files.Count(); ++i) {
            if (run.Run.Files.Items(i).Selected)
                marked.emplace(run.Run.Files.Items(i).Info.Name());
        }
        EXPECT_EQ(marked, c.Marked) << c.Title;
    }
}

struct VerifyChange {
    const char* Title;
    std::function<void(const TTempTree&)> Change;     // to a.mp3, the match of b.mp3
    const char* Expected = "a.mp3 b.mp3.Music/a.mp3"; // not verified, and never will be
};

// Ways the match changes: since the search, or while it is being read.
const VerifyChange kMatchChanges[] = {
    {"Rewritten", [](const TTempTree& t) { t.File("Music/a.mp3", "HELLO"); }},
    {"RewrittenWithItsTimePutBack", [](const TTempTree& t) { t.RewriteKeepingDate("Music/a.mp3", "HELLO"); }},
    // Another file, of the very bytes of the one found, takes its name.
    {"ReplacedByRename",
     [](const TTempTree& t) { fs::rename(t.File("Music/a.part", "hello"), t.Path("Music/a.mp3")); }},
    {"ReplacedByAPipe",
     [](const TTempTree& t) {
         fs::remove(t.Path("Music/a.mp3"));
         ::mkfifo(t.Path("Music/a.mp3").c_str(), 0644);
     }},
    {"ReplacedByALink",
     [](const TTempTree& t) {
         fs::remove(t.Path("Music/a.mp3"));
         fs::create_symlink(t.File("Other/a.mp3", "hello"), t.Path("Music/a.mp3"));
     }},
    {"Deleted", [](const TTempTree& t) { fs::remove(t.Path("Music/a.mp3")); }},
    {"FolderSwappedForALink",
     [](const TTempTree& t) {
         t.File("Other/a.mp3", "hello");
         t.File("Other/b.mp3", "hello");
         fs::rename(t.Path("Music"), t.Path("Music.old"));
         fs::create_directory_symlink(t.Path("Other"), t.Path("Music"));
     },
     "a.mp3 b.mp3!Music/a.mp3"}, // b.mp3's folder went with it
};

TEST(MatchesTest, AMatchThatChangedIsNeverCalledTheSameBytes)
{
    for (const VerifyChange& c : kMatchChanges) {
        for (const bool whileRead : {false, true}) {
            MatchRun run;
            run.Search({{"Music/a.mp3", "hello"}, {"Music/b.mp3", "hello"}});
            const std::uint32_t match = run.Run.Files.Items(0).FoundOrder;
            if (whileRead) {
                bool changed = false;
                run.Verify([&](std::uint32_t foundOrder) {
                    if (foundOrder == match && !std::exchange(changed, true))
                        c.Change(run.Tree);
                });
            } else {
                c.Change(run.Tree);
                run.Verify();
            }
            EXPECT_EQ(run.Describe(), c.Expected)
                << c.Title << (whileRead ? ", while it was read" : ", since the search") << ": not a copy of it";
            EXPECT_EQ(run.Matches.Verified(), run.Matches.Flagged()) << c.Title << ": found out, not left unverified";
        }
    }
}

TEST(MatchesTest, AFileChangedWhileItIsReadIsReadAgainAndNeverCalledALookAlike)
{
    // b.mp3 looks like a.mp3 but holds other bytes, until it is made a copy of it while it is read.
    MatchRun run;
    run.Search({{"Music/a.mp3", "hello"}, {"Music/b.mp3", "xxlxx"}});
    const std::uint32_t b = run.Run.Files.Items(1).FoundOrder;
    bool changed = false;
    run.Verify([&](std::uint32_t foundOrder) {
        if (foundOrder == b && !std::exchange(changed, true))
            run.Tree.RewriteKeepingDate("Music/b.mp3", "hello");
    });
    EXPECT_EQ(run.Describe(), "a.mp3 b.mp3!Music/a.mp3") << "read again, and so found changed since the search";
    EXPECT_EQ(run.Matches.Verified(), run.Matches.Flagged());
}

TEST(MatchesTest, WhatStaysUnknownIsReadInThreeRoundsAtMost)
{
    MatchRun run;
    run.Search({{"Music/a.mp3", "hello"}, {"Music/b.mp3", "hello"}});
    TVerifyRounds rounds;
    int read = 0;
    while (rounds.Next(run.Matches)) // nothing learnt: the group stays unknown
        ++read;
    EXPECT_EQ(read, 3);
    run.Verify();
    EXPECT_FALSE(TVerifyRounds().Next(run.Matches)) << "nothing left to read";
}

} // namespace
