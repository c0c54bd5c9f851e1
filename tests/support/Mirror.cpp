#include "Mirror.h"

#include "Programs.h"

#include <sys/mount.h>
#include <sys/stat.h>

namespace {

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
    FMounted = RunProgram({"bindfs", "--no-allow-other", source, target}) && OtherDevice(source, target);
}

TMirror::~TMirror()
{
    if (!FMounted)
        return;
    // Its server ends with its mount.
    if (!RunProgram({"fusermount3", "-u", "-q", FTarget}) && !RunProgram({"fusermount", "-u", "-q", FTarget}))
        ::umount2(FTarget.c_str(), MNT_DETACH);
}
