#pragma once

#include <functional>
#include <optional>
#include <string>

// Runs body in a child process, for what only another process may do (drop to another user,
// mount for itself), and returns what body returned; nothing when body gave nothing or the
// child failed.
[[nodiscard]] std::optional<std::string> InChild(const std::function<std::optional<std::string>()>& body);
