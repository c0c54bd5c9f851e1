#pragma once

#include "FileOps.h"
#include "SeenFile.h"
#include "TempTree.h"

#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <string_view>
#include <thread>

struct TreeChange {
    const char* Title;
    std::function<void(const TTempTree&)> Change;
    TRemoveResult Expected;
};

// The ways a tree can change between the search and the Delete (or the move to the Trash). Music/a.mp3 was found; the
// same name also stands in Other/.
inline const TreeChange kTreeChanges[] = {
    {"Unchanged", [](const TTempTree&) {}, TRemoveResult::Removed},
    {"ReadOnlyFromTheStart", [](const TTempTree&) {}, TRemoveResult::Removed},
    // A file's status changed (its permissions, here) is a file changed since the search.
    {"MadeReadOnlySinceTheSearch",
     [](const TTempTree& t) {
         std::this_thread::sleep_for(std::chrono::milliseconds(25)); // past the file system's clock tick
         std::filesystem::permissions(t.Path("Music/a.mp3"), std::filesystem::perms::owner_read);
     },
     TRemoveResult::OtherFile},
    {"FolderSwappedForALink",
     [](const TTempTree& t) {
         std::filesystem::rename(t.Path("Music"), t.Path("Music.old"));
         std::filesystem::create_directory_symlink(t.Path("Other"), t.Path("Music"));
     },
     TRemoveResult::OtherFolder},
    {"FolderRenamedAndAnotherMadeInItsPlace",
     [](const TTempTree& t) {
         std::filesystem::rename(t.Path("Music"), t.Path("Music.old"));
         t.File("Music/a.mp3", "found");
     },
     TRemoveResult::OtherFolder},
    {"FolderGone", [](const TTempTree& t) { std::filesystem::rename(t.Path("Music"), t.Path("Gone")); },
     TRemoveResult::FolderGone},
    {"FileGone", [](const TTempTree& t) { std::filesystem::remove(t.Path("Music/a.mp3")); }, TRemoveResult::FileGone},
    {"FileReplacedByAnother",
     [](const TTempTree& t) { std::filesystem::rename(t.File("Music/new.part", "found"), t.Path("Music/a.mp3")); },
     TRemoveResult::OtherFile},
    {"FileReplacedByALink",
     [](const TTempTree& t) {
         std::filesystem::remove(t.Path("Music/a.mp3"));
         std::filesystem::create_symlink(t.Path("Other/a.mp3"), t.Path("Music/a.mp3"));
     },
     TRemoveResult::OtherFile},
    {"FileRewrittenWithANewSize", [](const TTempTree& t) { t.File("Music/a.mp3", "found again"); },
     TRemoveResult::OtherFile},
    {"FileRewrittenWithANewTime",
     [](const TTempTree& t) {
         const struct timespec times[2] = {{0, UTIME_OMIT}, {1'000'000'000, 0}};
         ::utimensat(AT_FDCWD, t.Path("Music/a.mp3").c_str(), times, 0);
     },
     TRemoveResult::OtherFile},
    {"FileRewrittenWithItsTimePutBack", [](const TTempTree& t) { t.RewriteKeepingDate("Music/a.mp3", "FOUND"); },
     TRemoveResult::OtherFile},
};

// Music/a.mp3 and Other/a.mp3 made, Music/a.mp3 seen by a search, and then the tree changed.
inline Seen SeenBeforeTheChange(const TTempTree& tree, const TreeChange& change)
{
    tree.File("Music/a.mp3", "found");
    tree.File("Other/a.mp3", "other");
    if (std::string_view(change.Title) == "ReadOnlyFromTheStart") // its own permission bits never stand in the way
        std::filesystem::permissions(tree.Path("Music/a.mp3"), std::filesystem::perms::owner_read);
    Seen seen(tree.Path("Music/"), "a.mp3");
    change.Change(tree);
    return seen;
}

// Ways another program changes the found file Music/a.mp3 ("found") at the last moment of its
// removal: after it was checked under its name, before it is gone.
struct LastMomentChange {
    const char* Title;
    std::function<void(const TTempTree&, TRemoveStep)> Change;
    TRemoveResult Expected;
    const char* UnderItsName; // what Music/a.mp3 holds afterwards; nullptr: nothing is there
    const char* LeftAs;       // what the file left under another name holds; nullptr: none was
};

// A sync client or a tagger replacing the file by rename: the old one kept beside, a new one
// under its name.
inline void SwapName(const TTempTree& t)
{
    std::filesystem::rename(t.Path("Music/a.mp3"), t.Path("Music/a.mp3.orig"));
    t.File("Music/a.mp3", "Z1");
}

inline const LastMomentChange kLastMomentChanges[] = {
    {"Unchanged", [](const TTempTree&, TRemoveStep) {}, TRemoveResult::Removed, nullptr, nullptr},
    {"NameSwapped",
     [](const TTempTree& t, TRemoveStep step) {
         if (step == TRemoveStep::Checked)
             SwapName(t);
     },
     TRemoveResult::OtherFile, "Z1", nullptr},
    {"RewrittenInPlace",
     [](const TTempTree& t, TRemoveStep step) {
         if (step == TRemoveStep::Checked)
             t.File("Music/a.mp3", "found again");
     },
     TRemoveResult::OtherFile, "found again", nullptr},
    {"RewrittenWithItsDateKept",
     [](const TTempTree& t, TRemoveStep step) {
         if (step == TRemoveStep::Checked)
             t.RewriteKeepingDate("Music/a.mp3", "FOUND");
     },
     TRemoveResult::OtherFile, "FOUND", nullptr},
    {"AttributesChanged",
     [](const TTempTree& t, TRemoveStep step) {
         if (step == TRemoveStep::Checked)
             t.ChangeAttributes("Music/a.mp3");
     },
     TRemoveResult::OtherFile, "found", nullptr},
    // The file that arrived cannot go back: another took its name meanwhile.
    {"NameSwappedTwice",
     [](const TTempTree& t, TRemoveStep step) {
         if (step == TRemoveStep::Checked)
             SwapName(t);
         else
             t.File("Music/a.mp3", "Z2");
     },
     TRemoveResult::OtherFile, "Z2", "Z1"},
};

// What Music/a.mp3 holds after the change, as the case says; and the file found, where another
// program moved it away, untouched.
inline void ExpectUnderItsName(const TTempTree& tree, const LastMomentChange& c)
{
    EXPECT_EQ(std::filesystem::exists(tree.Path("Music/a.mp3")), c.UnderItsName != nullptr) << c.Title;
    if (c.UnderItsName) {
        EXPECT_EQ(ReadAll(tree.Path("Music/a.mp3")), c.UnderItsName) << c.Title << ": back under its name";
    }
    if (std::filesystem::exists(tree.Path("Music/a.mp3.orig"))) {
        EXPECT_EQ(ReadAll(tree.Path("Music/a.mp3.orig")), "found") << c.Title << ": the file found, moved away";
    }
}
