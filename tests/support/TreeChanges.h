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
