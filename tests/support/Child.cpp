/*
 * Runs a function in a forked child and carries its text back through a pipe, with the exit status
 * telling an answer from a failure. The parent reads to the end before it waits, since a child
 * with more text than the pipe holds would otherwise never finish.
 */
#include "Child.h"

#include <sys/wait.h>
#include <unistd.h>

namespace {

// Any exit status but 0 makes the parent return nothing.
constexpr int NoAnswer = 3;

} // namespace

std::optional<std::string> InChild(const std::function<std::optional<std::string>()>& body)
{
    int out[2];
    if (::pipe(out) != 0)
        return std::nullopt;
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(out[0]);
        const std::optional<std::string> result = body();
        if (!result)
            ::_exit(NoAnswer);
        const bool written = ::write(out[1], result->data(), result->size()) == static_cast<ssize_t>(result->size());
        ::_exit(written ? 0 : 1);
    }
    ::close(out[1]);
    std::string result;
    char buffer[256];
    for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;)
        result.append(buffer, static_cast<std::size_t>(n));
    ::close(out[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return std::nullopt;
    return result;
}

bool BecomeNobody()
{
    // The group goes first: once the user is changed, the process may no longer change its group.
    return ::setgid(Nobody) == 0 && ::setuid(Nobody) == 0;
}

bool NobodyCanReach(const std::string& folder)
{
    if (::geteuid() != 0)
        return true; // the test runs as this user, who made the folder
    // The change of user cannot be undone, so it is made in a child. No answer at all counts as
    // unreachable.
    return InChild([&]() -> std::optional<std::string> {
               if (!BecomeNobody())
                   return std::nullopt;
               return ::access(folder.c_str(), X_OK) == 0 ? "yes" : "no";
           }) == "yes";
}
