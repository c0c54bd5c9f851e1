/*
 * Tests MoveFoundFileToTrash on real files in temporary trees: where the file and its record land,
 * which name they take, when a move is refused and what is left when the file changes during the
 * move. The tests write files, describe the one to remove with a Seen, make the move, then compare
 * the outcome with what files/ and info/ hold. Two of them run in a child process, because the
 * system call refusals and the mounts they set up must not reach the other tests. Those two hand
 * lines of text back to the parent, which compares them with lines built from the same table.
 */
#include "Trash.h"

#include "Child.h"
#include "HeldFile.h"
#include "MirrorCases.h"
#include "OwnMounts.h"
#include "Refusals.h"
#include "SeenFile.h"
#include "TempTree.h"
#include "TreeChanges.h"

#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// Formats the time in the local zone, to the second and with no zone given, as the record's
// DeletionDate= is expected to read. The text is 19 characters long for a four-digit year, so it
// fits the buffer with its closing null.
std::string LocalDate(std::time_t t)
{
    std::tm local{};
    ::localtime_r(&t, &local);
    char date[32];
    std::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%S", &local);
    return date;
}

// A record's Path= value as a file manager reads it back.
std::string Decoded(const std::string& encoded)
{
    std::string name;
    for (std::size_t i = 0; i < encoded.size(); ++i) {
        // For "%20" the two digits are read in base 16 and give the byte 32, a blank; i moves on
        // by 2 here and by 1 in the loop, past all three characters. A sign with fewer than two
        // characters after it is kept as it is. Working byte by byte brings back names that are
        // not UTF-8 as well.
        if (encoded[i] == '%' && i + 2 < encoded.size()) {
            name += static_cast<char>(std::stoi(encoded.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            name += encoded[i];
        }
    }
    return name;
}

std::string PathOf(const std::string& record)
{
    // The newline is part of the search, so the key counts only at the start of a line, and 6 is
    // the length of newline and key together. The record must hold such a line. If no newline
    // follows the value, substr stops at the end of the text.
    const std::size_t start = record.find("\nPath=") + 6;
    return record.substr(start, record.find('\n', start) - start);
}

// The names in a folder, sorted; empty when the folder is missing.
std::string NamesIn(const std::string& folder)
{
    // A directory is listed in no set order; the set gives one that the tests can compare as a
    // single string.
    std::set<std::string> sorted;
    // With an error code given, a folder that cannot be opened yields an end iterator instead of
    // an exception, so the loop below does not run.
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error))
        sorted.insert(entry.path().filename().string());
    std::string names;
    for (const std::string& name : sorted) {
        if (!names.empty())
            names += ' ';
        names += name;
    }
    return names;
}

class TrashTest : public ::testing::Test {
protected:
    [[nodiscard]] std::string HomeTrash(const std::string& relative = {}) const
    {
        // Without an argument the path ends in the slash after Trash, which is why Trash() cuts
        // the last character off to name the folder itself.
        return Tree.Path("Home/.local/share/Trash/" + relative);
    }
    [[nodiscard]] TUserTrash Trash() const { return {HomeTrash().substr(0, HomeTrash().size() - 1), ::getuid()}; }
    // The tree's folder as the system names it, links resolved: what a record gives.
    [[nodiscard]] std::string RealPath(const std::string& relative) const
    {
        // The temporary folder may itself be reached through a link, and then its plain path would
        // not match the one in a record. The root must exist for canonical to succeed.
        return fs::canonical(Tree.Root()).string() + "/" + relative;
    }

    TTempTree Tree;
    TChangeWatch Watch; // one for them all, as for the files of one Move to Trash
};

struct NameCase {
    const char* Title;
    std::string Name;
    std::string Encoded; // in the record's Path=, after the folder's name
    std::string InTrash; // the name in files/
};

// The long names turn on the 255 bytes a Linux file name may have, of which ".trashinfo" takes 10.
// 246 + 4 + 10 makes 260, so five bytes of the stem go: 241 + 4 + 10 is exactly 255. In the last
// case a cut at 241 would split the first two-byte character, so the stem stops at 240. Path=
// still gives the whole name in both cases, since restoring depends on it.
const NameCase kNames[] = {
    {"Plain", "a.mp3", "a.mp3", "a.mp3"},
    {"BlanksAndSigns", "Track 1 #2 (50%).mp3", "Track%201%20%232%20%2850%25%29.mp3", "Track 1 #2 (50%).mp3"},
    {"NotUtf8", "\xFF\xFEz\xC3\xA9.mp3", "%FF%FEz%C3%A9.mp3", "\xFF\xFEz\xC3\xA9.mp3"},
    // A record's name is the file's and ".trashinfo": the file's is cut, its extension kept.
    {"TooLongForARecordName", std::string(246, 'n') + ".mp3", std::string(246, 'n') + ".mp3",
     std::string(241, 'n') + ".mp3"},
    {"CutNotWithinACharacter", std::string(240, 'n') + "\xC3\xA9\xC3\xA9.mp3",
     std::string(240, 'n') + "%C3%A9%C3%A9.mp3", std::string(240, 'n') + ".mp3"},
};

TEST_F(TrashTest, MovesTheFileToTheHomeTrashWithTheRecordThatRestoresIt)
{
    for (const NameCase& c : kNames) {
        // The title doubles as the file's content, so reading the bytes back tells which case's
        // file was moved.
        const std::string file = Tree.File("Music/" + c.Name, c.Title);
        const Seen seen(Tree.Path("Music/"), c.Name);
        // The clock may pass to the next second during the move, so the times before and after it
        // are both kept and a record with either date passes.
        const std::time_t before = std::time(nullptr);
        ASSERT_EQ(MoveFoundFileToTrash(seen.File, Trash(), Watch).Result, TRemoveResult::Removed) << c.Title;
        const std::time_t after = std::time(nullptr);

        EXPECT_FALSE(fs::exists(file)) << c.Title;
        EXPECT_EQ(ReadAll(HomeTrash("files/" + c.InTrash)), c.Title);
        const std::string record = ReadAll(HomeTrash("info/" + c.InTrash + ".trashinfo"));
        const std::string head = "[Trash Info]\nPath=" + RealPath("Music/") + c.Encoded + "\nDeletionDate=";
        EXPECT_TRUE(record == head + LocalDate(before) + "\n" || record == head + LocalDate(after) + "\n")
            << c.Title << ": " << record;

        // What a file manager does to restore it.
        fs::rename(HomeTrash("files/" + c.InTrash), Decoded(PathOf(record)));
        // The file was put back at the path decoded from the record, so finding it under its first
        // path shows that Path= led to the right place, even for a name that was cut in the Trash.
        EXPECT_EQ(ReadAll(file), c.Title) << c.Title << ": back under its own name";
        // With the file gone back, dropping its record leaves the Trash empty for the next case.
        fs::remove(HomeTrash("info/" + c.InTrash + ".trashinfo"));
    }
    // The mask keeps only the nine permission bits, so the comparison is with 0700 whatever
    // special bits the folder has.
    EXPECT_EQ(fs::status(HomeTrash()).permissions() & fs::perms::all, fs::perms::owner_all)
        << "made for this user alone";
}

TEST_F(TrashTest, ANameTakenInTheTrashGetsANumber)
{
    // A name counts as taken when either files/ or info/ holds it. For a.mp3 both do, and a.2.mp3
    // is in files/ alone, so the new file becomes a.3.mp3; b is in info/ alone, so the next one
    // becomes b.2. Numbers start at 2 and go before the extension, and file and record share the
    // result.
    Tree.File("Home/.local/share/Trash/files/a.mp3", "trashed before");
    Tree.File("Home/.local/share/Trash/info/a.mp3.trashinfo", "[Trash Info]\n");
    Tree.File("Home/.local/share/Trash/files/a.2.mp3", "a file with no record");
    Tree.File("Home/.local/share/Trash/info/b.trashinfo", "a record with no file");
    Tree.File("Music/a.mp3", "new");
    Tree.File("Music/b", "new");
    EXPECT_EQ(MoveFoundFileToTrash(Seen(Tree.Path("Music/"), "a.mp3").File, Trash(), Watch).Result,
              TRemoveResult::Removed);
    EXPECT_EQ(MoveFoundFileToTrash(Seen(Tree.Path("Music/"), "b").File, Trash(), Watch).Result, TRemoveResult::Removed);
    EXPECT_EQ(NamesIn(HomeTrash("files")), "a.2.mp3 a.3.mp3 a.mp3 b.2");
    EXPECT_EQ(NamesIn(HomeTrash("info")), "a.3.mp3.trashinfo a.mp3.trashinfo b.2.trashinfo b.trashinfo");
    EXPECT_EQ(ReadAll(HomeTrash("files/a.3.mp3")), "new");
    EXPECT_EQ(ReadAll(HomeTrash("files/b.2")), "new");
    EXPECT_EQ(ReadAll(HomeTrash("files/a.mp3")), "trashed before");
    EXPECT_EQ(ReadAll(HomeTrash("files/a.2.mp3")), "a file with no record");
    EXPECT_EQ(ReadAll(HomeTrash("info/a.mp3.trashinfo")), "[Trash Info]\n");
}

TEST_F(TrashTest, AFileNoLongerTheOneFoundIsNotMoved)
{
    // What deleting refuses, trashing refuses, and leaves no record behind.
    for (const TreeChange& c : kTreeChanges) {
        // A new tree for each case keeps one change from reaching the next. Its Trash folder does
        // not exist yet, and NamesIn gives an empty string for a missing folder, so a refusal
        // passes whether or not files/ and info/ were made.
        TTempTree tree;
        const Seen seen = SeenBeforeTheChange(tree, c);
        const TUserTrash trash{tree.Path("Trash"), ::getuid()};
        EXPECT_EQ(MoveFoundFileToTrash(seen.File, trash, Watch).Result, c.Expected) << c.Title;
        const bool moved = c.Expected == TRemoveResult::Removed;
        EXPECT_EQ(NamesIn(tree.Path("Trash/files")), moved ? "a.mp3" : "") << c.Title;
        EXPECT_EQ(NamesIn(tree.Path("Trash/info")), moved ? "a.mp3.trashinfo" : "") << c.Title;
        // Another file of the same name in another folder must survive each case, including those
        // where the move succeeds.
        EXPECT_EQ(ReadAll(tree.Path("Other/a.mp3")), "other") << c.Title;
    }
}

TEST_F(TrashTest, AFileChangedAtTheLastMomentIsKeptAndNamed)
{
    for (const LastMomentChange& c : kLastMomentChanges) {
        TTempTree tree;
        tree.File("Music/a.mp3", "found");
        const Seen seen(tree.Path("Music/"), "a.mp3");
        const TUserTrash trash{tree.Path("Trash"), ::getuid()};
        // The callback runs at steps inside the move and lets the case alter the tree there, after
        // the file was described but before the outcome is settled.
        const TRemoveOutcome removal =
            MoveFoundFileToTrash(seen.File, trash, Watch, [&](TRemoveStep step) { c.Change(tree, step); });
        EXPECT_EQ(removal.Result, c.Expected) << c.Title;
        ExpectUnderItsName(tree, c);
        // In the Trash: the file found, or one that could not go back, named, with its record.
        const bool inTrash = c.Expected == TRemoveResult::Removed || c.LeftAs;
        EXPECT_EQ(NamesIn(tree.Path("Trash/files")), inTrash ? "a.mp3" : "") << c.Title;
        EXPECT_EQ(NamesIn(tree.Path("Trash/info")), inTrash ? "a.mp3.trashinfo" : "") << c.Title;
        // LeftAs has two meanings here: in the case it is the expected content of a file left in
        // the Trash, or null when none is; in the outcome it is that file's path, links resolved,
        // or empty.
        EXPECT_EQ(removal.LeftAs, c.LeftAs ? fs::canonical(tree.Path("Trash/files")).string() + "/a.mp3" : "")
            << c.Title;
        if (c.LeftAs) {
            EXPECT_EQ(ReadAll(removal.LeftAs), c.LeftAs) << c.Title;
        }
    }
}

TEST_F(TrashTest, TheSameFileSeenThroughAMirrorIsNotItsOwnCopy)
{
    const MirroredTree t;
    if (!t.Backup->Mounted())
        GTEST_SKIP() << NoMirror;
    for (const MirrorCase& c : kMirrorCases) {
        const Seen going = t.SeenAs(c.Going);
        const Seen match = t.SeenAs(c.Match);
        // Both files were described before this, so the move is given a match that existed when
        // seen but can no longer be compared with the file going.
        if (c.MatchGoneFirst)
            fs::remove(t.Tree.Path(c.Match));
        const TRemoveOutcome removal = MoveFoundFileToTrash(going.File, Trash(), Watch, {}, &match.File);
        ExpectAfter(t, c, removal);
        // A path in the Trash is reported only for a file that was really moved there; after
        // SameFile it must be empty.
        EXPECT_EQ(removal.TrashedAs.empty(), c.Expected != TRemoveResult::Removed) << c.Title;
    }
}

TEST_F(TrashTest, WithoutNoReplaceAndHardLinksAFileGoesBackWhileItsNameIsFree)
{
    // As on exFAT through FUSE: what was caught changing comes back from the Trash by a plain
    // rename, and stays there only when another file took its name.
    const std::optional<std::string> ended = InChild([&]() -> std::optional<std::string> {
        // A seccomp filter cannot be taken off again, so it is put on in the child and ends with
        // it. If it cannot be installed, the empty answer makes the parent skip.
        if (!RefuseNoReplaceAndLinks())
            return std::nullopt;
        // A failed EXPECT in the child would not count in the parent's test run, so the child
        // writes one line for each case: title, content under the old name or "-", names in
        // files/, and why a file was left.
        std::string results;
        for (const LastMomentChange& c : kLastMomentChanges) {
            TTempTree tree;
            tree.File("Music/a.mp3", "found");
            const Seen seen(tree.Path("Music/"), "a.mp3");
            const TUserTrash trash{tree.Path("Trash"), ::getuid()};
            const TRemoveOutcome removal =
                MoveFoundFileToTrash(seen.File, trash, Watch, [&](TRemoveStep step) { c.Change(tree, step); });
            results += std::string(c.Title) + " " +
                       (fs::exists(tree.Path("Music/a.mp3")) ? ReadAll(tree.Path("Music/a.mp3")) : "-") + " " +
                       NamesIn(tree.Path("Trash/files")) + " " +
                       (removal.LeftBecause == EEXIST ? "taken" : std::to_string(removal.LeftBecause)) + "\n";
        }
        return results;
    });
    if (!ended)
        GTEST_SKIP() << NoRefusals;
    std::string expected;
    for (const LastMomentChange& c : kLastMomentChanges) {
        // Built field by field like the child's line. A file that went back gives its content, an
        // empty field and 0; one that could not gives a.mp3 and "taken", the word for EEXIST.
        expected += std::string(c.Title) + " " + (c.UnderItsName ? c.UnderItsName : "-") + " " +
                    (c.Expected == TRemoveResult::Removed || c.LeftAs ? "a.mp3" : "") + " " +
                    (c.LeftAs ? "taken" : "0") + "\n";
    }
    EXPECT_EQ(*ended, expected);
}

struct DriveCase {
    const char* Title;
    std::function<void(const std::string& drive)> Prepare; // the drive's top folder, ending in "/"
    const char* Expected; // the result, then where the file is now and the Path= of its record
};

const std::string kUid = std::to_string(::getuid());

// The shared .Trash is used only when it is a real folder with the sticky bit; otherwise the
// user's own .Trash-UID takes its place, made with mode 0700 if missing. An own folder that is a
// link, not a folder or another user's ends the search with no Trash. On a drive Path= is relative
// to the top folder, unlike the full path in the home Trash. The modes are set by chmod because
// the umask would trim those given at creation.
const DriveCase kDrives[] = {
    {"NoTrashYet", [](const std::string&) {}, "moved .Trash-UID Music/Album/a%20b.mp3 drwx------"},
    {"SharedTrash",
     [](const std::string& d) { fs::create_directory(d + ".Trash"), ::chmod((d + ".Trash").c_str(), 01777); },
     "moved .Trash/UID Music/Album/a%20b.mp3 drwx------"},
    {"SharedTrashWithoutTheStickyBit",
     [](const std::string& d) { fs::create_directory(d + ".Trash"), ::chmod((d + ".Trash").c_str(), 0777); },
     "moved .Trash-UID Music/Album/a%20b.mp3 drwx------"},
    {"SharedTrashALink",
     [](const std::string& d) {
         // The folder behind the link has the sticky bit, so the link itself is the only reason
         // left to pass it over.
         fs::create_directory(d + "Shared"), ::chmod((d + "Shared").c_str(), 01777);
         fs::create_directory_symlink(d + "Shared", d + ".Trash");
     },
     "moved .Trash-UID Music/Album/a%20b.mp3 drwx------"},
    // No Trash this user may use: the file stays, and the home Trash, on another drive, gets nothing.
    {"OwnTrashALink",
     [](const std::string& d) {
         fs::create_directory(d + "Elsewhere");
         fs::create_directory_symlink(d + "Elsewhere", d + ".Trash-" + kUid);
     },
     "no trash"},
    {"OwnTrashNotAFolder", [](const std::string& d) { std::ofstream(d + ".Trash-" + kUid) << "x"; }, "no trash"},
    {"OwnTrashAnotherUsers",
     [](const std::string& d) {
         // The folder is a real one, so its owner alone must cause the refusal.
         fs::create_directory(d + ".Trash-" + kUid);
         ::chown((d + ".Trash-" + kUid).c_str(), 65534, 65534);
     },
     "no trash"},
};

TEST_F(TrashTest, OnAnotherDriveTheTrashIsAtItsTopFolder)
{
    const std::string drive = Tree.Folder("Drive") + "/";
    const auto outcome = InOwnMounts([&]() -> std::string {
        std::string results;
        for (const DriveCase& c : kDrives) {
            // Each case starts on a newly mounted tmpfs, an empty file system with a device number
            // of its own. The mount has to come before the file is written, or the file would land
            // in the folder underneath.
            if (::mount("tmpfs", drive.c_str(), "tmpfs", 0, "mode=0755") != 0)
                return NoMount;
            const std::string file = drive + "Music/Album/a b.mp3";
            fs::create_directories(drive + "Music/Album");
            std::ofstream(file) << "music";
            c.Prepare(drive);
            const Seen seen(drive + "Music/Album/", "a b.mp3");
            const TRemoveResult result = MoveFoundFileToTrash(seen.File, Trash(), Watch).Result;
            std::string line = c.Title;
            if (result == TRemoveResult::NoTrash) {
                // Both halves count: the file is still on its drive, and nothing was carried over
                // to the home Trash that was passed in.
                line += fs::exists(file) && NamesIn(HomeTrash("files")).empty() ? " no trash" : " no trash, but moved";
            } else if (result == TRemoveResult::Removed) {
                // Both possible places are looked at. If neither holds the music, the line keeps
                // only its title and fails the comparison.
                for (const std::string& trash : {".Trash-" + kUid, ".Trash/" + kUid}) {
                    if (ReadAll(drive + trash + "/files/a b.mp3") != "music")
                        continue;
                    const auto mode = fs::status(drive + trash).permissions() & fs::perms::all;
                    // The user's number is replaced by "UID" so that the table holds for any user:
                    // with 1000, ".Trash-1000" loses its last four characters and becomes
                    // ".Trash-UID".
                    line += " moved " + trash.substr(0, trash.size() - kUid.size()) + "UID " +
                            PathOf(ReadAll(drive + trash + "/info/a b.mp3.trashinfo")) +
                            (mode == fs::perms::owner_all ? " drwx------" : " other mode");
                }
            }
            results += line + "\n";
            ::umount(drive.c_str());
        }
        return results;
    });
    if (!outcome)
        GTEST_SKIP() << "mounting is not permitted here: another drive's Trash was not tried";
    std::string expected;
    for (const DriveCase& c : kDrives)
        expected += std::string(c.Title) + " " + c.Expected + "\n";
    EXPECT_EQ(*outcome, expected);
}

} // namespace
