#include "TempTree.h"

#include <gtest/gtest.h>

#include <fstream>
#include <vector>
#include <sstream>
#include <sys/wait.h>

namespace {

struct ScanRun {
    int ExitCode;
    std::string Out;
    std::string Err;
};

std::string ReadAll(const std::string& fileName)
{
    std::ifstream in(fileName, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string Quote(const std::string& text)
{
    std::string quoted("'");
    quoted += text;
    quoted += '\'';
    return quoted;
}

// Runs quillon-scan with the arguments (already quoted for the shell).
ScanRun Scan(const TTempTree& tree, const std::string& arguments)
{
    const std::string out = tree.Path("out"), err = tree.Path("err");
    const std::string command = Quote(QUILLON_SCAN) + " " + arguments + " >" + Quote(out) + " 2>" + Quote(err);
    const int status = std::system(command.c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadAll(out), ReadAll(err)};
}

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
    [[nodiscard]] std::string Folder(const std::string& below) const { return Tree.Path("Music/" + below); }

    TTempTree Tree;
    const std::string Latin1 = "Music/\xe9t\xe9.mp3"; // not valid UTF-8
};

TEST_F(QuillonScanTest, ListsTheFlaggedCopiesAsTheWindowDoes)
{
    const ScanRun run = Scan(Tree, Music());
    EXPECT_EQ(run.ExitCode, 0);
    EXPECT_EQ(run.Out, "=\tb.mp3\t" + Folder("Old/") + "\n=\t\xe9t\xe9.mp3\t" + Folder("") + "\n");
    EXPECT_EQ(run.Err, "");
}

TEST_F(QuillonScanTest, OptionsGoBeforeOrAfterTheFolder)
{
    const std::string all = "\ta.mp3\t" + Folder("") + "\n=\tb.mp3\t" + Folder("Old/") + "\n\tc.MP3\t" + Folder("") +
                            "\n=\t\xe9t\xe9.mp3\t" + Folder("") + "\n";
    EXPECT_EQ(Scan(Tree, "--all " + Music()).Out, all);
    EXPECT_EQ(Scan(Tree, Music() + " --all --ext=mp3").Out, all);
    EXPECT_EQ(Scan(Tree, Music() + " --all --no-recursive").Out,
              "\ta.mp3\t" + Folder("") + "\n\tc.MP3\t" + Folder("") + "\n=\t\xe9t\xe9.mp3\t" + Folder("") + "\n");
    EXPECT_EQ(Scan(Tree, "--ext= --all " + Music()).Out, "\tREADME\t" + Folder("") + "\n");
}

TEST_F(QuillonScanTest, Print0EndsEveryFieldWithANul)
{
    const ScanRun run = Scan(Tree, Music() + " --print0");
    EXPECT_EQ(run.Out, std::string("=\0b.mp3\0", 8) + Folder("Old/") + std::string("\0=\0\xe9t\xe9.mp3\0", 11) +
                           Folder("") + std::string("\0", 1));
}

TEST_F(QuillonScanTest, VerifyMarksWhatEachCopyHoldsAndMatchesNamesItsMatch)
{
    Tree.File("Music/Old/d.mp3", "xxlxx"); // the size and middle byte of "hello", not its bytes
    const std::string a = Folder("a.mp3");
    EXPECT_EQ(Scan(Tree, Music() + " --verify --matches").Out,
              "=\tb.mp3\t" + Folder("Old/") + "\t" + a + "\n~\td.mp3\t" + Folder("Old/") + "\t" + a +
                  "\n=\t\xe9t\xe9.mp3\t" + Folder("") + "\t" + a + "\n");
    EXPECT_EQ(Scan(Tree, Music() + " --verify").Out,
              "=\tb.mp3\t" + Folder("Old/") + "\n~\td.mp3\t" + Folder("Old/") + "\n=\t\xe9t\xe9.mp3\t" + Folder("") + "\n");
    EXPECT_EQ(Scan(Tree, Music() + " --all --matches --no-recursive").Out,
              "\ta.mp3\t" + Folder("") + "\t\n\tc.MP3\t" + Folder("") + "\t\n=\t\xe9t\xe9.mp3\t" + Folder("") + "\t" +
                  a + "\n");
}

TEST_F(QuillonScanTest, AFileThatCannotBeOpenedIsReportedAndTheSearchGoesOn)
{
    const std::string locked = Tree.File("Music/Old/d.mp3", "hello");
    TFileLock lock(locked);
    const ScanRun run = Scan(Tree, "--all " + Music());
    EXPECT_EQ(run.ExitCode, 0);
    EXPECT_EQ(run.Err, "fisierul \"" + locked + "\" nu poate fi deschis\ntrecem peste el ?\n");
    EXPECT_NE(run.Out.find("\td.mp3\t"), std::string::npos);
}

TEST_F(QuillonScanTest, RefusesBadArguments)
{
    for (const std::string& arguments : std::vector<std::string>{"", "--all", "--bogus " + Music(), Music() + " " + Music(),
                                         Quote(Tree.Path("Nowhere"))}) {
        const ScanRun run = Scan(Tree, arguments);
        EXPECT_EQ(run.ExitCode, 2) << arguments;
        EXPECT_EQ(run.Out, "") << arguments;
        EXPECT_NE(run.Err.find("usage: quillon-scan FOLDER"), std::string::npos) << arguments;
    }
    const ScanRun help = Scan(Tree, "--help");
    EXPECT_EQ(help.ExitCode, 0);
    EXPECT_NE(help.Out.find("--print0"), std::string::npos);
}

} // namespace
