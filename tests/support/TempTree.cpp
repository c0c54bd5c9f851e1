#include "TempTree.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sys/file.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

void MakeParent(const std::string& fileName)
{
    fs::create_directories(fs::path(fileName).parent_path());
}

} // namespace

TTempTree::TTempTree()
{
    std::string pattern = (fs::temp_directory_path() / "quillon-test-XXXXXX").string();
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error("cannot make a temporary folder");
    FRoot = pattern + "/";
}

TTempTree::~TTempTree()
{
    std::error_code ignored;
    // Folders a test made read-only must be writable again to be emptied.
    for (auto it = fs::recursive_directory_iterator(FRoot, ignored); it != fs::recursive_directory_iterator(); ++it) {
        if (it->is_directory(ignored) && !it->is_symlink(ignored))
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    }
    fs::remove_all(FRoot, ignored);
}

std::string TTempTree::File(const std::string& relative, const std::string& contents) const
{
    const std::string name = Path(relative);
    MakeParent(name);
    std::ofstream(name, std::ios::binary) << contents;
    return name;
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
    EXPECT_EQ(::ftruncate(fd, size), 0);
    EXPECT_EQ(::pwrite(fd, &middle, 1, size / 2), 1);
    ::close(fd);
    return name;
}

TFileLock::TFileLock(const std::string& fileName) : FFd(::open(fileName.c_str(), O_RDONLY))
{
    EXPECT_GE(FFd, 0);
    EXPECT_EQ(::flock(FFd, LOCK_EX | LOCK_NB), 0);
}

TFileLock::~TFileLock()
{
    ::close(FFd);
}
