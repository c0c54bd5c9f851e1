/*
 * Exercises the log of removed files: the text of a line, where the log is kept, how it grows and
 * rotates, and when Append refuses. RemovalLine turns a TRemovedFile and a time into one
 * tab-separated line, and the tests use it to work out what the log must hold after each Append.
 * Most tests write to a log in a temporary tree. Those that depend on the environment set it
 * through EnvVar, which restores it at the end of its scope.
 */
#include "RemovalLog.h"
#include "Child.h"
#include "Fd.h"
#include "TempTree.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// An environment variable set for a test (nullptr: unset), and put back after it. The time zone
// is read again each time.
class EnvVar {
public:
    // Keeps the name as a pointer, so it must outlive the object; the tests pass literals. The old
    // value is copied, because the text getenv points to may not survive the setenv that follows.
    EnvVar(const char* name, const char* value) : FName(name)
    {
        if (const char* was = std::getenv(name))
            FWas = was;
        Set(value);
    }
    // An empty FWas means the variable was not set, so it is removed again rather than left as an
    // empty string.
    ~EnvVar() { Set(FWas ? FWas->c_str() : nullptr); }
    // A copy would put the old value back a second time, perhaps over a later setting.
    EnvVar(const EnvVar&) = delete;
    EnvVar& operator=(const EnvVar&) = delete;

private:
    void Set(const char* value)
    {
        if (value)
            ::setenv(FName, value, 1);
        else
            ::unsetenv(FName);
        ::tzset();
    }

    const char* FName;
    std::optional<std::string> FWas;
};

// The empty third field makes the line say "deleted"; a path there makes it say "trashed" followed
// by that path.
const TRemovedFile kDeleted{"/music/Downloads/a.mp3", 4096, "", TVerdict::Copy, "/music/Music/a.mp3"};
// Carries bytes that are not UTF-8, a tab in both paths and a newline in the match, each of which
// has to come out escaped.
const TRemovedFile kTrashed{"/music/Downloads/\xe9t\xe9\tb.mp3", 5, "/home/u/.local/share/Trash/files/\xe9t\xe9\tb.mp3",
                            TVerdict::NotVerified, "/music/Music/line\nbreak.mp3"};

TEST(RemovalLogTest, ALineForADeletedAndForATrashedFile)
{
    struct Case {
        const char* Zone; // POSIX: the offset is west of UTC
        const TRemovedFile& File;
        std::string Line;
    };
    const Case cases[] = {
        {"IST-5:30", kDeleted,
         "1970-01-02T05:30:00+05:30\tdeleted\t4096\t/music/Downloads/a.mp3\tcopy\t/music/Music/a.mp3\n"},
        // Names as the grid shows them, and no control character loose in a line of tab-separated fields.
        {"XYZ3", kTrashed,
         "1970-01-01T21:00:00-03:00\ttrashed /home/u/.local/share/Trash/files/\\xE9t\\xE9\\x09b.mp3\t5\t"
         "/music/Downloads/\\xE9t\\xE9\\x09b.mp3\tnot verified\t/music/Music/line\\x0Abreak.mp3\n"},
    };
    for (const Case& c : cases) {
        const EnvVar zone("TZ", c.Zone);
        // The time is midnight UTC on 2 January 1970: 5:30 ahead gives 05:30 that day, 3 hours
        // behind gives 21:00 the day before.
        EXPECT_EQ(RemovalLine(c.File, 24 * 3600), c.Line) << c.Zone;
    }
}

TEST(RemovalLogTest, ItIsKeptWithTheUsersStateElseInTheHomeFolder)
{
    const EnvVar home("HOME", "/home/ana");
    const std::pair<const char*, std::string> cases[] = {
        {"/var/state", "/var/state/quillon/removed.log"},
        {nullptr, "/home/ana/.local/state/quillon/removed.log"},
        {"relative/state", "/home/ana/.local/state/quillon/removed.log"}, // ignored, as desktops do
    };
    for (const auto& [state, log] : cases) {
        const EnvVar xdg("XDG_STATE_HOME", state);
        EXPECT_EQ(TRemovalLog::OfThisUser(), log) << (state ? state : "unset");
    }
}

TEST(RemovalLogTest, LinesAreAppendedInAFolderMadeForThem)
{
    TTempTree tree;
    const TRemovalLog log(tree.Path("state/quillon/removed.log"));
    // Neither state nor quillon exists yet, so this first Append has to make both folders.
    ASSERT_TRUE(log.Append(kDeleted, 0));
    ASSERT_TRUE(log.Append(kTrashed, 0));
    EXPECT_EQ(ReadAll(log.FileName()), RemovalLine(kDeleted, 0) + RemovalLine(kTrashed, 0));
    EXPECT_EQ(fs::status(tree.Path("state/quillon")).permissions(), fs::perms::owner_all) << "the user's alone";
}

TEST(RemovalLogTest, ALogPastItsSizeIsKeptAsTheOneOldLog)
{
    TTempTree tree;
    const TRemovalLog log(tree.Path("removed.log"));
    const std::string old = log.FileName() + ".1";
    tree.File("removed.log.1", "the log before the last\n");
    ASSERT_TRUE(log.Append(kDeleted, 0));
    // One byte short of the limit, so the next line still goes into this log and carries it past.
    // The size is looked at before a line is written, which lets a log exceed RotateAt by part of
    // its last line.
    fs::resize_file(log.FileName(), TRemovalLog::RotateAt - 1);
    ASSERT_TRUE(log.Append(kDeleted, 0));
    EXPECT_EQ(fs::file_size(old), 24U) << "not yet past";

    // Now the log is past the limit: it replaces the 24-byte removed.log.1, and this line starts a
    // new file.
    ASSERT_TRUE(log.Append(kTrashed, 0));
    EXPECT_EQ(ReadAll(log.FileName()), RemovalLine(kTrashed, 0)) << "a new log";
    const std::string kept = ReadAll(old);
    EXPECT_EQ(kept.size(), TRemovalLog::RotateAt - 1 + RemovalLine(kDeleted, 0).size());
    EXPECT_TRUE(kept.ends_with(RemovalLine(kDeleted, 0))) << "the old log whole";
}

TEST(RemovalLogTest, ALogThatCannotBeWrittenSaysSo)
{
    struct Case {
        const char* Title;
        const char* LogName; // in a tree holding a file "file" and a folder "folder"
    };
    const Case cases[] = {
        {"ItsFolderCannotBeMade", "file/quillon/removed.log"},
        {"ItIsAFolder", "folder"},
        {"NoHomeToKeepItIn", ""},
    };
    for (const Case& c : cases) {
        TTempTree tree;
        tree.File("file");
        tree.Folder("folder");
        // The empty name is passed on as it is, since joining it to the tree would name a folder
        // instead of no log at all.
        const std::string name = c.LogName[0] != '\0' ? tree.Path(c.LogName) : std::string();
        EXPECT_FALSE(TRemovalLog(name).Append(kDeleted)) << c.Title;
    }
}

TEST(RemovalLogTest, AFifoInItsPlaceIsRefusedAtOnceAndGivenNothing)
{
    TTempTree tree;
    const TRemovalLog log(tree.Path("removed.log"));
    ASSERT_EQ(::mkfifo(log.FileName().c_str(), 0600), 0);
    // Opening a FIFO for writing normally blocks until someone reads it, so an Append that waited
    // would hang the test here.
    EXPECT_FALSE(log.Append(kDeleted)) << "no one reads it";
    // A program that opened it and never reads: the line would wait for it.
    const TFd reader(::open(log.FileName().c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    ASSERT_TRUE(reader.Valid());
    EXPECT_FALSE(log.Append(kDeleted)) << "a reader waits";
    char byte = 0;
    // Zero is end of file. A written byte would give 1, and a writer still holding the FIFO open
    // would give -1.
    EXPECT_EQ(::read(reader.Get(), &byte, 1), 0) << "nothing was written, and no writer holds it";
}

TEST(RemovalLogTest, ALineCutShortByAFullDiskLeavesNothingOfItself)
{
    TTempTree tree;
    const TRemovalLog log(tree.Path("removed.log"));
    ASSERT_TRUE(log.Append(kDeleted, 0));
    const std::string before = ReadAll(log.FileName());
    // A child whose files may grow by a few bytes only, as a disk that fills in the middle of a line.
    const std::optional<std::string> appended = InChild([&]() -> std::optional<std::string> {
        ::signal(SIGXFSZ, SIG_IGN);
        // The limit and the ignored signal last as long as the process, hence the child. The line
        // is longer than 10 bytes, so a write stops partway and the next one fails; without
        // SIG_IGN, SIGXFSZ would kill the child before Append could answer.
        const rlimit room{before.size() + 10, before.size() + 10};
        if (::setrlimit(RLIMIT_FSIZE, &room) != 0)
            return std::nullopt;
        return log.Append(kTrashed, 0) ? "written" : "refused";
    });
    ASSERT_EQ(appended, "refused");
    EXPECT_EQ(ReadAll(log.FileName()), before) << "no part of the line";
    // The parent has no such limit. Had the 10 bytes stayed, this line would be joined to them.
    ASSERT_TRUE(log.Append(kTrashed, 0));
    EXPECT_EQ(ReadAll(log.FileName()), before + RemovalLine(kTrashed, 0)) << "the next line begins a line";
}

} // namespace
