#include "Mirror.h"

#include <spawn.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <vector>

extern char** environ;

namespace {

// Runs a program with its arguments and waits for it; true when it ended well.
bool Run(std::vector<std::string> args)
{
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t child = 0;
    if (::posix_spawnp(&child, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return false;
    int status = 0;
    return ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool OtherDevice(const std::string& a, const std::string& b)
{
    struct stat first {
    }, second{};
    return ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 && first.st_dev != second.st_dev;
}

} // namespace

TMirror::TMirror(const std::string& source, const std::string& target) : FTarget(target)
{
    // bindfs returns once the mount is there, its file system served from the background.
    FMounted = Run({"bindfs", "--no-allow-other", source, target}) && OtherDevice(source, target);
}

TMirror::~TMirror()
{
    if (!FMounted)
        return;
    // Its server ends with its mount.
    if (!Run({"fusermount3", "-u", "-q", FTarget}) && !Run({"fusermount", "-u", "-q", FTarget}))
        ::umount2(FTarget.c_str(), MNT_DETACH);
}
