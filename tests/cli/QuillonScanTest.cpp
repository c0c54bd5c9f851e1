/*
 * Runs the built quillon-scan program through the shell on small temporary trees and compares its
 * exit code, list and messages with exact text. Scan sends both outputs to files in the tree's
 * root and reads them back; Bash runs whole scripts where a test needs a limit, a pipe or a full
 * disk. Later tests take one run as the expected list and repeat it under another user, a mount or
 * a tight limit. The exit codes pinned here are 0, 1 for output that could not be written, 2 for
 * bad arguments and 3 for an incomplete list.
 */
#include "Child.h"
#include "MusicFiles.h"
#include "OwnMounts.h"
#include "RenumberingMount.h"
#include "TempTree.h"

#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <vector>

namespace {

// ExitCode is -1 when the status is not that of a normal exit, so it cannot be taken for one of
// the program's own codes.
struct ScanRun {
    int ExitCode;
    std::string Out;
    std::string Err;
};

// Inside single quotes the shell leaves spaces, backslashes and bytes such as \xe9 as they are.
// The text must hold no single quote itself, which would end the quoting early.
std::string Quote(const std::string& text)
{
    std::string quoted("'");
    quoted += text;
    quoted += '\'';
    return quoted;
}

// Runs quillon-scan (or a copy of it) with the arguments (already quoted for the shell).
ScanRun Scan(const TTempTree& tree, const std::string& arguments, const std::string& program = QUILLON_SCAN)
{
    // The next call on the same tree writes over both files, so their contents are returned as
    // strings. They lie beside the folders the tests search, not in them, and stay out of the
    // lists.
    const std::string out = tree.Path("out"), err = tree.Path("err");
    const std::string command = Quote(program) + " " + arguments + " >" + Quote(out) + " 2>" + Quote(err);
    const int status = std::system(command.c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadAll(out), ReadAll(err)};
}

// The tree most tests start from. Four files hold "hello", one of them hidden; c.MP3 has the same
// size but another middle byte (h, not l), so it does not even look like a copy. README is there
// for having no extension.
class QuillonScanTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Tree.File("Music/a.mp3", "hello");
        Tree.File("Music/Old/b.mp3", "hello");
        Tree.File(Latin1, "hello");
        Tree.File("Music/c.MP3", "other");
        Tree.File("Music/README", "x");
        Tree.File("Music/.hidden.mp3", "hello");
    }
    [[nodiscard]] std::string Music() const { return Quote(Tree.Path("Music")); }
    // Not quoted, as it mostly goes into expected text; a test that passes it to the shell quotes
    // it first. Folder("") is the music folder with its ending slash, the way the list prints
    // folders.
    [[nodiscard]] std::string Folder(const std::string& below) const { return Tree.Path("Music/" + below); }

    TTempTree Tree;
    const std::string Latin1 = "Music/\xe9t\xe9.mp3"; // not valid UTF-8
};

// Two lines are expected though a.mp3 holds the same bytes: it is the file the others are copies
// of, so it carries no mark and is left out without --all. The hidden file is not listed either.
TEST_F(QuillonScanTest, ListsTheFlaggedCopiesAsTheWindowDoes)
{
    const ScanRun run = Scan(Tree, Music());
    EXPECT_EQ(run.ExitCode, 0);
    EXPECT_EQ(run.Out, "=\tb.mp3\t" + Folder("Old/") + "\n=\t\xe9t\xe9.mp3\t" + Folder("") + "\n");
    EXPECT_EQ(run.Err, "");
}

TEST_F(QuillonScanTest, OptionsGoBeforeOrAfterTheFolder)
{
    // An unmarked file keeps its first field, empty, so its line starts with a tab. The order is
    // that of the names: Old/b.mp3 stands between two files of the folder above it.
    const std::string all = "\ta.mp3\t" + Folder("") + "\n=\tb.mp3\t" + Folder("Old/") + "\n\tc.MP3\t" + Folder("") +
                            "\n=\t\xe9t\xe9.mp3\t" + Folder("") + "\n";
    EXPECT_EQ(Scan(Tree, "--all " + Music()).Out, all);
    // Getting c.MP3 here too means that the extension is matched whatever its case.
    EXPECT_EQ(Scan(Tree, Music() + " --all --ext=mp3").Out, all);
    // Old/b.mp3 drops out, but the Latin-1 name is still marked: its match a.mp3 lies in the top
    // folder.
    EXPECT_EQ(Scan(Tree, Music() + " --all --no-recursive").Out,
              "\ta.mp3\t" + Folder("") + "\n\tc.MP3\t" + Folder("") + "\n=\t\xe9t\xe9.mp3\t" + Folder("") + "\n");
    // An empty extension selects the files that have none, not all files.
    EXPECT_EQ(Scan(Tree, "--ext= --all " + Music()).Out, "\tREADME\t" + Folder("") + "\n");
}

TEST_F(QuillonScanTest, Print0EndsEveryFieldWithANul)
{
    // The pieces below are built with their lengths because a plain literal would end at its first
    // NUL: "=", NUL, "b.mp3", NUL are 8 bytes. No line break is expected, so a name holding one
    // could not be mistaken for two entries.
    const ScanRun run = Scan(Tree, Music() + " --print0");
    EXPECT_EQ(run.Out, std::string("=\0b.mp3\0", 8) + Folder("Old/") + std::string("\0=\0\xe9t\xe9.mp3\0", 11) +
                           Folder("") + std::string("\0", 1));
}

// With --verify the mark tells what reading found: "=" the same bytes, "~" a look-alike with other
// bytes, "a" the same audio under other tags. --matches adds a fourth field, the full name of the
// file matched.
TEST_F(QuillonScanTest, VerifyMarksWhatEachCopyHoldsAndMatchesNamesItsMatch)
{
    Tree.File("Music/Old/d.mp3", "xxlxx"); // the size and middle byte of "hello", not its bytes
    // The two titles are equally long, so the files agree in size and are compared without
    // --audio; the next test makes the sizes differ.
    Tree.File("Tagged/song.mp3", Id3v2("Song") + MpegFrames());
    Tree.File("Tagged/Sub/retagged.mp3", Id3v2("Tune") + MpegFrames());
    EXPECT_EQ(Scan(Tree, "--verify --matches " + Quote(Tree.Path("Tagged"))).Out,
              "a\tretagged.mp3\t" + Tree.Path("Tagged/Sub/") + "\t" + Tree.Path("Tagged/song.mp3") + "\n")
        << "the same audio under other tags";
    const std::string a = Folder("a.mp3");
    EXPECT_EQ(Scan(Tree, Music() + " --verify --matches").Out,
              "=\tb.mp3\t" + Folder("Old/") + "\t" + a + "\n~\td.mp3\t" + Folder("Old/") + "\t" + a +
                  "\n=\t\xe9t\xe9.mp3\t" + Folder("") + "\t" + a + "\n");
    EXPECT_EQ(Scan(Tree, Music() + " --verify").Out, "=\tb.mp3\t" + Folder("Old/") + "\n~\td.mp3\t" + Folder("Old/") +
                                                         "\n=\t\xe9t\xe9.mp3\t" + Folder("") + "\n");
    // A file without a match still gets the fourth field, empty, so every line has the same number
    // of tabs.
    EXPECT_EQ(Scan(Tree, Music() + " --all --matches --no-recursive").Out, "\ta.mp3\t" + Folder("") + "\t\n\tc.MP3\t" +
                                                                               Folder("") + "\t\n=\t\xe9t\xe9.mp3\t" +
                                                                               Folder("") + "\t" + a + "\n");
}

// The larger second tag gives the two songs different sizes, which hides the copy from a search by
// size. Each option is tried with and without --audio to show that --audio alone makes the
// difference.
TEST_F(QuillonScanTest, AudioFindsTheCopyRetaggedToAnotherSize)
{
    Tree.File("Library/Album/song.mp3", Id3v2("Song") + MpegFrames());
    Tree.File("Library/Downloads/song.mp3", Id3v2("Song", 900) + MpegFrames());
    const std::string library = Quote(Tree.Path("Library"));
    EXPECT_EQ(Scan(Tree, "--verify " + library).Out, "") << "other sizes: no copy without --audio";
    const std::string stays = Tree.Path("Library/Album/song.mp3");
    EXPECT_EQ(Scan(Tree, "--audio --verify --matches " + library).Out,
              "a\tsong.mp3\t" + Tree.Path("Library/Downloads/") + "\t" + stays + "\n");
    // With --keep the mark is "x" whatever kind of copy it is, in place of the "a" above. The kept
    // folder is given without an ending slash.
    EXPECT_EQ(Scan(Tree, "--audio --verify --keep=" + Quote(Tree.Path("Library/Album")) + " " + library).Out,
              "x\tsong.mp3\t" + Tree.Path("Library/Downloads/") + "\n")
        << "the same audio is a copy to keeping a folder";
    EXPECT_EQ(Scan(Tree, "--verify --keep=" + Quote(Tree.Path("Library/Album")) + " " + library).Out, "")
        << "without --audio, only the same bytes are";
}

TEST_F(QuillonScanTest, AudioLooksPastTagsOnlyWhereTheExtensionIsMusic)
{
    const std::string song = Id3v2("Song") + MpegFrames();
    Tree.File("Library/song.mp3", song);
    Tree.File("Library/song.mp3.bak", song);
    Tree.File("Library/tagged.mp3", Id3v2("Song", 900) + MpegFrames());
    // The star is not quoted: the shell passes on a pattern that matches no file name as it
    // stands. It brings in the .bak file, and with that extension in the search tagged.mp3 is not
    // reported, though its audio is the same.
    EXPECT_EQ(Scan(Tree, "--audio --verify --ext=* " + Quote(Tree.Path("Library"))).Out,
              "=\tsong.mp3.bak\t" + Tree.Path("Library/") + "\n")
        << "of several kinds, the byte copy is found and the search is as without --audio";
}

// Old is kept, so the files outside it with the bytes of Old/b.mp3 get the "x". Old/d.mp3 is in
// the kept folder as well, but as a mere look-alike it is no reason to mark anything.
TEST_F(QuillonScanTest, KeepPrintsTheFilesItWouldMarkAndDeletesNothing)
{
    Tree.File("Music/Old/d.mp3", "xxlxx"); // only looks like "hello"
    // Starts with a space, so that it can be appended to other arguments.
    const std::string kept = " --keep=" + Quote(Folder("Old"));
    EXPECT_EQ(Scan(Tree, Music() + " --verify" + kept).Out,
              "x\ta.mp3\t" + Folder("") + "\nx\t\xe9t\xe9.mp3\t" + Folder("") + "\n")
        << "the first found too, though only copies are listed";
    EXPECT_EQ(Scan(Tree, Music() + " --verify --all --print0" + kept).Out, std::string("x\0a.mp3\0", 8) + Folder("") +
                                                                               std::string("\0x\0\xe9t\xe9.mp3\0", 11) +
                                                                               Folder("") + std::string("\0", 1))
        << "the same files when every file is listed";
    // The match named is the file in the kept folder. Without --keep it would be a.mp3, which is
    // itself marked here.
    const std::string stays = Folder("Old/b.mp3");
    EXPECT_EQ(Scan(Tree, Music() + " --verify --matches" + kept).Out,
              "x\ta.mp3\t" + Folder("") + "\t" + stays + "\nx\t\xe9t\xe9.mp3\t" + Folder("") + "\t" + stays + "\n")
        << "each names the file that stays, the first found too";
    for (const char* name : {"a.mp3", "\xe9t\xe9.mp3", "Old/b.mp3"})
        EXPECT_TRUE(std::filesystem::exists(Folder(name))) << name;
}

TEST_F(QuillonScanTest, AFileThatCannotBeOpenedIsReportedAndTheSearchGoesOn)
{
    const std::string locked = Tree.File("Music/Old/d.mp3", "hello");
    // Held until the test ends, so it covers the whole search.
    TFileLock lock(locked);
    const ScanRun run = Scan(Tree, "--all " + Music());
    EXPECT_EQ(run.ExitCode, 0);
    // A plain line, as its other messages are: nobody is there to answer the window's question.
    EXPECT_EQ(run.Err, "quillon-scan: cannot be opened: skipped: " + locked + "\n");
    // The skipped file is still listed, which is why the exit code is 0 and not that of an
    // incomplete list. Its mark is left unchecked.
    EXPECT_NE(run.Out.find("\td.mp3\t"), std::string::npos);
}

// Both leftovers hold the same bytes and would be flagged as copies if they were searched like
// other files. The list must stay that of the plain tree, with the leftovers named among the
// messages instead.
TEST_F(QuillonScanTest, FilesAStoppedDeleteLeftAreNamedOnceEach)
{
    Tree.File("Music/.quillon-deleting.a.mp3", "left");
    Tree.File("Music/Old/.quillon-deleting.#2.b.mp3", "left");
    const ScanRun run = Scan(Tree, Music());
    EXPECT_EQ(run.ExitCode, 0) << "nothing of the search is missing";
    EXPECT_EQ(run.Out, "=\tb.mp3\t" + Folder("Old/") + "\n=\t\xe9t\xe9.mp3\t" + Folder("") + "\n");
    EXPECT_EQ(run.Err, "quillon-scan: left aside by an interrupted Delete: " + Folder(".quillon-deleting.a.mp3") +
                           "\nquillon-scan: left aside by an interrupted Delete: " +
                           Folder("Old/.quillon-deleting.#2.b.mp3") + "\n");
}

TEST_F(QuillonScanTest, RefusesBadArguments)
{
    // In turn: no argument, no folder, an unknown option, two folders, a folder that does not
    // exist, --keep without --verify, and a kept folder that does not exist. Standard output must
    // stay empty, so that a script reading the list gets no usage text in it.
    for (const std::string& arguments : std::vector<std::string>{
             "", "--all", "--bogus " + Music(), Music() + " " + Music(), Quote(Tree.Path("Nowhere")),
             Music() + " --keep=" + Music(), Music() + " --verify --keep=" + Quote(Tree.Path("Nowhere"))}) {
        const ScanRun run = Scan(Tree, arguments);
        EXPECT_EQ(run.ExitCode, 2) << arguments;
        EXPECT_EQ(run.Out, "") << arguments;
        EXPECT_NE(run.Err.find("usage: quillon-scan FOLDER"), std::string::npos) << arguments;
    }
    // Help that was asked for is a result, not an error: it goes to standard output with exit code
    // 0.
    const ScanRun help = Scan(Tree, "--help");
    EXPECT_EQ(help.ExitCode, 0);
    EXPECT_NE(help.Out.find("--print0"), std::string::npos);
}

// A tree whose full list is far longer than a pipe holds: every file listed, and a long name each.
void ManyFiles(const TTempTree& tree)
{
    // Each name is 59 bytes, so the names alone make 118,000 bytes. That is more than the 65,536 a
    // Linux pipe holds by default and the 16 KiB disk used below.
    for (int i = 0; i < 2000; ++i) {
        char name[96];
        // With its folder the name takes 64 bytes and the ending NUL, which fits the 96.
        std::snprintf(name, sizeof name, "Many/%04d - a song with a title long enough to fill the line.mp3", i);
        tree.File(name, std::to_string(i));
    }
}

// Runs a script in bash; its exit status.
int Bash(const TTempTree& tree, const std::string& script)
{
    // A script file spares quoting the script once more for the shell that std::system starts.
    // bash is called by name because PIPESTATUS, used below, is not in every sh.
    const std::string file = tree.File("run.sh", script);
    const int status = std::system(("bash " + Quote(file)).c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A list that lost its end looks like a whole one to whoever reads it, so a failed write has to
// show in the exit status.
TEST_F(QuillonScanTest, AListCutShortIsAnError)
{
    // The help alike, written to a device that is always full.
    EXPECT_EQ(Bash(Tree, Quote(QUILLON_SCAN) + " --help >/dev/full 2>" + Quote(Tree.Path("err"))), 1);
    EXPECT_EQ(ReadAll(Tree.Path("err")), "quillon-scan: cannot write the help: No space left on device\n");

    ManyFiles(Tree);
    const std::string list = Quote(QUILLON_SCAN) + " --all " + Quote(Tree.Path("Many"));
    // Written to a full disk.
    const std::string folder = Tree.Folder("Small");
    // The messages go to the tree, outside the small disk, so there is still room for them when it
    // is full. An empty result leaves out just this check; the pipe checks after it still run.
    const auto full = InOwnMounts([&]() -> std::string {
        if (::mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=16k") != 0)
            return NoMount;
        const int status = Bash(Tree, list + " >" + Quote(folder + "/list") + " 2>" + Quote(Tree.Path("err")));
        return std::to_string(status) + " " + ReadAll(Tree.Path("err"));
    });
    if (full) {
        EXPECT_EQ(*full, "1 quillon-scan: cannot write the list: No space left on device\n");
    }
    // Written to a pipe closed early: an error when SIGPIPE is ignored, killed by it when it is not.
    const std::string intoAClosedPipe =
        list + " 2>" + Quote(Tree.Path("err")) + " | head -c 1 >/dev/null\nexit ${PIPESTATUS[0]}\n";
    // An ignored signal stays ignored in the programs a shell starts, so the write fails with an
    // error that can be reported. The script exits with PIPESTATUS[0] because the pipeline's own
    // status would be that of head.
    EXPECT_EQ(Bash(Tree, "trap '' PIPE\n" + intoAClosedPipe), 1);
    EXPECT_EQ(ReadAll(Tree.Path("err")), "quillon-scan: cannot write the list: Broken pipe\n");
    // bash reports a program killed by a signal as 128 plus its number: 141 for SIGPIPE, which is
    // 13 on Linux.
    EXPECT_EQ(Bash(Tree, intoAClosedPipe), 128 + SIGPIPE);
}

TEST_F(QuillonScanTest, AFolderThatCannotBeSearchedIsNamedAndTheListIsIncomplete)
{
    Tree.File("Music/Closed/e.mp3", "hello");
    ::chmod(Tree.Root().c_str(), 0777); // where the other user's output goes
    // The other user must be able to enter the folders above the tree too, whatever the mode of
    // the tree itself.
    if (!NobodyCanReach(Tree.Root()))
        GTEST_SKIP() << NobodyCannotReach;
    // The build may lie where only its owner can enter: the other user runs a copy of its own.
    const std::string program = Tree.Path("quillon-scan");
    std::filesystem::copy_file(QUILLON_SCAN, program);
    ::chmod(Tree.Path("Music/Closed").c_str(), 0);
    // Permissions bind every user but root: the search runs as another user.
    const auto run = InChild([&]() -> std::optional<std::string> {
        // Only root has to change user; for anyone else the closed folder is closed already. The
        // change is made in the child, so this process keeps the rights to open the folder again.
        if (::geteuid() == 0 && !BecomeNobody())
            return std::nullopt;
        const ScanRun scan = Scan(Tree, "--all " + Music(), program);
        return std::to_string(scan.ExitCode) + " " + scan.Err;
    });
    ::chmod(Tree.Path("Music/Closed").c_str(), 0755);
    // An empty result does not equal the text, so failing to become the other user fails the test
    // instead of passing it.
    EXPECT_EQ(run, "3 quillon-scan: cannot search " + Folder("Closed/") + ": Permission denied\n");
}

TEST_F(QuillonScanTest, AnotherUsersFilesAreFoundAndReadAlike)
{
    // Only a file's owner may open it without touching its access time: another user's search
    // opens each file again without asking that, in runs as alone, among files of its own (where
    // root may give it some).
    for (int n = 0; n < 600; ++n) {
        char name[32];
        std::snprintf(name, sizeof name, "Music/Many/%03d.mp3", n);
        // Sizes go round every 41 files and letters every 3, so contents repeat every 123: files 0
        // and 123 both hold "a", while 41 has the same size but holds "c".
        const std::string file =
            Tree.File(name, std::string(static_cast<std::size_t>(1 + n % 41), static_cast<char>('a' + n % 3)));
        // Files 5, 13, 21 and so on, 75 of the 600, go to the other user, leaving runs of seven
        // between them that are not its own. Giving a file away takes root.
        if (n % 8 == 5 && ::geteuid() == 0) {
            ASSERT_EQ(::chown(file.c_str(), Nobody, Nobody), 0);
        }
    }
    ::chmod(Tree.Root().c_str(), 0777);
    if (!NobodyCanReach(Tree.Root()))
        GTEST_SKIP() << NobodyCannotReach;
    const std::string program = Tree.Path("quillon-scan");
    std::filesystem::copy_file(QUILLON_SCAN, program);
    for (const std::string mode : {"", "--all"}) {
        // The other user first: its output files can then be written over by their owner.
        const auto other = InChild([&]() -> std::optional<std::string> {
            if (::geteuid() == 0 && !BecomeNobody())
                return std::nullopt;
            const ScanRun scan = Scan(Tree, mode + " " + Music(), program);
            // The messages stand between the code and the list, so the comparison with "0 " and
            // the owner's list also demands that there were none.
            return std::to_string(scan.ExitCode) + " " + scan.Err + scan.Out;
        });
        const ScanRun owner = Scan(Tree, mode + " " + Music(), program);
        ASSERT_EQ(owner.ExitCode, 0) << owner.Err;
        EXPECT_EQ(other, "0 " + owner.Out) << mode;
    }
}

TEST_F(QuillonScanTest, LittleAddressSpaceIsEnough)
{
#ifdef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "AddressSanitizer reserves far more address space than the limit tried here";
#endif
    Tree.File("Music/Old/d.mp3", "xxlxx");
    for (const std::string mode : {"", "--all", "--verify --matches"}) {
        // Taken without the limit, and kept as a string because the limited run writes to the same
        // file.
        const std::string expected = Scan(Tree, mode + " " + Music()).Out;
        // ulimit -v counts in KiB, so 153600 is 150 MiB. It is set inside the script and binds
        // that bash and the search, not this process.
        const int status = Bash(Tree, "ulimit -v 153600\n" + Quote(QUILLON_SCAN) + " " + mode + " " + Music() + " >" +
                                          Quote(Tree.Path("out")) + " 2>" + Quote(Tree.Path("err")) + "\n");
        EXPECT_EQ(status, 0) << mode << ": " << ReadAll(Tree.Path("err"));
        EXPECT_EQ(ReadAll(Tree.Path("out")), expected) << mode;
    }
}

TEST_F(QuillonScanTest, ThroughAFileSystemWhoseInodeNumbersMoveTheListIsTheSame)
{
    // Copies in folders reported long after their first files, which are found again then, three
    // folders down: with ten descriptors the folders on the way are closed and opened again.
    TTempTree tree;
    // Each pair has a size and a letter of its own, 30 times "a" up to 37 times "h", so the eight
    // copies can match nothing but their own first file.
    for (int i = 0; i < 8; ++i) {
        const std::string contents(static_cast<std::size_t>(30 + i), static_cast<char>('a' + i));
        tree.File("Lib/A/B" + std::to_string(i) + "/C/first.mp3", contents);
        tree.File("Lib/Z/B" + std::to_string(i) + "/C/copy.mp3", contents);
    }
    const TRenumberingMount mount(tree.Path("Lib"));
    if (!mount.Mounted())
        GTEST_SKIP() << mount.WhyNot();
    const ScanRun plain = Scan(tree, "--matches " + Quote(tree.Path("Lib")));
    ASSERT_EQ(plain.ExitCode, 0);
    EXPECT_EQ(std::ranges::count(plain.Out, '\n'), 8);
    // First without a limit, then with ten descriptors, of which three are standard input, output
    // and error.
    for (const std::string limit : {"", "ulimit -n 10\n"}) {
        const int status = Bash(tree, limit + Quote(QUILLON_SCAN) + " --matches " + Quote(mount.Root()) + " >" +
                                          Quote(tree.Path("out")) + " 2>" + Quote(tree.Path("err")) + "\n");
        EXPECT_EQ(status, 0) << limit;
        EXPECT_EQ(ReadAll(tree.Path("err")), "") << limit;
        std::string seenAsPlain = ReadAll(tree.Path("out"));
        // Names from the mount are turned into those of the plain tree, in the folder and match
        // fields alike. mount.Root() ends in a slash, hence "Lib/". The loop ends because each
        // turn removes one occurrence, provided the tree's path does not contain the mount's.
        for (std::size_t at; (at = seenAsPlain.find(mount.Root())) != std::string::npos;)
            seenAsPlain.replace(at, mount.Root().size(), tree.Path("Lib/"));
        EXPECT_EQ(seenAsPlain, plain.Out) << limit;
    }
    // Keeping the copies in a folder there marks what it marks in the plain folder.
    const ScanRun keptPlain =
        Scan(tree, "--verify --keep=" + Quote(tree.Path("Lib/A")) + " " + Quote(tree.Path("Lib")));
    const ScanRun keptFused = Scan(tree, "--verify --keep=" + Quote(mount.Root() + "A") + " " + Quote(mount.Root()));
    // The eight copies under Z; their matches under A are the ones kept.
    EXPECT_EQ(std::ranges::count(keptPlain.Out, '\n'), 8);
    std::string keptAsPlain = keptFused.Out;
    for (std::size_t at; (at = keptAsPlain.find(mount.Root())) != std::string::npos;)
        keptAsPlain.replace(at, mount.Root().size(), tree.Path("Lib/"));
    EXPECT_EQ(keptAsPlain, keptPlain.Out);
}

TEST_F(QuillonScanTest, AFileThatCannotBeReadAgainIsNamedAndTheListIsIncomplete)
{
    // Files there open, but cannot be read: found, but not read when a file of their size comes.
    TTempTree tree;
    // Both files have three bytes and the same middle one, so neither can be ruled out unread and
    // both have to be named.
    tree.File("Lib/A/first.mp3", "abc");
    tree.File("Lib/B/second.mp3", "xbz");
    const TRenumberingMount mount(tree.Path("Lib"), true);
    if (!mount.Mounted())
        GTEST_SKIP() << mount.WhyNot();
    for (const std::string mode : {"", "--all "}) {
        const ScanRun run = Scan(tree, mode + Quote(mount.Root()));
        EXPECT_EQ(run.ExitCode, 3) << mode;
        EXPECT_EQ(run.Err, "quillon-scan: cannot read again " + mount.Root() +
                               "A/first.mp3: Input/output error\n"
                               "quillon-scan: cannot read again " +
                               mount.Root() + "B/second.mp3: Input/output error\n")
            << mode;
    }
}

// Runs the same search with and without the limit and expects identical lists, so a file dropped
// or matched differently for want of a descriptor would show.
TEST_F(QuillonScanTest, TenDescriptorsAreEnoughAndNoneIsWaitedForInVain)
{
    // Three hundred files in nested folders, their sizes repeating, so that files are read with
    // the files found before them; a search with ten descriptors holds nearly all of them.
    for (int n = 0; n < 300; ++n) {
        char name[64];
        // Ten files to a B folder and six B folders to an A folder: file 125 is
        // Nested/A2/B12/C/125.mp3.
        std::snprintf(name, sizeof name, "Nested/A%d/B%02d/C/%03d.mp3", n / 60, n / 10, n);
        Tree.File(name, std::string(static_cast<std::size_t>(1 + n % 13), static_cast<char>('a' + n % 5)));
    }
    const std::string nested = Quote(Tree.Path("Nested"));
    for (const std::string mode : {"--all", "--verify --matches"}) {
        const ScanRun unlimited = Scan(Tree, mode + " " + nested);
        const std::string& expected = unlimited.Out;
        // Sizes repeat every 13 files and letters every 5, so there are 65 different contents. The
        // first file of each is no copy, which leaves 300 - 65 = 235 lines without --all.
        ASSERT_EQ(std::count(expected.begin(), expected.end(), '\n'), mode == "--all" ? 300 : 235)
            << mode << ": " << unlimited.Err;
        // Were each open to wait for a descriptor that only the search itself could give back, the
        // 300 files would take far longer than the time given.
        const int status = Bash(Tree, "ulimit -n 10\ntimeout 300 " + Quote(QUILLON_SCAN) + " " + mode + " " + nested +
                                          " >" + Quote(Tree.Path("out")) + " 2>" + Quote(Tree.Path("err")) + "\n");
        // timeout ends with 124 when the time runs out, so a search that hangs fails here too.
        EXPECT_EQ(status, 0) << mode << ": " << ReadAll(Tree.Path("err"));
        EXPECT_EQ(ReadAll(Tree.Path("err")), "") << mode;
        EXPECT_EQ(ReadAll(Tree.Path("out")), expected) << mode;
    }
}

} // namespace
