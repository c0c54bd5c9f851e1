/*
 * Writes small settings files into temporary folders, reads and edits them through TProfileFile,
 * and compares the bytes left on disk with the exact text expected. The later tests make writing
 * hard: missing permissions, a full disk, a kill in mid-write, a mounted file, a pipe. Those that
 * need another user or their own mounts do that work in a child process, which reports back by
 * exit code or by one string, so the test process keeps its own rights and mounts. Where the
 * system does not permit the set-up, they skip.
 */
#include "ProfileFile.h"
#include "Child.h"
#include "OwnMounts.h"
#include "SafeWrite.h"
#include "TempTree.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <linux/fs.h>
#include <sstream>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

struct IntegerCase {
    const char* Stored; // nullptr: the key is missing
    int Expected;       // with the fallback -99
};

// Decimal must fit a signed 32-bit integer, so 2147483648 gives the fallback. Hexadecimal may fill
// 32 bits and is taken as their pattern: $FFFFFFFF is -1 and 0x80000000 is INT32_MIN, while
// 0x100000000 needs a 33rd bit and falls back. Without a prefix, 80000000 stays decimal. A sign
// before a hexadecimal prefix is refused, as is any text after the number.
const IntegerCase kIntegers[] = {
    {"1024", 1024},
    {"0x400", 1024},
    {"0X400", 1024},
    {"$10", 16},
    {"x1F", 31},
    {"X1f", 31},
    {"-5", -5},
    {"+7", 7},
    {"  42  ", 42},
    {"-2147483648", INT32_MIN},
    {"2147483647", INT32_MAX},
    {"2147483648", -99},
    {"80000000", 80000000},
    {"0x80000000", INT32_MIN},
    {"$FFFFFFFF", -1},
    {"0x100000000", -99},
    {"0x", -99},
    {"$", -99},
    {"-0x10", -99},
    {"12abc", -99},
    {"yes", -99},
    {"", -99},
    {"1.5", -99},
    {nullptr, -99},
};

TEST(ProfileFileTest, ReadsIntegersInTheirAcceptedFormsOnly)
{
    TTempTree tree;
    std::string contents = "[Form]\n";
    // The row's index makes its key, so row 3 is stored as Key3. A nullptr row writes no line and
    // its lookup finds no key. No row stores -99, so that result can only be the fallback.
    for (std::size_t i = 0; i < std::size(kIntegers); ++i) {
        if (kIntegers[i].Stored)
            contents += "Key" + std::to_string(i) + "=" + kIntegers[i].Stored + "\n";
    }
    const TProfileFile ini(tree.File("q.ini", contents));
    for (std::size_t i = 0; i < std::size(kIntegers); ++i) {
        EXPECT_EQ(ini.ReadInteger("Form", "Key" + std::to_string(i), -99), kIntegers[i].Expected)
            << (kIntegers[i].Stored ? kIntegers[i].Stored : "(missing)");
    }
}

TEST(ProfileFileTest, ReadsBooleansAsIntegersAndStringsAsTheyStand)
{
    TTempTree tree;
    // Longer than the 2047 characters that ReadString is expected to return below, so the cut
    // shows.
    const std::string longValue(3000, 'p');
    const TProfileFile ini(tree.File("q.ini", "[controls]\n"
                                              "ZERO=0\nTwo=2\nYes=yes\nEmpty=\n"
                                              "Path =  /srv/My Music  \nLong=" +
                                                  longValue + "\n"));
    EXPECT_FALSE(ini.ReadBool("Controls", "Zero", true));
    EXPECT_TRUE(ini.ReadBool("Controls", "Two", false));
    // "yes" is no integer, so the fallback decides. Asking with true and then with false shows
    // that the word itself is not understood as true.
    EXPECT_TRUE(ini.ReadBool("Controls", "Yes", true));
    EXPECT_FALSE(ini.ReadBool("Controls", "Yes", false));
    EXPECT_TRUE(ini.ReadBool("Controls", "Missing", true));
    EXPECT_EQ(ini.ReadString("Controls", "Empty", "mp3"), "") << "present but empty is not missing";
    EXPECT_EQ(ini.ReadString("Controls", "Missing", "mp3"), "mp3");
    EXPECT_EQ(ini.ReadString("CONTROLS", "path", ""), "/srv/My Music");
    EXPECT_EQ(ini.ReadString("Controls", "Long", ""), longValue.substr(0, 2047));
    EXPECT_EQ(TProfileFile(tree.Path("none.ini")).ReadInteger("Form", "Width", 780), 780);
}

struct EditCase {
    const char* Title;
    std::string Before;
    std::string After; // once Form/Width, then Controls/Path, then Extra/Key are written
};

// The first row shows most of the rules. [form] is found whatever its case, its first WIDTH line
// is replaced in the caller's spelling, and the later width=2 stays. Path goes after the last
// setting of [Controls], before the blank line that ends the section, and the unknown section
// Extra is added at the end. In the second row new lines end in CRLF like the old ones, and the
// byte order mark does not hide the first section.
const EditCase kEdits[] = {
    {"EverythingElseStays",
     "; the user's note\n[Other]\nKeep = this\n\n[form]\n  WIDTH = 1\nnot a setting\nwidth=2\n\n"
     "[Controls]\n# another note\ncbRecursive=1\n\n",
     "; the user's note\n[Other]\nKeep = this\n\n[form]\nWIDTH=1024\nnot a setting\nwidth=2\n\n"
     "[Controls]\n# another note\ncbRecursive=1\nPath=/srv/music\n\n[Extra]\nKey=x\n"},
    {"CrLfAndAByteOrderMark", "\xEF\xBB\xBF[Form]\r\nWidth=1\r\n[Controls]\r\nFileExt=mp3\r\n",
     "\xEF\xBB\xBF[Form]\r\nWidth=1024\r\n[Controls]\r\nFileExt=mp3\r\nPath=/srv/music\r\n[Extra]\r\nKey=x\r\n"},
    {"OnlyTheFirstSectionOfANameCounts", "[Form]\nHeight=5\n[Controls]\n[Form]\nWidth=9\n",
     "[Form]\nHeight=5\nWidth=1024\n[Controls]\nPath=/srv/music\n[Form]\nWidth=9\n[Extra]\nKey=x\n"},
    {"NoLineEndAtTheEnd", "[Controls]\nPath=/old", "[Controls]\nPath=/srv/music\n[Form]\nWidth=1024\n[Extra]\nKey=x\n"},
    {"Empty", "", "[Form]\nWidth=1024\n[Controls]\nPath=/srv/music\n[Extra]\nKey=x\n"},
};

TEST(ProfileFileTest, AWriteChangesOneLineAndKeepsEveryOtherByte)
{
    for (const EditCase& c : kEdits) {
        TTempTree tree;
        const std::string name = tree.File("q.ini", c.Before);
        TProfileFile ini(name);
        EXPECT_TRUE(ini.WriteInteger("Form", "Width", 1024));
        EXPECT_TRUE(ini.WriteString("Controls", "Path", "/srv/music"));
        EXPECT_TRUE(ini.WriteString("Extra", "Key", "x"));
        EXPECT_EQ(ReadAll(name), c.After) << c.Title;
        // The object that wrote answers from what it holds after its own edits, and a new one from
        // the file alone. Both must give the same values, in whatever case section and key are
        // asked for.
        const TProfileFile fresh(name);
        for (const TProfileFile* reader : {static_cast<const TProfileFile*>(&ini), &fresh}) {
            EXPECT_EQ(reader->ReadInteger("FORM", "width", 0), 1024) << c.Title;
            EXPECT_EQ(reader->ReadString("controls", "PATH", ""), "/srv/music") << c.Title;
            EXPECT_EQ(reader->ReadString("Extra", "Key", ""), "x") << c.Title;
        }
    }
}

TEST(ProfileFileTest, ReadsTheFirstOccurrence)
{
    TTempTree tree;
    const TProfileFile ini(tree.File("q.ini", "[Form]\nWidth=1\nWidth=2\n[Form]\nHeight=3\n"));
    EXPECT_EQ(ini.ReadInteger("Form", "Width", 0), 1);
    EXPECT_EQ(ini.ReadInteger("Form", "Height", 0), 0) << "a second [Form] is not read";
}

// A write that put a new file in the link's place would leave the target with its old text. The
// target therefore has to be found first, and its mode 0640 kept.
TEST(ProfileFileTest, KeepsTheFilesModeAndWritesThroughALink)
{
    TTempTree tree;
    const std::string target = tree.File("dotfiles/quillon.ini", "[Form]\nWidth=1\n");
    ::chmod(target.c_str(), 0640);
    const std::string link = tree.Path("quillon.ini");
    ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
    EXPECT_TRUE(TProfileFile(link).WriteInteger("Form", "Width", 2));
    struct stat st {};
    ASSERT_EQ(::lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link stays a link";
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640U);
    EXPECT_EQ(ReadAll(target), "[Form]\nWidth=2\n");
    // Counts the entries of the target's folder: one means that only the settings file is there
    // and no temporary file stayed behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(tree.Path("dotfiles")), {}), 1)
        << "nothing left beside it";
}

TEST(ProfileFileTest, ALineBreakIsNeverWritten)
{
    TTempTree tree;
    const std::string name = tree.File("q.ini", "[Controls]\nPath=/srv\n");
    // Written as it stands, the first value would end its line early and add a [Form] section with
    // a Width of its own. The last value is built with its length, 3, because a plain literal
    // would end at the zero byte and test only "a".
    for (const std::string& value :
         {std::string("/srv/a\n[Form]\nWidth=1"), std::string("/a\rb"), std::string("a\0b", 3)}) {
        EXPECT_FALSE(TProfileFile(name).WriteString("Controls", "Path", value));
        EXPECT_EQ(ReadAll(name), "[Controls]\nPath=/srv\n");
    }
    // Keys written together are written all, or none.
    TProfileFile ini(name);
    // Width alone would be accepted. The line break in Path refuses the whole edit, so the file
    // must not gain a [Form] section either.
    EXPECT_FALSE(ini.Write(TProfileEdit().Integer("Form", "Width", 1).String("Controls", "Path", "/a\nb")));
    EXPECT_EQ(ReadAll(name), "[Controls]\nPath=/srv\n");
    EXPECT_TRUE(ini.Write(TProfileEdit().Integer("Form", "Width", 1).Bool("Controls", "cbRecursive", false)));
    EXPECT_EQ(ReadAll(name), "[Controls]\nPath=/srv\ncbRecursive=0\n[Form]\nWidth=1\n");
}

TEST(ProfileFileTest, ReadsAFileChangedOnDiskAndOnlyThen)
{
    TTempTree tree;
    const std::string name = tree.File("q.ini", "[Form]\nWidth=1\n");
    TProfileFile ini(name);
    EXPECT_EQ(ini.ReadInteger("Form", "Width", 0), 1);
    // The text grows from 15 to 16 bytes, so the change can be seen by size even if both writes
    // get the same timestamp. The same object is asked again, without being made anew.
    tree.File("q.ini", "[Form]\nWidth=22\n"); // another size
    EXPECT_EQ(ini.ReadInteger("Form", "Width", 0), 22);
    EXPECT_TRUE(ini.WriteInteger("Form", "Height", 3));
    EXPECT_EQ(ini.ReadInteger("Form", "Width", 0), 22);
    EXPECT_EQ(ini.ReadInteger("Form", "Height", 0), 3);
}

// Writes one value: 0 written, 1 refused.
int Write(const std::string& fileName, const std::string& value = "/srv/music")
{
    // A new object for each call, so the write starts from the file as it is on disk and not from
    // what an earlier call had read.
    return TProfileFile(fileName).WriteString("Controls", "Path", value) ? 0 : 1;
}

// Runs the write as an unprivileged user in a child process: what permissions refuse to root
// they refuse only to others. The child's exit code is Write's.
int WriteAsNobody(const std::string& fileName)
{
    const pid_t child = ::fork();
    // The child leaves by _exit, so it runs none of the test program's exit handlers and does not
    // flush output buffers copied from the parent. Code 3 means that the user could not be
    // changed, which keeps it apart from Write's 0 and 1.
    if (child == 0)
        ::_exit(BecomeNobody() ? Write(fileName) : 3);
    int status = 0;
    ::waitpid(child, &status, 0);
    // A child ended by a signal has no exit code. It gives -1, which matches none of the results
    // the tests expect.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(ProfileFileTest, AFolderWithoutWritePermission)
{
    // Root is needed twice over: to change user in the child, and to own the folder, so that mode
    // 0755 denies the other user new files in it.
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to drop to another user";
    TTempTree tree;
    const std::string folder = tree.Folder("Locked");
    ::chmod(tree.Root().c_str(), 0755);
    if (!NobodyCanReach(tree.Root()))
        GTEST_SKIP() << NobodyCannotReach;
    ::chmod(folder.c_str(), 0755);
    EXPECT_EQ(WriteAsNobody(folder + "/q.ini"), 1) << "no file and no way to make one";

    // A file the user may write, in a folder where nothing new can be made: rewritten in place.
    const std::string shared = tree.File("Locked/shared.ini", "[Form]\nWidth=800\n");
    ::chmod(shared.c_str(), 0666);
    // Mode 0666 on the file is enough although the folder refuses new files. Width must survive
    // too: the rewrite carries over the rest of the text and not just the new key.
    EXPECT_EQ(WriteAsNobody(shared), 0);
    EXPECT_EQ(TProfileFile(shared).ReadString("Controls", "Path", ""), "/srv/music");
    EXPECT_EQ(TProfileFile(shared).ReadInteger("Form", "Width", 0), 800);
}

TEST(ProfileFileTest, AFileThatCannotBeReadIsNeverReplaced)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to drop to another user";
    TTempTree tree;
    ::chmod(tree.Root().c_str(), 0755);
    if (!NobodyCanReach(tree.Root()))
        GTEST_SKIP() << NobodyCannotReach;
    ::chmod(tree.Folder("Open").c_str(), 0777); // anyone could make a new file here
    // With mode 0600 the other user cannot read what the file holds, yet the open folder would let
    // a new file be put in its place. Doing so would lose Width=800, so the write has to be
    // refused instead.
    const std::string name = tree.File("Open/q.ini", "[Form]\nWidth=800\n");
    ::chmod(name.c_str(), 0600);
    EXPECT_EQ(WriteAsNobody(name), 1);
    EXPECT_EQ(ReadAll(name), "[Form]\nWidth=800\n");
}

TEST(ProfileFileTest, AFullDiskLeavesTheOldFileAsItWas)
{
    TTempTree tree;
    ::chmod(tree.Root().c_str(), 0755);
    if (!NobodyCanReach(tree.Root()))
        GTEST_SKIP() << NobodyCannotReach;
    const std::string folder = tree.Folder("Small");
    // The small disk is mounted and filled inside the child's own mounts, so neither the mount nor
    // the change of user reaches the tests that follow.
    const auto outcome = InOwnMounts([&]() -> std::string {
        if (::mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=64k,mode=0755") != 0)
            return NoMount;
        const std::string old = "[Form]\nWidth=800\n[Controls]\nPath=/srv/old\nFileExt=mp3\n";
        const std::string name = folder + "/q.ini";
        std::ofstream(name) << old;
        ::chmod(name.c_str(), 0666);
        const int filler = ::open((folder + "/filler").c_str(), O_WRONLY | O_CREAT, 0600);
        const std::string block(4096, 'f');
        // Fills the disk until a write returns 0 or an error. The settings file is written before
        // this, while there is still room for it.
        while (::write(filler, block.data(), block.size()) > 0) {
        }
        ::close(filler);
        const std::string longer(3 * 4096, 'p'); // needs pages the disk no longer has
        // Two ways of writing are tried in turn on the same full disk. The first runs with the
        // rights to make a new file in the folder. The change of user comes after it, since those
        // rights are gone from then on. Both must return 1 and leave the old text byte for byte.
        std::string result = "replaced: " + std::to_string(Write(name, longer)) + ReadAll(name);
        // The folder takes no new files from another user: the file is rewritten in place.
        if (!BecomeNobody())
            return "could not drop to another user";
        result += "\nin place: " + std::to_string(Write(name, longer)) + ReadAll(name);
        // The disk is still full here. /srv/new is as long as /srv/old, so the text keeps its
        // length and fits in the space the file already has.
        return result + "\nwith room: " + std::to_string(Write(name, "/srv/new"));
    });
    if (!outcome)
        GTEST_SKIP() << "mounting is not permitted here: a full disk was not tried";
    const std::string old = "[Form]\nWidth=800\n[Controls]\nPath=/srv/old\nFileExt=mp3\n";
    EXPECT_EQ(*outcome, "replaced: 1" + old + "\nin place: 1" + old + "\nwith room: 0");
}

struct KilledWrite {
    const char* Title;
    bool FolderWritable; // false: the file is rewritten where it stands
    std::string Old;
    std::string New;
};

// The rows that rewrite in place cover a new text longer and shorter than the old, with LF and
// with CRLF line ends. A shorter text is the harder case, because the end of the old one lies
// beyond it until the file is cut.
const KilledWrite kKilledWrites[] = {
    {"InPlaceGrowing", false, "[Form]\nWidth=800\n[Controls]\nPath=/srv\n",
     "[Form]\nWidth=1024\n[Controls]\nPath=/srv/music\n"},
    {"InPlaceShrinking", false, "[Form]\nWidth=1024\n[Controls]\nPath=/srv/music\n",
     "[Form]\nWidth=8\n[Controls]\nPath=/\n"},
    {"InPlaceCrLf", false, "[Form]\r\nWidth=1024\r\n[Controls]\r\nPath=/srv/music\r\n",
     "[Form]\r\nWidth=8\r\n[Controls]\r\nPath=/\r\n"},
    {"InPlaceCrLfGrowing", false, "[Form]\r\nWidth=8\r\n", "[Form]\r\nWidth=1024\r\n[Controls]\r\nPath=/srv\r\n"},
    {"Beside", true, "[Form]\nWidth=800\n", "[Form]\nWidth=1024\n"},
};

// What a file holds is one of the two texts, perhaps followed by blank lines that end as the
// text's own lines end.
bool WholeText(const std::string& text, const KilledWrite& write)
{
    // Text that starts with one version but goes on with something else is not refused at once, as
    // it may still be the other version.
    for (const std::string& whole : {write.Old, write.New}) {
        if (!text.starts_with(whole))
            continue;
        const std::string rest = text.substr(whole.size());
        const bool crlf = whole.find("\r\n") != std::string::npos;
        // An empty rest counts as blank, which is the plain case of a finished write. After a CRLF
        // text, spaces are allowed as well, but each line feed needs a carriage return right
        // before it: "  \r\n" passes and "\n" alone does not.
        bool blank = rest.find_first_not_of(crlf ? " \r\n" : "\n") == std::string::npos;
        for (std::size_t i = 0; crlf && i < rest.size(); ++i)
            blank = blank && (rest[i] != '\n' || (i > 0 && rest[i - 1] == '\r'));
        if (blank)
            return true;
    }
    return false;
}

TEST(ProfileFileTest, AWriteKilledAtAnyStepLeavesAWholeFile)
{
    for (const KilledWrite& write : kKilledWrites) {
        // There is no upper bound because the number of steps is not known here. Each round kills
        // one step later, until killAt is past the last step and the child exits by itself, which
        // ends the loop below. The tree is made anew each time, so that what a killed write left
        // cannot help or harm the next.
        for (int killAt = 1;; ++killAt) {
            TTempTree tree;
            ::chmod(tree.Root().c_str(), 0755);
            if (!NobodyCanReach(tree.Root()))
                GTEST_SKIP() << NobodyCannotReach;
            const std::string folder = tree.Folder("Settings");
            const std::string name = tree.File("Settings/q.ini", write.Old);
            ::chmod(name.c_str(), 0666);
            ::chmod(folder.c_str(), write.FolderWritable ? 0777 : 0555);
            // Killed by the system at the step, as a user's kill -9 would.
            const pid_t child = ::fork();
            if (child == 0) {
                // Root may create files even in a folder of mode 0555, so the rows meant to
                // rewrite in place would not do so. Any other user is already held by the mode.
                if (!write.FolderWritable && ::geteuid() == 0 && !BecomeNobody())
                    ::_exit(3);
                int step = 0;
                // The function passed in is called at the steps of the write. It only counts, and
                // raises the signal when the count reaches killAt.
                const bool written = WriteSafely(name, write.New, [&] {
                                         if (++step == killAt)
                                             ::raise(SIGKILL);
                                     }) == TWriteResult::Written;
                ::_exit(written ? 0 : 1);
            }
            int status = 0;
            ::waitpid(child, &status, 0);
            const std::string what = std::string(write.Title) + ", killed at step " + std::to_string(killAt);
            const std::string text = ReadAll(name);
            EXPECT_TRUE(WholeText(text, write)) << what << ":\n" << text;
            ::chmod(folder.c_str(), 0777);
            // The text is checked before this call, so it has to be whole without any repair. The
            // folder is made writable first, since a leftover cannot be removed from one of mode
            // 0555.
            RemoveLeftoverOfWrite(name); // as the next start does
            EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 1)
                << what << ": nothing beside it";
            // A killed child did not exit by itself, so the loop goes on with the next step. A
            // failed write, or a user that could not be changed, does end here: the code is not 0,
            // and the test fails instead of looping for ever.
            if (WIFEXITED(status)) {
                EXPECT_EQ(WEXITSTATUS(status), 0) << write.Title << ": every step done";
                EXPECT_EQ(text, write.New) << write.Title;
                break;
            }
        }
    }
}

// A file that is a mount point cannot be replaced by renaming another over it, so the write has to
// go into the file itself. The two files start with different widths: 640 in the result shows that
// the mounted one was read and written, not the one it covers.
TEST(ProfileFileTest, ASettingsFileMountedWhereItStands)
{
    TTempTree tree;
    ::chmod(tree.Root().c_str(), 0755);
    const std::string name = tree.File("Settings/q.ini", "[Form]\nWidth=800\n");
    const std::string real = tree.File("Elsewhere/real.ini", "[Form]\nWidth=640\n");
    const auto outcome = InOwnMounts([&]() -> std::string {
        if (::mount(real.c_str(), name.c_str(), nullptr, MS_BIND, nullptr) != 0)
            return NoMount;
        std::string result = "read-write: ";
        result.append(std::to_string(Write(name))).append(" ").append(ReadAll(real));
        // A bind mount ignores the read-only flag when it is first made, so it takes this second
        // call to set it.
        if (::mount(nullptr, name.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0)
            return NoMount;
        result.append("read-only: ").append(std::to_string(Write(name, "/other"))).append(" ").append(ReadAll(real));
        const auto beside = std::distance(std::filesystem::directory_iterator(tree.Path("Settings")), {});
        return result.append("beside: ").append(std::to_string(beside));
    });
    if (!outcome)
        GTEST_SKIP() << "mounting is not permitted here: a mounted settings file was not tried";
    EXPECT_EQ(*outcome, "read-write: 0 [Form]\nWidth=640\n[Controls]\nPath=/srv/music\n"
                        "read-only: 1 [Form]\nWidth=640\n[Controls]\nPath=/srv/music\n"
                        "beside: 1");
}

// Sets or clears a file's immutable flag; false when the system refuses.
bool SetImmutable(const std::string& fileName, bool immutable)
{
    const int fd = ::open(fileName.c_str(), O_RDONLY | O_NONBLOCK);
    int flags = 0;
    // The present flags are read first, so that only the immutable one changes and the others are
    // written back as they were. If the file cannot be opened or its flags cannot be read, the
    // second call is not made and the result is false.
    bool set = fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    flags = immutable ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
    set = set && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    if (fd >= 0)
        ::close(fd);
    return set;
}

TEST(ProfileFileTest, ARewriteInPlaceThatCannotCutTheFileSaysTheNewTextIsThere)
{
    TTempTree tree;
    const std::string old = "[Form]\r\nWidth=1024\r\n[Controls]\r\nPath=/srv/music\r\n";
    const std::string shorter = "[Form]\r\nWidth=8\r\n";
    const std::string name = tree.File("Settings/q.ini", old);
    const std::string real = tree.File("Elsewhere/real.ini", old);
    const auto outcome = InOwnMounts([&]() -> std::string {
        // Mounted where it stands: rewritten in place.
        if (::mount(real.c_str(), name.c_str(), nullptr, MS_BIND, nullptr) != 0)
            return NoMount;
        bool immutable = false;
        // The function runs at the steps of the write and looks at the file each time. It acts
        // once, as soon as the file begins with the new text. From then on the system refuses to
        // shorten it, and the write must still report Written.
        const TWriteResult result = WriteSafely(name, shorter, [&] {
            // Once the new text is in place, the file may no longer be cut.
            if (!immutable && ReadAll(real).starts_with(shorter))
                immutable = SetImmutable(real, true);
        });
        if (!immutable)
            return NoMount;
        // The flag has to go before the test ends, because an immutable file cannot be deleted
        // with its folder.
        SetImmutable(real, false);
        return std::string(result == TWriteResult::Written ? "written: " : "not written: ") + ReadAll(real);
    });
    if (!outcome)
        GTEST_SKIP() << "mounting, or making a file immutable, is not permitted here";
    // Where the old text was longer, blank lines in its own style: 32 bytes, 16 CRLF.
    std::string blank;
    // The old text is 49 bytes and the new one 17, which leaves 32 to be covered by blank lines of
    // two bytes.
    for (int i = 0; i < 16; ++i)
        blank += "\r\n";
    EXPECT_EQ(*outcome, "written: " + shorter + blank);
}

TEST(ProfileFileTest, APipeInTheFilesPlaceIsNeitherWaitedOnNorReplaced)
{
    TTempTree tree;
    const std::string name = tree.Path("q.ini");
    ASSERT_EQ(::mkfifo(name.c_str(), 0644), 0);
    // Opening a pipe for reading normally waits until someone opens it for writing, and nobody
    // does here. The child keeps such a wait away from the test program.
    const auto outcome = InChild([&]() -> std::optional<std::string> {
        ::alarm(10); // a read that waits on the pipe ends the child, and the test fails
        TProfileFile ini(name);
        return ini.ReadString("Controls", "Path", "fallback") + " " + std::to_string(Write(name));
    });
    // The read gives the fallback, as for a file that is not there, and the write is refused with
    // 1.
    EXPECT_EQ(outcome, "fallback 1");
    struct stat st {};
    ASSERT_EQ(::lstat(name.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode)) << "never replaced";
}

} // namespace
