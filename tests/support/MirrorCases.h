#pragma once

#include "FileOps.h"
#include "Mirror.h"
#include "SeenFile.h"
#include "TempTree.h"

#include <filesystem>
#include <optional>
#include <string>

// Files removed with their match given, in a tree where Backup mirrors Music (see TMirror):
// Music/only.mp3 is one file seen through two folders, Music/a.mp3 and Music/b.mp3 are two files.
struct MirrorCase {
    const char* Title;
    const char* Going;
    const char* Match;
    bool MatchGoneFirst; // the match is deleted before the removal: nothing tells
    TRemoveResult Expected;
};

inline const MirrorCase kMirrorCases[] = {
    {"CopyBehindTheMirror", "Backup/only.mp3", "Music/only.mp3", false, TRemoveResult::SameFile},
    {"MatchBehindTheMirror", "Music/only.mp3", "Backup/only.mp3", false, TRemoveResult::SameFile},
    {"AnotherFileBehindTheMirror", "Backup/b.mp3", "Music/a.mp3", false, TRemoveResult::Removed},
    {"MatchGoneBeforeTheMove", "Music/a.mp3", "Backup/gone.mp3", true, TRemoveResult::Removed},
};

// The tree of those cases, its mirror mounted when the system lets it.
struct MirroredTree {
    TTempTree Tree;
    std::optional<TMirror> Backup;

    MirroredTree()
    {
        for (const char* name : {"only.mp3", "a.mp3", "b.mp3", "gone.mp3"})
            Tree.File(std::string("Music/") + name, "music");
        Backup.emplace(Tree.Path("Music"), Tree.Folder("Backup"));
    }
    ~MirroredTree() { Backup.reset(); } // before the tree goes
    MirroredTree(const MirroredTree&) = delete;
    MirroredTree& operator=(const MirroredTree&) = delete;

    [[nodiscard]] Seen SeenAs(const std::string& relative) const
    {
        const std::size_t slash = relative.rfind('/') + 1;
        return Seen(Tree.Path(relative.substr(0, slash)), relative.substr(slash));
    }
};

// What is left of a case once it was tried: a file that stays is under both its names, with all
// of its bytes, and nothing is left set aside.
inline void ExpectAfter(const MirroredTree& t, const MirrorCase& c, const TRemoveOutcome& removal)
{
    EXPECT_EQ(removal.Result, c.Expected) << c.Title;
    EXPECT_EQ(std::filesystem::exists(t.Tree.Path(c.Going)), c.Expected != TRemoveResult::Removed) << c.Title;
    if (!c.MatchGoneFirst) {
        EXPECT_EQ(ReadAll(t.Tree.Path(c.Match)), "music") << c.Title << ": the match stays";
    }
    if (c.Expected == TRemoveResult::SameFile) {
        EXPECT_EQ(ReadAll(t.Tree.Path(c.Going)), "music") << c.Title << ": back under its name";
    }
    EXPECT_TRUE(NamesSetAside(OpenFolder(t.Tree.Path("Music")).Get()).empty()) << c.Title;
    EXPECT_EQ(removal.LeftAs, "") << c.Title;
}
