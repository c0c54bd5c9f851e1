/*
 * Tests what removal, opening and probing do with files a search has found, on real files in
 * temporary trees. The removal tests record a file as the search saw it, change it before or
 * during RemoveFoundFile, then compare the outcome with what is left on disk. The record has to
 * come before the change, since the difference between the two is what the removal must notice.
 * Changes during the removal are made from the callback it calls with each TRemoveStep. Tests that
 * need a mount, refused system calls or another user skip where these can't be had. The last tests
 * cover ProbeFile and DirectoryExists.
 */
#include "FileOps.h"
#include "Child.h"
#include "ExfatDrive.h"
#include "HeldFile.h"
#include "MirrorCases.h"
#include "Refusals.h"
#include "TempTree.h"
#include "TreeChanges.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

TEST(FileOpsTest, RemovesTheFoundFileAndNothingElse)
{
    TChangeWatch watch;
    for (const TreeChange& c : kTreeChanges) {
        TTempTree tree;
        const Seen seen = SeenBeforeTheChange(tree, c);
        // A change may leave nothing under the name, so this is noted before the removal.
        // symlink_status does not follow a link, so a link under the name counts as there even
        // when its target is missing.
        const bool wasThere = fs::exists(fs::symlink_status(tree.Path("Music/a.mp3")));
        // The table holds only the removal's result; what reading and opening should answer
        // follows from it. Removed means no difference was found, so NotTheFoundFile gives nothing
        // and OpenFoundFile a valid descriptor.
        const bool unchanged = c.Expected == TRemoveResult::Removed;
        // Reading checks what deleting checks, and reads only the file found.
        EXPECT_EQ(NotTheFoundFile(seen.File), unchanged ? std::nullopt : std::optional(c.Expected)) << c.Title;
        EXPECT_EQ(OpenFoundFile(seen.File).Valid(), unchanged) << c.Title;
        // The removal comes after both reading checks, because it takes away the file they look
        // at.
        EXPECT_EQ(RemoveFoundFile(seen.File, watch).Result, c.Expected) << c.Title;
        EXPECT_TRUE(fs::exists(tree.Path("Other/a.mp3"))) << c.Title;
        // Where the file was there and unchanged, it must now be gone; where it was there and
        // changed, it must remain; where the change had already emptied the name, it must stay
        // empty.
        EXPECT_EQ(fs::exists(fs::symlink_status(tree.Path("Music/a.mp3"))), wasThere && !unchanged)
            << c.Title << ": only the found file goes";
    }
}

TEST(FileOpsTest, AFileChangedAtTheLastMomentIsKeptAndNamed)
{
    TChangeWatch watch; // one for them all, as for the files of one Delete
    for (const LastMomentChange& c : kLastMomentChanges) {
        TTempTree tree;
        tree.File("Music/a.mp3", "found");
        const Seen seen(tree.Path("Music/"), "a.mp3");
        // The callback runs inside the removal and gets the current step, so each case picks for
        // itself the moment at which it changes the tree.
        const TRemoveOutcome removal =
            RemoveFoundFile(seen.File, watch, [&](TRemoveStep step) { c.Change(tree, step); });
        EXPECT_EQ(removal.Result, c.Expected) << c.Title;
        ExpectUnderItsName(tree, c);
        // Only a file that could not go back is left under a hidden name, and it is named.
        const TFd folder = OpenFolder(tree.Path("Music"));
        // The two LeftAs differ in kind: the case's is the contents expected in the file left
        // aside, or null for none, while the outcome's is the full path of that file, or empty.
        if (c.LeftAs) {
            EXPECT_EQ(removal.LeftAs, tree.Path("Music/.quillon-deleting.a.mp3")) << c.Title;
            EXPECT_EQ(ReadAll(removal.LeftAs), c.LeftAs) << c.Title;
            EXPECT_EQ(NamesSetAside(folder.Get()), std::vector<std::string>{".quillon-deleting.a.mp3"}) << c.Title;
        } else {
            EXPECT_EQ(removal.LeftAs, "") << c.Title;
            EXPECT_TRUE(NamesSetAside(folder.Get()).empty()) << c.Title;
        }
    }
}

// A case of the last moment as it ended: its result, what its name holds, what was left under
// another name, and why that could not go back.
std::string Ended(const char* title, TRemoveResult result, const char* underItsName, const char* leftAs,
                  int leftBecause)
{
    // A missing file shows as "-", so a case with nothing left aside ends in "- -". EEXIST becomes
    // "taken", and another error its own text, so that a mismatch can be read straight from the
    // failed comparison.
    return std::string(title) + " " + std::to_string(static_cast<int>(result)) + " " +
           (underItsName ? underItsName : "-") + " " + (leftAs ? leftAs : "-") + " " +
           (leftBecause == EEXIST ? "taken"
            : leftBecause == 0    ? "-"
                                  : std::strerror(leftBecause)) +
           "\n";
}

TEST(FileOpsTest, WithoutNoReplaceAndHardLinksAFileGoesBackWhileItsNameIsFree)
{
    // As on exFAT through FUSE: what was caught changing goes back by a plain rename, and stays
    // aside only when another file took its name, which the outcome says.
    const std::optional<std::string> ended = InChild([]() -> std::optional<std::string> {
        // No value means the refusals could not be set up, which skips the test below rather than
        // failing it.
        if (!RefuseNoReplaceAndLinks())
            return std::nullopt;
        std::string results;
        TChangeWatch watch;
        for (const LastMomentChange& c : kLastMomentChanges) {
            TTempTree tree;
            tree.File("Music/a.mp3", "found");
            const Seen seen(tree.Path("Music/"), "a.mp3");
            const TRemoveOutcome removal =
                RemoveFoundFile(seen.File, watch, [&](TRemoveStep step) { c.Change(tree, step); });
            const std::string under = ReadAll(tree.Path("Music/a.mp3"));
            const std::string left = removal.LeftAs.empty() ? std::string() : ReadAll(removal.LeftAs);
            // ReadAll gives a string either way, so existence is asked separately: null stands for
            // no file, an empty string for an empty one. Both strings are locals and outlive the
            // call that gets their pointers.
            results += Ended(c.Title, removal.Result, fs::exists(tree.Path("Music/a.mp3")) ? under.c_str() : nullptr,
                             removal.LeftAs.empty() ? nullptr : left.c_str(), removal.LeftBecause);
        }
        return results;
    });
    if (!ended)
        GTEST_SKIP() << NoRefusals;
    std::string expected;
    // The expectations come from the same table as with the calls allowed: losing them must change
    // no result. The one reason accepted for a file left aside is that its name was taken.
    for (const LastMomentChange& c : kLastMomentChanges)
        expected += Ended(c.Title, c.Expected, c.UnderItsName, c.LeftAs, c.LeftAs ? EEXIST : 0);
    EXPECT_EQ(*ended, expected);
}

TEST(FileOpsTest, OnExfatThroughFuseAFileCaughtChangingGoesBackUnderItsName)
{
    const TTempTree images;
    const TTempTree tree;
    // Declared last and so destroyed first, before the trees that hold its image and its mount
    // point. The image lies in a tree of its own, outside the mounted folder.
    const TExfatDrive stick(images.Path("stick.img"), tree.Folder("Music"));
    if (!stick.Mounted())
        GTEST_SKIP() << NoExfat;
    TChangeWatch watch;
    for (const LastMomentChange& c : kLastMomentChanges) {
        // A string_view compares the characters; == on two const char* would compare addresses.
        const std::string_view title = c.Title;
        if (title == "AttributesChanged" || title == "RewrittenWithItsDateKept")
            continue; // exFAT keeps neither extended attributes nor permissions, and its times are coarse
        tree.File("Music/a.mp3", "found");
        const Seen seen(tree.Path("Music/"), "a.mp3");
        const TRemoveOutcome removal =
            RemoveFoundFile(seen.File, watch, [&](TRemoveStep step) { c.Change(tree, step); });
        EXPECT_EQ(removal.Result, c.Expected) << c.Title;
        ExpectUnderItsName(tree, c);
        EXPECT_EQ(removal.LeftAs.empty(), c.LeftAs == nullptr) << c.Title;
        EXPECT_EQ(removal.LeftBecause, c.LeftAs ? EEXIST : 0) << c.Title << ": the name was taken, or it went back";
        // The drive stays mounted for the whole table, so the folder is emptied after each case. A
        // file left aside would otherwise occupy the hidden name in the next one.
        for (const auto& entry : fs::directory_iterator(tree.Path("Music")))
            fs::remove(entry.path());
    }
}

TEST(FileOpsTest, TheOutcomeTellsAnotherFileUnderItsNameFromTheFileChanged)
{
    TChangeWatch watch;
    struct Case {
        const char* Title;
        std::function<void(const TTempTree&, TRemoveStep)> Change;
        // The result is OtherFile in all three cases, so this flag alone tells a different file
        // under the name from the same file with new contents.
        bool Replaced;
    };
    const Case cases[] = {
        {"ReplacedSinceTheSearch", [](const TTempTree&, TRemoveStep) {},
         true}, // replaced before the removal began, below
        {"NameSwappedAtTheLastMoment",
         [](const TTempTree& t, TRemoveStep step) {
             // The callback comes for other steps too, such as Moved; without this test the swap
             // would be made again at each.
             if (step == TRemoveStep::Checked)
                 SwapName(t);
         },
         true},
        {"RewrittenAtTheLastMoment",
         [](const TTempTree& t, TRemoveStep step) {
             // The same name is written again with 11 bytes instead of 5, which must count as a
             // change and not as a replacement.
             if (step == TRemoveStep::Checked)
                 t.File("Music/a.mp3", "found again");
         },
         false},
    };
    for (const Case& c : cases) {
        TTempTree tree;
        tree.File("Music/a.mp3", "found");
        const Seen seen(tree.Path("Music/"), "a.mp3");
        // The new file holds the same "found", so neither contents nor length give it away. It
        // takes the name after the search and before the removal, so the callback has nothing left
        // to do.
        if (std::string_view(c.Title) == "ReplacedSinceTheSearch")
            fs::rename(tree.File("Music/new.part", "found"), tree.Path("Music/a.mp3"));
        const TRemoveOutcome removal =
            RemoveFoundFile(seen.File, watch, [&](TRemoveStep step) { c.Change(tree, step); });
        EXPECT_EQ(removal.Result, TRemoveResult::OtherFile) << c.Title;
        EXPECT_EQ(removal.Replaced, c.Replaced) << c.Title;
    }
}

TEST(FileOpsTest, ARefusalCarriesTheSystemsReason)
{
    // Permissions bind every user but root: the removal runs as another user, in a child, in a
    // folder no one but root may write.
    TTempTree tree;
    tree.File("Music/a.mp3", "found");
    ::chmod(tree.Root().c_str(), 0755);
    if (!NobodyCanReach(tree.Root()))
        GTEST_SKIP() << NobodyCannotReach;
    // Seen while the folder is still writable. The mode 0555 set next takes away write permission
    // on the folder, which is what unlinking or renaming a name in it requires, whatever the
    // file's own mode.
    const Seen seen(tree.Path("Music/"), "a.mp3");
    ::chmod(tree.Path("Music").c_str(), 0555);
    const std::optional<std::string> error = InChild([&]() -> std::optional<std::string> {
        // Root must change user first, as it would pass the permission check. Any other user is
        // bound by it already and goes on as is.
        if (::geteuid() == 0 && !BecomeNobody())
            return std::nullopt;
        TChangeWatch watch;
        const TRemoveOutcome removal = RemoveFoundFile(seen.File, watch);
        return std::to_string(static_cast<int>(removal.Result)) + " " + std::to_string(removal.Error);
    });
    ::chmod(tree.Path("Music").c_str(), 0755);
    // The folder's mode is restored before this check, because a failed ASSERT returns at once and
    // would skip it.
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(*error, std::to_string(static_cast<int>(TRemoveResult::Refused)) + " " + std::to_string(EACCES));
    EXPECT_EQ(ReadAll(tree.Path("Music/a.mp3")), "found");
}

TEST(FileOpsTest, TheSameFileSeenThroughAMirrorIsNotItsOwnCopy)
{
    const MirroredTree t;
    if (!t.Backup->Mounted())
        GTEST_SKIP() << NoMirror;
    TChangeWatch watch;
    for (const MirrorCase& c : kMirrorCases) {
        // Both sightings are taken before the match may be removed, so in those cases the removal
        // is handed a match that no longer exists.
        const Seen going = t.SeenAs(c.Going);
        const Seen match = t.SeenAs(c.Match);
        if (c.MatchGoneFirst)
            fs::remove(t.Tree.Path(c.Match));
        // The match goes in as the last argument, after an empty callback: the removal has to
        // judge for itself whether it is a second file or the same one seen by another path.
        ExpectAfter(t, c, RemoveFoundFile(going.File, watch, {}, &match.File));
    }
}

TEST(FileOpsTest, ALongNameIsSetAsideCutWithinTheLimit)
{
    TTempTree tree;
    // The name is 236 + 4 + 4 = 244 bytes, valid by itself, but 262 with the prefix of 18. Cutting
    // at 255 would leave 237 bytes of it, one byte into the first two-byte character, so the cut
    // falls back to 236.
    const std::string name = std::string(236, 'n') + "\xC3\xA9\xC3\xA9.mp3";
    tree.File("Music/" + name, "found");
    const Seen seen(tree.Path("Music/"), name);
    std::vector<std::string> aside;
    TChangeWatch watch;
    const TRemoveOutcome removal = RemoveFoundFile(seen.File, watch, [&](TRemoveStep step) {
        // The hidden name exists only while the removal is under way, so it is read at the step
        // Moved; afterwards the file is gone.
        if (step == TRemoveStep::Moved)
            aside = NamesSetAside(OpenFolder(tree.Path("Music")).Get());
    });
    EXPECT_EQ(removal.Result, TRemoveResult::Removed);
    // 255 bytes at most, and not within a character: the 18 of the prefix, 236 of the name.
    EXPECT_EQ(aside, std::vector<std::string>{".quillon-deleting." + std::string(236, 'n')});
    EXPECT_FALSE(fs::exists(tree.Path("Music/" + name)));
}

TEST(FileOpsTest, FilesAStoppedDeleteLeftDoNotStopTheNextOne)
{
    TTempTree tree;
    tree.File("Music/a.mp3", "found");
    // These occupy the plain hidden name and the one numbered 2, so the first free one is number
    // 3.
    tree.File("Music/.quillon-deleting.a.mp3", "left first");
    tree.File("Music/.quillon-deleting.#2.a.mp3", "left second");
    const Seen seen(tree.Path("Music/"), "a.mp3");
    std::vector<std::string> aside;
    TChangeWatch watch;
    const TRemoveOutcome removal = RemoveFoundFile(seen.File, watch, [&](TRemoveStep step) {
        if (step == TRemoveStep::Moved)
            aside = NamesSetAside(OpenFolder(tree.Path("Music")).Get());
    });
    EXPECT_EQ(removal.Result, TRemoveResult::Removed);
    // A folder is listed in no fixed order. Once sorted, the numbered names come first, since '#'
    // sorts before 'a'.
    std::sort(aside.begin(), aside.end());
    EXPECT_EQ(aside, (std::vector<std::string>{".quillon-deleting.#2.a.mp3", ".quillon-deleting.#3.a.mp3",
                                               ".quillon-deleting.a.mp3"}))
        << "set aside under the first free name";
    EXPECT_FALSE(fs::exists(tree.Path("Music/a.mp3")));
    EXPECT_FALSE(fs::exists(tree.Path("Music/.quillon-deleting.#3.a.mp3")));
    // The leftovers keep their contents: the removal neither overwrites them nor clears them away.
    EXPECT_EQ(ReadAll(tree.Path("Music/.quillon-deleting.a.mp3")), "left first");
    EXPECT_EQ(ReadAll(tree.Path("Music/.quillon-deleting.#2.a.mp3")), "left second");
}

TEST(FileOpsTest, RemovesAFileDeeperThanAnyPath)
{
    TTempTree tree;
    const std::string step(99, 'd');
    const std::string deep = tree.DeepFile("Music", step, 60, "a.mp3");
    // The 60 steps alone make 60 * (99 + 1) = 6000 characters, well over the 4096 Linux takes as
    // one path.
    ASSERT_GT(deep.size(), 6000U);
    // What the search saw, reached a folder at a time as the walk reaches it.
    int folder = ::open(tree.Path("Music").c_str(), O_RDONLY | O_DIRECTORY);
    for (int i = 0; i < 60; ++i) {
        // Each open is relative to the folder before it, so no call sees more than one
        // 99-character name, and only one descriptor stays open.
        const int next = ::openat(folder, step.c_str(), O_RDONLY | O_DIRECTORY);
        ::close(folder);
        folder = next;
    }
    struct stat folderStat {
    }, fileStat{};
    // A failed open leaves -1, with which the later relative opens fail too, so a break anywhere
    // in the chain shows up here.
    ASSERT_EQ(::fstat(folder, &folderStat), 0);
    ASSERT_EQ(::fstatat(folder, "a.mp3", &fileStat, 0), 0);
    // Cuts the 5 characters of "a.mp3" and keeps the slash, as the folder's path goes separately
    // from the file's name.
    const std::string path = deep.substr(0, deep.size() - 5);
    const TFoundFile file{path, IdOf(folderStat), "a.mp3", IdentityOf(fileStat)};
    TChangeWatch watch;
    EXPECT_EQ(RemoveFoundFile(file, watch).Result, TRemoveResult::Removed);
    // Asked through the open folder, because the full path would fail for its length whether or
    // not the file is there.
    EXPECT_NE(::fstatat(folder, "a.mp3", &fileStat, 0), 0);
    ::close(folder);
}

TEST(FileOpsTest, ReadsTheByteAtHalfTheLength)
{
    TTempTree tree;
    struct Case {
        std::string Contents;
        std::optional<char> Expected; // nothing: nothing read
    };
    // offsets 0, 2 and 3
    for (const Case& c : {Case{"A", 'A'}, Case{"01234", '2'}, Case{"012345", '3'}, Case{"", std::nullopt}}) {
        const std::optional<TFileProbe> probe = ProbeFile(tree.File("f.mp3", c.Contents));
        ASSERT_TRUE(probe.has_value()) << c.Contents;
        // An empty file still opens, so there is a probe, but with Probed false and a middle byte
        // of 0.
        EXPECT_EQ(probe->Probed, c.Expected.has_value()) << c.Contents;
        EXPECT_EQ(probe->MiddleByte, static_cast<unsigned char>(c.Expected.value_or(0))) << c.Contents;
    }
    // Half of 5 GiB is offset 2684354560, too large for a signed 32-bit offset. The file is
    // sparse, and its holes read as 0, so 0x5A can't be met by reading elsewhere in them.
    const std::optional<TFileProbe> big = ProbeFile(tree.SparseFile("big.mp3", 5LL << 30, 0x5A));
    EXPECT_TRUE(big && big->Probed && big->MiddleByte == 0x5A) << "the real middle beyond 4 GiB";
}

TEST(FileOpsTest, ALockedMissingOrSpecialFileCannotBeOpened)
{
    TTempTree tree;
    const std::string busy = tree.File("busy.mp3", "abc");
    {
        // The inner scope ends the lock before the same file is probed again below.
        TFileLock lock(busy);
        EXPECT_FALSE(ProbeFile(busy).has_value());
    }
    EXPECT_TRUE(ProbeFile(busy).has_value()) << "the lock is gone with its holder";
    EXPECT_FALSE(ProbeFile(tree.Path("missing.mp3")).has_value());
    ASSERT_EQ(::mkfifo(tree.Path("pipe.mp3").c_str(), 0644), 0);
    const std::optional<TFileProbe> pipe = ProbeFile(tree.Path("pipe.mp3")); // never waits on a pipe
    // Two answers will do for a pipe: no probe at all, or one that read nothing.
    EXPECT_FALSE(pipe && pipe->Probed);
}

TEST(FileOpsTest, DirectoryExists)
{
    TTempTree tree;
    tree.File("file.mp3");
    tree.Folder("Music");
    EXPECT_TRUE(DirectoryExists(tree.Root()));
    EXPECT_TRUE(DirectoryExists(tree.Path("Music")));
    // The file and the folder lie side by side, so the answer must depend on what a name stands
    // for, not just on its being there.
    EXPECT_FALSE(DirectoryExists(tree.Path("file.mp3")));
    EXPECT_FALSE(DirectoryExists(tree.Path("Nowhere")));
    EXPECT_FALSE(DirectoryExists(""));
}

} // namespace
