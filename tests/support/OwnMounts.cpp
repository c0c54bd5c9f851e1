/*
 * Gives a child its own mount namespace before running the body. Making all mounts private first
 * keeps the body's mounts from spreading back to the parent's namespace.
 */
#include "OwnMounts.h"

#include "Child.h"

#include <sched.h>
#include <sys/mount.h>

std::optional<std::string> InOwnMounts(const std::function<std::string()>& body)
{
    return InChild([&]() -> std::optional<std::string> {
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            return std::nullopt;
        std::string result = body();
        if (result == NoMount)
            return std::nullopt;
        return result;
    });
}
