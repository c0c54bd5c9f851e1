#include "UserFolders.h"

#include <cstdlib>
#include <pwd.h>
#include <unistd.h>

std::string UserFolder(const char* variable, std::string_view belowHome)
{
    // A relative name is ignored, as desktops ignore it: it would move with the current folder.
    if (const char* folder = std::getenv(variable); folder != nullptr && folder[0] == '/')
        return folder;
    std::string home;
    if (const char* env = std::getenv("HOME"); env != nullptr && env[0] == '/')
        home = env;
    else if (const passwd* user = ::getpwuid(::getuid()); user != nullptr && user->pw_dir != nullptr)
        home = user->pw_dir;
    return home.empty() ? home : home.append("/").append(belowHome);
}
