#pragma once

#include <functional>
#include <optional>
#include <string>

// Runs body in a child process with a mount namespace of its own, so that its mounts go with it;
// what body returns comes back, or nothing when the child may not mount there (body returns
// NoMount when a mount of its own is refused).
[[nodiscard]] std::optional<std::string> InOwnMounts(const std::function<std::string()>& body);

inline const std::string NoMount = "no mount";
