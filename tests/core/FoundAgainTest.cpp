#include "FileOps.h"
#include "Matches.h"
#include "RenumberingMount.h"
#include "SearchRun.h"
#include "TempTree.h"
#include "Verifier.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

namespace {

// Files whose copies come in folders reported long after theirs: each copy's first file is
// found again through the list to be read. Sizes differ from pair to pair; one file is alone.
void CopiesFarApart(const TTempTree& tree)
{
    for (int i = 0; i < 12; ++i) {
        const std::string contents(static_cast<std::size_t>(40 + i), static_cast<char>('a' + i));
        tree.File("A" + std::to_string(i) + "/first" + std::to_string(i) + ".mp3", contents);
        tree.File("Z" + std::to_string(i) + "/copy" + std::to_string(i) + ".mp3", contents);
    }
    tree.File("M/alone.mp3", "nothing else is this long");
}

// The list of a search below root, as "flag folder/name" lines, and the verified matches.
struct FoundList {
    std::string Rows;
    std::vector<std::string> NotReadAgain;
};

FoundList SearchBelow(const TTempTree& tree, const std::string& root, bool onlyCopies, bool forgetNodes)
{
    SearchRun run;
    FoundList found;
    run.Prepare = [&](TVrDirScan& scan) {
        scan.Path = root;
        // Bytes not in memory are read when their size repeats, and then found again.
        scan.ReadCachedAtOnce = false;
        scan.OnReadFailed = [&](const TReadFailure& failure) {
            found.NotReadAgain.push_back(ReadFailureName(failure));
        };
        if (forgetNodes)
            scan.BeforeEnterFolder = [](const std::string&) { (void)ForgetUnheldNodes(); };
    };
    run.Run(tree, false, onlyCopies);
    FinishSearch(run.Files, onlyCopies);
    TMatches matches;
    matches.Build(run.Files);
    TVerifier::VerifyNow(matches, 2);
    for (int i = 0; i < run.Files.Count(); ++i) {
        const TFindedFile& entry = run.Files.Items(i);
        found.Rows += entry.Duplicate ? "= " : "- ";
        found.Rows += entry.Info.FullName().substr(root.size());
        if (const auto match = matches.MatchOf(entry)) {
            found.Rows += match->Content == TContent::Same ? " same as " : " unverified ";
            found.Rows += match->Name.substr(root.size());
        }
        // What a deletion checks first: still the file the search found.
        if (NotTheFoundFile(entry.Found()))
            found.Rows += " (no longer the file found)";
        found.Rows += '\n';
    }
    return found;
}

class FoundAgainThroughFuseTest : public ::testing::TestWithParam<bool> {};

TEST_P(FoundAgainThroughFuseTest, EveryCopyIsFoundAsInThePlainFolder)
{
    TTempTree tree;
    CopiesFarApart(tree);
    const TRenumberingMount mount(tree.Root());
    if (!mount.Mounted())
        GTEST_SKIP() << mount.WhyNot();
    const bool onlyCopies = GetParam();
    const FoundList plain = SearchBelow(tree, tree.Root(), onlyCopies, false);
    EXPECT_NE(plain.Rows.find("= Z11/copy11.mp3 same as A11/first11.mp3\n"), std::string::npos) << plain.Rows;
    // The kernel forgets what it does not hold as the search goes, where it may be told to.
    for (const bool forget : {false, true}) {
        const FoundList fused = SearchBelow(tree, mount.Root(), onlyCopies, forget);
        EXPECT_EQ(fused.Rows, plain.Rows) << (forget ? "nodes forgotten" : "nodes kept");
        EXPECT_TRUE(fused.NotReadAgain.empty()) << fused.NotReadAgain.front();
    }
}

INSTANTIATE_TEST_SUITE_P(ListedOrNot, FoundAgainThroughFuseTest, ::testing::Values(false, true),
                         [](const auto& param) { return param.param ? "OnlyCopies" : "All"; });

// A first file gone before the file of its size came is named, never passed over: by its full
// name when it is listed, by its size and folder when only copies are (its name was not kept).
TEST(FoundAgainTest, AFirstFileThatCannotBeReadAgainIsNamed)
{
    for (const bool onlyCopies : {false, true}) {
        TTempTree tree;
        const std::string first = tree.File("A/first.mp3", "abc");
        tree.File("B/second.mp3", "xbz");
        SearchRun run;
        std::vector<std::string> named;
        std::mutex mutex;
        std::condition_variable located;
        std::size_t reported = 0;
        run.Prepare = [&](TVrDirScan& scan) {
            scan.ReadCachedAtOnce = false;
            scan.OnReadFailed = [&](const TReadFailure& failure) {
                named.push_back(ReadFailureName(failure) + ": " + failure.Why);
            };
            const auto locate = scan.OnLocate;
            scan.OnLocate = [&, locate](const std::string& path, const TSearchRec& rec, bool& cancel) {
                locate(path, rec, cancel);
                const std::lock_guard lock(mutex);
                ++reported;
                located.notify_all();
            };
            // Removed behind the search's back once it was reported, before its copy is found.
            scan.BeforeEnterFolder = [&](const std::string& path) {
                if (path != tree.Path("B/"))
                    return;
                std::unique_lock lock(mutex);
                located.wait(lock, [&] { return reported >= 1; });
                std::filesystem::remove(first);
            };
        };
        run.Run(tree, false, onlyCopies);
        const std::string expected =
            onlyCopies ? "a file of 3 bytes in " + tree.Path("A/") + ": it is gone" : first + ": it is gone";
        EXPECT_EQ(named, std::vector<std::string>{expected}) << (onlyCopies ? "only copies" : "all");
    }
}

} // namespace
