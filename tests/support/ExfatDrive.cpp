/*
 * Makes an image file, formats it, ties it to a loop device and mounts that through FUSE. A
 * failure at any step leaves Mounted() false, and the destructor undoes whatever was reached.
 */
#include "ExfatDrive.h"

#include "Programs.h"

#include <fcntl.h>
#include <linux/loop.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct TLoop {
    int Fd = -1;
    std::string Device;
};

// A free loop device holding the image, let go of by itself once nothing uses it; Fd -1 when none.
TLoop LoopOf(const std::string& image)
{
    const int control = ::open("/dev/loop-control", O_RDWR | O_CLOEXEC);
    // This only names a free device without reserving it; if another process takes it first,
    // LOOP_SET_FD fails and no loop is returned.
    const int number = control >= 0 ? ::ioctl(control, LOOP_CTL_GET_FREE) : -1;
    if (control >= 0)
        ::close(control);
    if (number < 0)
        return {};
    TLoop loop{-1, "/dev/loop" + std::to_string(number)};
    loop.Fd = ::open(loop.Device.c_str(), O_RDWR | O_CLOEXEC);
    const int file = ::open(image.c_str(), O_RDWR | O_CLOEXEC);
    loop_info64 info{};
    info.lo_flags = LO_FLAGS_AUTOCLEAR;
    const bool set = loop.Fd >= 0 && file >= 0 && ::ioctl(loop.Fd, LOOP_SET_FD, file) == 0;
    // The loop device keeps its own reference to the image, so this descriptor is not needed any
    // longer.
    if (file >= 0)
        ::close(file);
    if (set && ::ioctl(loop.Fd, LOOP_SET_STATUS64, &info) == 0)
        return loop;
    // Automatic release was not set, so closing alone would leave the image attached.
    if (set)
        ::ioctl(loop.Fd, LOOP_CLR_FD, 0);
    if (loop.Fd >= 0)
        ::close(loop.Fd);
    return {};
}

} // namespace

TExfatDrive::TExfatDrive(const std::string& image, const std::string& at) : FAt(at)
{
    const int file = ::open(image.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    // 8 << 20 is 8,388,608 bytes, 8 MiB.
    const bool made = file >= 0 && ::ftruncate(file, 8 << 20) == 0;
    if (file >= 0)
        ::close(file);
    if (!made || !RunProgram({"mkfs.exfat", image}))
        return;
    const TLoop loop = LoopOf(image);
    // Kept even if the mount fails, for the destructor to close; while open, it also stops the
    // device from releasing the image before the mount uses it.
    FLoop = loop.Fd;
    struct stat before {
    }, after{};
    if (FLoop < 0 || ::stat(at.c_str(), &before) != 0)
        return;
    // A changed device number shows that another file system now lies at the folder, which the
    // exit status alone does not prove.
    FMounted = RunProgram({"mount.exfat-fuse", loop.Device, at}) && ::stat(at.c_str(), &after) == 0 &&
               after.st_dev != before.st_dev;
}

TExfatDrive::~TExfatDrive()
{
    if (FMounted)
        ::umount2(FAt.c_str(), MNT_DETACH);
    if (FLoop >= 0)
        ::close(FLoop); // the loop device lets go of the image once unmounted
}
