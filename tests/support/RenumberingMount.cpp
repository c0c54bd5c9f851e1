/*
 * Runs the renumbering file system as a child process and waits until it reports its mount or
 * ends. After construction either the child runs and FWhyNot is empty, or FWhyNot holds the reason
 * and there is no child to stop. The destructor relies on this: it stops a child only if there is
 * one, then removes the folder.
 */
#include "RenumberingMount.h"

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <sys/wait.h>
#include <unistd.h>

TRenumberingMount::TRenumberingMount(const std::string& folder, bool unreadable)
{
#ifndef QUILLON_RENUMBERING_FS
    FWhyNot = "the FUSE file system of the tests was not built (no libfuse3 development files)";
    (void)folder;
    (void)unreadable;
#else
    std::string pattern = (std::filesystem::temp_directory_path() / "quillon-fuse-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) {
        FWhyNot = "no temporary folder to mount on";
        return;
    }
    // Set before the steps that can still fail, so the destructor removes the folder after those
    // too.
    FRoot = pattern + "/";
    int out[2];
    if (::access("/dev/fuse", R_OK | W_OK) != 0 || ::pipe2(out, O_CLOEXEC) != 0) {
        FWhyNot = "/dev/fuse cannot be used here";
        return;
    }
    FServer = ::fork();
    if (FServer == 0) {
        ::dup2(out[1], STDOUT_FILENO);
        // The child's error messages are dropped; its end without a word is enough.
        const int quiet = ::open("/dev/null", O_WRONLY);
        ::dup2(quiet, STDERR_FILENO);
        ::execl(QUILLON_RENUMBERING_FS, QUILLON_RENUMBERING_FS, folder.c_str(), pattern.c_str(),
                unreadable ? "--unreadable" : nullptr, nullptr);
        ::_exit(127);
    }
    ::close(out[1]);
    // The server says "mounted" once the mount is in place, or ends without a word.
    std::string said;
    char buffer[64];
    // Reads until a newline, or until the pipe ends because the child closed it by exiting. That
    // end is seen only because the parent closed its own writing side first.
    for (ssize_t n; said.find('\n') == std::string::npos && (n = ::read(out[0], buffer, sizeof buffer)) > 0;)
        said.append(buffer, static_cast<std::size_t>(n));
    ::close(out[0]);
    if (said != "mounted\n") {
        FWhyNot = "a FUSE file system cannot be mounted here";
        if (FServer > 0)
            ::waitpid(FServer, nullptr, 0);
        // Already reaped, so the destructor must not signal a process id that may have been given
        // out again.
        FServer = -1;
    }
#endif
}

TRenumberingMount::~TRenumberingMount()
{
    // The wait comes before rmdir, which fails on a folder still mounted on.
    if (FServer > 0) {
        // It unmounts, and ends, when told to stop.
        ::kill(FServer, SIGTERM);
        ::waitpid(FServer, nullptr, 0);
    }
    if (!FRoot.empty())
        ::rmdir(FRoot.c_str());
}

bool ForgetUnheldNodes()
{
    const int fd = ::open("/proc/sys/vm/drop_caches", O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool written = ::write(fd, "2\n", 2) == 2;
    ::close(fd);
    return written;
}
