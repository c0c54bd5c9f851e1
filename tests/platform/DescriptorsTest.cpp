#include "Child.h"
#include "DirScan.h"
#include "SizesOnly.h"
#include "TempTree.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// Whether a thread of this process sleeps in a pause of its own (not on a lock, nor in a read),
// as told by the system call it is in, read through an open file of the system's.
bool Pausing(int syscallFile)
{
    char text[32] = {};
    if (::pread(syscallFile, text, sizeof text - 1, 0) <= 0)
        return false;
    const long call = std::strtol(text, nullptr, 10);
    return call == SYS_clock_nanosleep || call == SYS_nanosleep;
}

TEST(DescriptorsTest, AFolderRefusedForWantOfDescriptorsIsOpenedOnceOneIsGivenBack)
{
    TTempTree tree;
    tree.Files(40, FourToAFolder, [](int n) { return std::string(static_cast<std::size_t>(1 + n % 3), 'x'); });
    const std::string held = tree.Path("F05/");
    const auto outcome = InChild([&]() -> std::optional<std::string> {
        const struct rlimit few = {32, 32};
        if (::setrlimit(RLIMIT_NOFILE, &few) != 0)
            return std::nullopt;
        std::vector<int> taken;
        std::thread giveBack;
        std::atomic<bool> running = false, everyTaken = false, pausedFirst = false;
        TVrDirScan scan;
        scan.Path = tree.Root();
        scan.Mask = "*.mp3";
        scan.Recursive = true;
        scan.Probing = TVrDirScan::TProbing::WhereSizesRepeat;
        TSizesOnly sizes;
        scan.Earlier = &sizes;
        std::atomic<std::size_t> found = 0;
        scan.OnLocate = [&](const std::string&, const TSearchRec&, bool&) { ++found; };
        // Just before the walk opens the folder, once the folders before it are reported and let
        // go, every descriptor free is taken, as another part of the program could: nothing the
        // search holds could be given back. They are given back once the walk pauses for one.
        scan.BeforeEnterFolder = [&](const std::string& path) {
            if (path != held)
                return;
            while (found < 20)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            const std::string walk = "/proc/self/task/" + std::to_string(::gettid()) + "/syscall";
            const int walkCall = ::open(walk.c_str(), O_RDONLY | O_CLOEXEC);
            // Running before anything is taken: a thread that starts with no descriptor free
            // cannot be looked at by the sanitizers.
            giveBack = std::thread([&, walkCall] {
                running = true;
                while (!everyTaken)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                for (int tries = 0; tries < 1000 && !pausedFirst; ++tries) {
                    pausedFirst = walkCall >= 0 && Pausing(walkCall);
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                }
                for (const int fd : taken)
                    ::close(fd);
                ::close(walkCall);
            });
            while (!running)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            for (int fd; (fd = ::open("/", O_PATH | O_CLOEXEC)) >= 0;)
                taken.push_back(fd);
            everyTaken = true;
        };
        std::string failed;
        scan.OnFolderFailed = [&](const TFolderFailure& failure) { failed += " " + failure.Path; };
        const bool finished = scan.Execute();
        if (giveBack.joinable())
            giveBack.join();
        return std::to_string(found.load()) + " found" + (finished ? "" : ", stopped") +
               (failed.empty() ? "" : ", failed:" + failed) +
               (pausedFirst ? ", the walk paused till descriptors were given back" : ", given back without a pause");
    });
    EXPECT_EQ(outcome, "40 found, the walk paused till descriptors were given back");
}

} // namespace
