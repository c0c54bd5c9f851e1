#pragma once

#include <string>
#include <string_view>

// One of the user's own folders as desktops agree to find it: the environment variable when it
// holds a full name, else the folder below the home folder (".local/share" for
// XDG_DATA_HOME, say); empty when the user has no home folder.
[[nodiscard]] std::string UserFolder(const char* variable, std::string_view belowHome);
