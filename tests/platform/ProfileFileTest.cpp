#include "ProfileFile.h"
#include "TempTree.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

std::string ReadAll(const std::string& fileName)
{
    std::ifstream in(fileName, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

struct IntegerCase {
    const char* Stored; // nullptr: the key is missing
    int Expected;       // with the fallback -99
};

const IntegerCase kIntegers[] = {
    {"1024", 1024},      {"0x400", 1024},        {"0X400", 1024},      {"$10", 16},          {"x1F", 31},
    {"X1f", 31},         {"-5", -5},             {"+7", 7},            {"  42  ", 42},       {"-2147483648", INT32_MIN},
    {"2147483647", INT32_MAX}, {"2147483648", -99}, {"80000000", 80000000}, {"0x80000000", INT32_MIN},
    {"$FFFFFFFF", -1},   {"0x100000000", -99},   {"0x", -99},          {"$", -99},           {"-0x10", -99},
    {"12abc", -99},      {"yes", -99},           {"", -99},            {"1.5", -99},         {nullptr, -99},
};

TEST(ProfileFileTest, ReadsIntegersInTheirAcceptedFormsOnly)
{
    TTempTree tree;
    std::string contents = "[Form]\n";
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
    const std::string longValue(3000, 'p');
    const TProfileFile ini(tree.File("q.ini", "[controls]\n"
                                              "ZERO=0\nTwo=2\nYes=yes\nEmpty=\n"
                                              "Path =  /srv/My Music  \nLong=" +
                                                  longValue + "\n"));
    EXPECT_FALSE(ini.ReadBool("Controls", "Zero", true));
    EXPECT_TRUE(ini.ReadBool("Controls", "Two", false));
    EXPECT_TRUE(ini.ReadBool("Controls", "Yes", true));
    EXPECT_FALSE(ini.ReadBool("Controls", "Yes", false));
    EXPECT_TRUE(ini.ReadBool("Controls", "Missing", true));
    EXPECT_EQ(ini.ReadString("Controls", "Empty", "mp3"), "") << "present but empty is not missing";
    EXPECT_EQ(ini.ReadString("Controls", "Missing", "mp3"), "mp3");
    EXPECT_EQ(ini.ReadString("CONTROLS", "path", ""), "/srv/My Music");
    EXPECT_EQ(ini.ReadString("Controls", "Long", ""), longValue.substr(0, 2047));
    EXPECT_EQ(TProfileFile(tree.Path("none.ini")).ReadInteger("Form", "Width", 780), 780);
}

TEST(ProfileFileTest, WritesReachTheFileAtOnceAndKeepTheRest)
{
    TTempTree tree;
    const std::string name = tree.File("q.ini", "; the user's note\n[Other]\nKeep=this\n\n[Form]\nwidth=1\n");
    TProfileFile ini(name);
    ini.WriteInteger("Form", "Width", 1024);
    ini.WriteBool("Controls", "cbRecursive", true);
    ini.WriteBool("Controls", "rbShowAll", false);
    ini.WriteString("Controls", "Path", "/srv/music");
    EXPECT_EQ(TProfileFile(name).ReadInteger("Form", "WIDTH", 0), 1024);
    EXPECT_EQ(TProfileFile(name).ReadString("Other", "Keep", ""), "this");
    const std::string text = ReadAll(name);
    EXPECT_NE(text.find("; the user's note"), std::string::npos);
    EXPECT_NE(text.find("cbRecursive = 1"), std::string::npos) << text;
    EXPECT_NE(text.find("rbShowAll = 0"), std::string::npos) << text;
    EXPECT_LT(text.find("cbRecursive"), text.find("Path")) << "new keys follow in the order written";
    EXPECT_EQ(std::count(text.begin(), text.end(), '['), 3);

    TProfileFile fresh(tree.Path("new.ini"));
    fresh.WriteString("Controls", "FileExt", "");
    EXPECT_EQ(TProfileFile(tree.Path("new.ini")).ReadString("Controls", "FileExt", "mp3"), "");
}

TEST(ProfileFileTest, ARefusedWriteNamesTheFile)
{
    TTempTree tree;
    const std::string name = tree.Path("Missing/q.ini");
    try {
        TProfileFile(name).WriteString("Controls", "Path", "x");
        FAIL() << "the write should have been refused";
    } catch (const TProfileWriteError& error) {
        EXPECT_EQ(std::string(error.what()), "Unable to write to " + name);
    }
}

// Runs the write as an unprivileged user in a child process: what permissions refuse to root
// they refuse only to others. The child's exit code: 0 written, 1 refused, 2 other failure.
int WriteAsNobody(const std::string& fileName)
{
    const pid_t child = ::fork();
    if (child == 0) {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(3);
        try {
            TProfileFile(fileName).WriteString("Controls", "Path", "/srv/music");
            ::_exit(0);
        } catch (const TProfileWriteError& error) {
            ::_exit(std::string(error.what()) == "Unable to write to " + fileName ? 1 : 2);
        } catch (...) {
            ::_exit(2);
        }
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(ProfileFileTest, AFolderWithoutWritePermission)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to drop to another user";
    TTempTree tree;
    const std::string folder = tree.Folder("Locked");
    ::chmod(tree.Root().c_str(), 0755);
    ::chmod(folder.c_str(), 0755);
    EXPECT_EQ(WriteAsNobody(folder + "/q.ini"), 1) << "no file and no way to make one";

    // A file the user may write, in a folder where nothing new can be made: rewritten in place.
    const std::string shared = tree.File("Locked/shared.ini", "[Form]\nWidth=800\n");
    ::chmod(shared.c_str(), 0666);
    EXPECT_EQ(WriteAsNobody(shared), 0);
    EXPECT_EQ(TProfileFile(shared).ReadString("Controls", "Path", ""), "/srv/music");
    EXPECT_EQ(TProfileFile(shared).ReadInteger("Form", "Width", 0), 800);
}

} // namespace
