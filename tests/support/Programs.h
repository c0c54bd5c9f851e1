#pragma once

#include <string>
#include <vector>

// Runs a program found on the PATH with its arguments, its output dropped, and waits for it;
// true when it ended well.
[[nodiscard]] bool RunProgram(std::vector<std::string> args);
