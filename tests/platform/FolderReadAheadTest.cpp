#include "FolderReadAhead.h"
#include "Child.h"
#include "DirScan.h"
#include "Fd.h"
#include "OwnMounts.h"
#include "TempTree.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>

namespace {

// The subfolders of a folder opened and closed again unchanged since it started watching:
// listed by someone. Only the read-ahead lists a folder the walk has not come to.
class TListingSeen {
public:
    explicit TListingSeen(const std::string& parent)
        : FFd(::inotify_init1(IN_CLOEXEC | IN_NONBLOCK)),
          FWatch(::inotify_add_watch(FFd, parent.c_str(), IN_CLOSE_NOWRITE | IN_ONLYDIR))
    {
    }
    ~TListingSeen() { ::close(FFd); }
    TListingSeen(const TListingSeen&) = delete;
    TListingSeen& operator=(const TListingSeen&) = delete;

    [[nodiscard]] bool Watching() const { return FWatch >= 0; }
    // Waits until the subfolder is listed; false when it was not within a generous while.
    [[nodiscard]] bool Wait(const std::string& name)
    {
        return WaitUntil([&] { return FSeen.contains(name); });
    }
    [[nodiscard]] bool WaitForCount(std::size_t count)
    {
        return WaitUntil([&] { return FSeen.size() >= count; });
    }
    // How many subfolders were listed so far.
    [[nodiscard]] std::size_t Count()
    {
        Take(0);
        return FSeen.size();
    }

private:
    bool WaitUntil(const std::function<bool()>& done)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!done() && std::chrono::steady_clock::now() < until)
            Take(100);
        return done();
    }
    // The events that came, waiting up to timeoutMs for the first.
    void Take(int timeoutMs)
    {
        pollfd ready{FFd, POLLIN, 0};
        alignas(inotify_event) char buffer[4096];
        while (::poll(&ready, 1, timeoutMs) > 0) {
            const ssize_t n = ::read(FFd, buffer, sizeof buffer);
            for (ssize_t at = 0; at < n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
                if ((event->mask & IN_ISDIR) && event->len > 0)
                    FSeen.insert(event->name);
            }
            timeoutMs = 0;
        }
    }

    int FFd;
    int FWatch;
    std::set<std::string> FSeen;
};

// What a walk of Music finds: each file's path below it, in order, then each failure.
std::string Walk(const TTempTree& tree, TReadAhead readAhead, const std::function<void(const std::string&)>& before)
{
    std::string seen, failed;
    TVrDirScan scan;
    scan.Path = tree.Path("Music");
    scan.Mask = "*.mp3";
    scan.Recursive = true;
    scan.FolderReadAhead = readAhead;
    scan.BeforeEnterFolder = before;
    const std::string root = tree.Path("Music/");
    scan.OnLocate = [&](const std::string& path, const TSearchRec& rec, bool&) {
        seen += path.substr(root.size()) + rec.Name + (rec.CannotOpen ? "!" : "") + " ";
    };
    scan.OnFolderFailed = [&](const TFolderFailure& failure) {
        failed += "failed " + failure.Path.substr(root.size()) + " " + std::to_string(failure.Error) + " ";
    };
    return scan.Execute() ? seen + failed : "stopped";
}

// Music/A, B, C (with C/D), E: the walk is held before B until C has been listed ahead, then C
// is changed; the walk finds what it finds without reading ahead.
struct TChange {
    const char* Title;
    std::function<void(const TTempTree&)> Change;
    std::string Found;
    bool AsNobody = false; // the walk runs as another user, to whom permissions apply
};

void MakeMusic(const TTempTree& tree)
{
    for (const char* name : {"Music/A/a.mp3", "Music/B/b.mp3", "Music/C/c.mp3", "Music/C/D/d.mp3", "Music/E/e.mp3",
                             "Elsewhere/outside.mp3"})
        tree.File(name);
}

// The walk with the change made before it enters B: once C was listed ahead, or at once.
std::string WalkChanging(const TTempTree& tree, const TChange& change, TReadAhead readAhead)
{
    TListingSeen seen(tree.Path("Music"));
    EXPECT_TRUE(seen.Watching());
    bool changed = false;
    const std::string held = tree.Path("Music/B/");
    return Walk(tree, readAhead, [&](const std::string& path) {
        if (path != held || std::exchange(changed, true))
            return;
        if (readAhead == TReadAhead::Always) {
            EXPECT_TRUE(seen.Wait("C")) << change.Title << ": C was never listed ahead";
        }
        change.Change(tree);
    });
}

TEST(FolderReadAheadTest, AFolderChangedAfterItWasListedAheadIsWalkedAsItIsThen)
{
    const TChange changes[] = {
        {"removed", [](const TTempTree& tree) { std::filesystem::remove_all(tree.Path("Music/C")); },
         "A/a.mp3 B/b.mp3 E/e.mp3 "},
        {"swapped for a link out of the tree",
         [](const TTempTree& tree) {
             std::filesystem::rename(tree.Path("Music/C"), tree.Path("C.old"));
             std::filesystem::create_directory_symlink(tree.Path("Elsewhere"), tree.Path("Music/C"));
         },
         "A/a.mp3 B/b.mp3 E/e.mp3 "},
        {"a file added, one removed",
         [](const TTempTree& tree) {
             tree.File("Music/C/new.mp3");
             std::filesystem::remove(tree.Path("Music/C/c.mp3"));
         },
         "A/a.mp3 B/b.mp3 C/new.mp3 C/D/d.mp3 E/e.mp3 "},
        {"made unreadable", [](const TTempTree& tree) { ::chmod(tree.Path("Music/C").c_str(), 0); },
         "A/a.mp3 B/b.mp3 E/e.mp3 failed C/ " + std::to_string(EACCES) + " ", true},
    };
    for (const TChange& change : changes) {
        for (const TReadAhead readAhead : {TReadAhead::Never, TReadAhead::Always}) {
            TTempTree tree;
            MakeMusic(tree);
            if (!change.AsNobody) {
                EXPECT_EQ(WalkChanging(tree, change, readAhead), change.Found) << change.Title;
                continue;
            }
            // Permissions bind every user but root: the walk runs as another user, in a child,
            // who owns the tree and so may close a folder of it.
            ::chmod(tree.Root().c_str(), 0755);
            if (!NobodyCanReach(tree.Root()))
                GTEST_SKIP() << NobodyCannotReach;
            for (const auto& entry : std::filesystem::recursive_directory_iterator(tree.Root()))
                ASSERT_EQ(::lchown(entry.path().c_str(), Nobody, Nobody), 0);
            const auto found = InChild([&]() -> std::optional<std::string> {
                if (::geteuid() == 0 && !BecomeNobody())
                    return std::nullopt;
                return WalkChanging(tree, change, readAhead);
            });
            ::chmod(tree.Path("Music/C").c_str(), 0755);
            EXPECT_EQ(found, change.Found) << change.Title;
        }
    }
}

TEST(FolderReadAheadTest, ADeepAndWideTreeIsWalkedAsWithoutIt)
{
    TTempTree tree;
    // Wide: 3 levels of 6 folders, two files each, hidden folders and links among them; deep:
    // a chain of folders longer than any path the system takes in one call.
    for (int a = 0; a < 6; ++a) {
        for (int b = 0; b < 6; ++b) {
            for (int c = 0; c < 6; ++c) {
                const std::string folder =
                    "Music/" + std::to_string(a) + " a/" + std::to_string(b) + "/" + std::to_string(c) + "/";
                tree.File(folder + "x.mp3", folder);
                tree.File(folder + "y.mp3");
            }
            tree.File("Music/" + std::to_string(a) + " a/.hidden/" + std::to_string(b) + "/h.mp3");
        }
        std::filesystem::create_directory_symlink(tree.Path("Elsewhere"), tree.Path("Music/" + std::to_string(a)));
    }
    tree.File("Elsewhere/outside.mp3");
    tree.DeepFile("Music/5 a", std::string(59, 'd'), 100, "deep.mp3");

    const std::string without = Walk(tree, TReadAhead::Never, {});
    EXPECT_EQ(without.find("outside"), std::string::npos);
    EXPECT_EQ(without.find("h.mp3"), std::string::npos);
    ASSERT_NE(without.find("deep.mp3"), std::string::npos);
    EXPECT_EQ(Walk(tree, TReadAhead::Always, {}), without);
    EXPECT_EQ(Walk(tree, TReadAhead::WhenListingsWait, {}), without);
}

TEST(FolderReadAheadTest, AFolderMetAgainThroughABindMountIsWalkedOnce)
{
    TTempTree tree;
    MakeMusic(tree);
    tree.Folder("Music/Loop");
    // Music/Loop shows Music again: the walk does not go round, and nor does the read-ahead.
    const auto found = InOwnMounts([&]() -> std::string {
        if (::mount(tree.Path("Music").c_str(), tree.Path("Music/Loop").c_str(), nullptr, MS_BIND, nullptr) != 0)
            return NoMount;
        return Walk(tree, TReadAhead::Never, {}) + "| " + Walk(tree, TReadAhead::Always, {});
    });
    if (!found || *found == NoMount)
        GTEST_SKIP() << "no bind mount could be made here";
    const std::string once = "A/a.mp3 B/b.mp3 C/c.mp3 C/D/d.mp3 E/e.mp3 ";
    EXPECT_EQ(*found, once + "| " + once);
}

TEST(FolderReadAheadTest, StopsWithTheWalk)
{
    TTempTree tree;
    for (int a = 0; a < 20; ++a)
        tree.File("Music/" + std::to_string(a) + "/" + std::to_string(a) + "/a.mp3");
    for (const int stopAfter : {0, 1, 5}) {
        TVrDirScan scan;
        scan.Path = tree.Path("Music");
        scan.Mask = "*.mp3";
        scan.Recursive = true;
        scan.FolderReadAhead = TReadAhead::Always;
        int located = 0;
        scan.OnLocate = [&](const std::string&, const TSearchRec&, bool&) { ++located; };
        scan.ShouldStop = [&] { return located >= stopAfter; };
        EXPECT_FALSE(scan.Execute()) << stopAfter;
        EXPECT_EQ(located, stopAfter);
    }
}

// A folder Music of 200 empty subfolders, and a read-ahead told of the walk's listings there.
class TReadAheadOfMusic {
public:
    TReadAheadOfMusic()
    {
        for (int i = 0; i < 200; ++i)
            Upcoming.push_back(Name(i) + "/");
        for (const std::string& name : Upcoming)
            Tree.Folder("Music/" + name);
        Folder = TFd(::open(Tree.Path("Music").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    }
    static std::string Name(int i)
    {
        char name[16];
        std::snprintf(name, sizeof name, "S%03d", i);
        return name;
    }
    // The walk listed "relative" (a subfolder, or "" for Music), waiting for it or not.
    void Listed(TFolderReadAhead& readAhead, const std::string& relative, bool waited)
    {
        std::erase(Upcoming, relative);
        readAhead.Listed(
            relative, waited, [this] { return Folder.Get(); }, [this] { return Upcoming; });
    }

    TTempTree Tree;
    TFd Folder;
    std::vector<std::string> Upcoming;
};

TEST(FolderReadAheadTest, StartsWhenTheWalksListingsWaitAndRestsWhileItsOwnDoNot)
{
    TReadAheadOfMusic music;
    TListingSeen seen(music.Tree.Path("Music"));
    {
        TFolderReadAhead readAhead(TReadAhead::WhenListingsWait, 4);
        // Listings from memory: nothing is listed ahead.
        music.Listed(readAhead, "", false);
        for (int i = 0; i < 20; ++i)
            music.Listed(readAhead, TReadAheadOfMusic::Name(i) + "/", false);
        EXPECT_EQ(seen.Count(), 0U);
        // Most of the walk's listings wait: the folders ahead are listed, from S026 on...
        for (int i = 20; i < 26; ++i)
            music.Listed(readAhead, TReadAheadOfMusic::Name(i) + "/", true);
        EXPECT_TRUE(seen.Wait(TReadAheadOfMusic::Name(26)));
        // ... and found in memory here, so it rests after about eight of them, and the walk's
        // listings that do not wait leave it resting.
        EXPECT_TRUE(seen.WaitForCount(8)) << seen.Count();
        for (int i = 26; i < 100; ++i)
            music.Listed(readAhead, TReadAheadOfMusic::Name(i) + "/", false);
    } // its threads are done
    EXPECT_GE(seen.Count(), 8U);
    EXPECT_LE(seen.Count(), 8U + 24) << "it rests after about eight, not 64 ahead of the walk";
}

} // namespace
