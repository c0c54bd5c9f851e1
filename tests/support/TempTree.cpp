/*
 * Makes real files and folders below a fresh temporary folder and removes them when the tree
 * object goes. Most methods turn a relative name into a full one, make the missing parents and
 * then write. Emptying the tree and building a deep chain go from one open folder to the next
 * instead, so depth does not run into the limit on a path's length.
 */
#include "TempTree.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string_view>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

void MakeParent(const std::string& fileName)
{
    fs::create_directories(fs::path(fileName).parent_path());
}

// Empties an open folder, whatever its depth: every step is relative to an open folder.
void EmptyFolder(int folderFd)
{
    // closedir will close the descriptor the stream owns, so it gets a duplicate; folderFd stays
    // open for the calls below and for the caller.
    DIR* dir = ::fdopendir(::dup(folderFd));
    if (!dir)
        return;
    while (const dirent* e = ::readdir(dir)) {
        const std::string name = e->d_name;
        if (name == "." || name == "..")
            continue;
        struct stat st {};
        // Links are not followed: a link to a folder is unlinked itself, and what it points to
        // stays.
        if (::fstatat(folderFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode)) {
            ::fchmodat(folderFd, name.c_str(), 0700, 0); // a test may have made it read-only
            const int sub = ::openat(folderFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
            if (sub >= 0) {
                // Emptied first, because AT_REMOVEDIR takes away only an empty folder.
                EmptyFolder(sub);
                ::close(sub);
            }
            ::unlinkat(folderFd, name.c_str(), AT_REMOVEDIR);
        } else {
            ::unlinkat(folderFd, name.c_str(), 0);
        }
    }
    ::closedir(dir);
}

} // namespace

TTempTree::TTempTree()
{
    std::string pattern = (fs::temp_directory_path() / "quillon-test-XXXXXX").string();
    // mkdtemp writes the chosen name over the X's in pattern, so FRoot can be set only after it.
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error("cannot make a temporary folder");
    FRoot = pattern + "/";
}

TTempTree::~TTempTree()
{
    const int root = ::open(FRoot.c_str(), O_RDONLY | O_DIRECTORY);
    if (root >= 0) {
        EmptyFolder(root);
        ::close(root);
    }
    ::rmdir(FRoot.c_str());
}

std::string TTempTree::File(const std::string& relative, const std::string& contents) const
{
    const std::string name = Path(relative);
    MakeParent(name);
    // The stream is a temporary, closed at the end of this statement, so the contents are written
    // out before the name is returned. An existing file is emptied and rewritten in place, keeping
    // its inode.
    std::ofstream(name, std::ios::binary) << contents;
    return name;
}

void TTempTree::Files(int count, const std::function<std::string(int n)>& name,
                      const std::function<std::string(int n)>& contents) const
{
    for (int n = 0; n < count; ++n)
        File(name(n), contents(n));
}

std::string FourToAFolder(int n)
{
    char name[32];
    // File 5 gives F01/1.mp3: 5 / 4 is folder 1, and 5 % 4 is file 1.
    std::snprintf(name, sizeof name, "F%02d/%d.mp3", n / 4, n % 4);
    return name;
}

void TTempTree::RewriteKeepingDate(const std::string& relative, const std::string& contents) const
{
    struct stat before {};
    ::stat(Path(relative).c_str(), &before);
    std::this_thread::sleep_for(std::chrono::milliseconds(25)); // past the file system's clock tick
    File(relative, contents);
    // Taken with nanoseconds, so the date matches exactly. The status-change time cannot be set
    // this way and moves on.
    const struct timespec times[2] = {before.st_atim, before.st_mtim};
    ::utimensat(AT_FDCWD, Path(relative).c_str(), times, 0);
}

void TTempTree::ChangeAttributes(const std::string& relative) const
{
    std::this_thread::sleep_for(std::chrono::milliseconds(25)); // past the file system's clock tick
    const std::string name = Path(relative);
    constexpr std::string_view value = "indexed";
    // Either way the contents and the modification time stay as they were, and only the
    // status-change time moves.
    if (::setxattr(name.c_str(), "user.quillon.test", value.data(), value.size(), 0) != 0)
        ::chmod(name.c_str(), 0444);
}

std::string TTempTree::Folder(const std::string& relative) const
{
    const std::string name = Path(relative);
    fs::create_directories(name);
    return name;
}

std::string TTempTree::SparseFile(const std::string& relative, std::int64_t size, unsigned char middle) const
{
    const std::string name = Path(relative);
    MakeParent(name);
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    EXPECT_GE(fd, 0);
    // Extends the empty file with a hole that reads as zeros, so a huge size takes hardly any disk
    // space.
    EXPECT_EQ(::ftruncate(fd, size), 0);
    // A size of 10 puts the byte at offset 5. The size must be at least 1: with 0 this write would
    // make the file one byte long.
    EXPECT_EQ(::pwrite(fd, &middle, 1, size / 2), 1);
    ::close(fd);
    return name;
}

std::string TTempTree::DeepFile(const std::string& parent, const std::string& step, int depth, const std::string& name,
                                const std::string& contents) const
{
    std::string path = Folder(parent) + "/";
    int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY);
    for (int i = 0; i < depth; ++i) {
        ::mkdirat(fd, step.c_str(), 0755);
        // Each folder is opened relative to the one above, which is then closed, so one step name
        // is resolved at a time.
        const int next = ::openat(fd, step.c_str(), O_RDONLY | O_DIRECTORY);
        ::close(fd);
        fd = next;
        path += step + "/";
    }
    const int file = ::openat(fd, name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    EXPECT_GE(file, 0);
    EXPECT_EQ(::write(file, contents.data(), contents.size()), static_cast<ssize_t>(contents.size()));
    ::close(file);
    ::close(fd);
    // The name is only put together as text; when deep enough, it is too long to hand to a single
    // system call.
    return path + name;
}

TFileLock::TFileLock(const std::string& fileName) : FFd(::open(fileName.c_str(), O_RDONLY))
{
    EXPECT_GE(FFd, 0);
    // LOCK_NB makes a lock held elsewhere fail the test at once instead of blocking it. The lock
    // belongs to this opening of the file, so closing FFd releases it.
    EXPECT_EQ(::flock(FFd, LOCK_EX | LOCK_NB), 0);
}

TFileLock::~TFileLock()
{
    ::close(FFd);
}

std::string ReadAll(const std::string& fileName)
{
    std::ifstream in(fileName, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}
