/*
 * Starts a program with both output streams sent to /dev/null and turns its exit status into a yes
 * or no.
 */
#include "Programs.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

bool RunProgram(std::vector<std::string> args)
{
    // These point into args, a copy of our own, which must not change until the program is
    // started.
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t quiet;
    ::posix_spawn_file_actions_init(&quiet);
    ::posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
    ::posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    const bool started = ::posix_spawnp(&child, argv[0], &quiet, nullptr, argv.data(), environ) == 0;
    ::posix_spawn_file_actions_destroy(&quiet);
    int status = 0;
    // A program that could not be started or was ended by a signal counts as failed.
    return started && ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
