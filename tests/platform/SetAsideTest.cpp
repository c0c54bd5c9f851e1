/*
 * Checks the names a file gets when it is set aside for deletion, and the way back from them.
 * AsideName and OwnName are compared as a pair over a table of names, then PutBack is run on real
 * files in a temporary tree. The last test joins the steps: a child process dies halfway through a
 * removal, a scan reports what it left, and that report goes straight into PutBack.
 */
#include "SetAside.h"
#include "Child.h"
#include "DirScan.h"
#include "FileOps.h"
#include "HeldFile.h"
#include "SeenFile.h"
#include "TempTree.h"

#include <gtest/gtest.h>

#include <climits>
#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

TEST(SetAsideTest, EachTryHasANameOfItsOwnThatLeadsBackToTheFile)
{
    const std::string e = "\xC3\xA9"; // two bytes of one character
    struct Case {
        const char* Title;
        std::string Name;
        unsigned Attempt;
        std::string Aside;
        std::string Own; // what putting back names it
    };
    // The prefix takes 18 bytes and "#2." three more, so 18 or 21 come off NAME_MAX for the name
    // itself. A cut name comes back cut: the bytes dropped from the 300 are not stored in the
    // aside name. In the last case NAME_MAX - 21 bytes are left after NAME_MAX - 22 letters, room
    // for one byte of the two-byte character, so the whole character goes. A first try carries no
    // number, which is why "#1." in "#1.mp3" is read as part of the name.
    const Case cases[] = {
        {"First", "a.mp3", 1, ".quillon-deleting.a.mp3", "a.mp3"},
        {"Second", "a.mp3", 2, ".quillon-deleting.#2.a.mp3", "a.mp3"},
        {"Twelfth", "a.mp3", 12, ".quillon-deleting.#12.a.mp3", "a.mp3"},
        {"TrackNumber", "02. Song.mp3", 1, ".quillon-deleting.02. Song.mp3", "02. Song.mp3"},
        {"NumberedTrackNumber", "2.mp3", 3, ".quillon-deleting.#3.2.mp3", "2.mp3"},
        {"HashOfAName", "#1.mp3", 1, ".quillon-deleting.#1.mp3", "#1.mp3"},
        {"CutToFit", std::string(300, 'n'), 1, ".quillon-deleting." + std::string(NAME_MAX - 18, 'n'),
         std::string(NAME_MAX - 18, 'n')},
        {"CutToFitAfterANumber", std::string(300, 'n'), 2, ".quillon-deleting.#2." + std::string(NAME_MAX - 21, 'n'),
         std::string(NAME_MAX - 21, 'n')},
        {"NeverWithinACharacter", std::string(NAME_MAX - 22, 'n') + e + ".mp3", 2,
         ".quillon-deleting.#2." + std::string(NAME_MAX - 22, 'n'), std::string(NAME_MAX - 22, 'n')},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AsideName(c.Name, c.Attempt), c.Aside) << c.Title;
        EXPECT_LE(c.Aside.size(), std::size_t{NAME_MAX}) << c.Title;
        EXPECT_EQ(OwnName(c.Aside), c.Own) << c.Title;
    }
    EXPECT_EQ(OwnName("a.mp3"), "") << "not a name of ours";
}

TEST(SetAsideTest, PutsBackOnlyWhereTheNameIsFree)
{
    struct Case {
        const char* Title;
        const char* Aside;
        const char* Taker; // a file of the own name, or none
        TPutBackResult Expected;
        const char* UnderOwnName; // what the own name holds afterwards
    };
    const Case cases[] = {
        {"NameFree", ".quillon-deleting.a.mp3", nullptr, TPutBackResult::PutBack, "left"},
        {"AfterANumber", ".quillon-deleting.#2.a.mp3", nullptr, TPutBackResult::PutBack, "left"},
        {"NameTaken", ".quillon-deleting.a.mp3", "new", TPutBackResult::Taken, "new"},
    };
    for (const Case& c : cases) {
        TTempTree tree;
        tree.File(std::string("Music/") + c.Aside, "left");
        if (c.Taker)
            tree.File("Music/a.mp3", c.Taker);
        const TPutBackOutcome outcome = PutBack({tree.Path("Music/"), c.Aside});
        EXPECT_EQ(outcome.Result, c.Expected) << c.Title;
        EXPECT_EQ(outcome.OwnName, "a.mp3") << c.Title;
        EXPECT_EQ(ReadAll(tree.Path("Music/a.mp3")), c.UnderOwnName) << c.Title;
        // With the name taken, both files must survive: the newcomer unchanged under the own name,
        // and the old one still aside with its contents.
        const bool kept = c.Expected != TPutBackResult::PutBack;
        EXPECT_EQ(fs::exists(tree.Path(std::string("Music/") + c.Aside)), kept) << c.Title;
        if (kept) {
            EXPECT_EQ(ReadAll(tree.Path(std::string("Music/") + c.Aside)), "left") << c.Title;
        }
    }
    // A new, empty tree, so there is no file under the aside name to put back.
    TTempTree tree;
    EXPECT_EQ(PutBack({tree.Path("Music/"), ".quillon-deleting.a.mp3"}).Result, TPutBackResult::Gone);
}

TEST(SetAsideTest, AFileADeleteKilledAtItsLastMomentLeftIsNamedByTheNextSearchAndPutBack)
{
    TTempTree tree;
    tree.File("Music/a.mp3", "found");
    const Seen seen(tree.Path("Music/"), "a.mp3");
    const std::optional<std::string> ended = InChild([&]() -> std::optional<std::string> {
        TChangeWatch watch;
        const TRemoveOutcome removal = RemoveFoundFile(seen.File, watch, [](TRemoveStep step) {
            // SIGKILL can't be caught, so no cleanup in the child can undo the move.
            if (step == TRemoveStep::Moved)
                ::raise(SIGKILL); // between the move aside and the unlink
        });
        return removal.Result == TRemoveResult::Removed ? "removed" : "kept";
    });
    // A removal that ran to its end would have given "removed" or "kept"; no value means the child
    // died before answering.
    ASSERT_EQ(ended, std::nullopt) << "killed before it could end";
    ASSERT_FALSE(fs::exists(tree.Path("Music/a.mp3")));

    TVrDirScan scan;
    scan.Path = tree.Root();
    scan.Mask = "*.mp3";
    scan.Recursive = true;
    std::vector<TLeftAside> left;
    // Must be set before Execute, which reports the leftovers through it.
    scan.OnLeftAside = [&](const TLeftAside& file) { left.push_back(file); };
    ASSERT_TRUE(scan.Execute());
    ASSERT_EQ(left.size(), 1U);
    EXPECT_EQ(left[0].Folder, tree.Path("Music/"));
    EXPECT_EQ(left[0].Name, ".quillon-deleting.a.mp3");

    EXPECT_EQ(PutBack(left[0]).Result, TPutBackResult::PutBack);
    EXPECT_EQ(ReadAll(tree.Path("Music/a.mp3")), "found");
    EXPECT_FALSE(fs::exists(tree.Path("Music/.quillon-deleting.a.mp3")));
}

} // namespace
