#pragma once

#include <functional>
#include <optional>
#include <string>
#include <sys/types.h>

// Runs body in a child process, for what only another process may do (drop to another user,
// mount for itself), and returns what body returned; nothing when body gave nothing or the
// child failed.
[[nodiscard]] std::optional<std::string> InChild(const std::function<std::optional<std::string>()>& body);

// The unprivileged user a test run as root becomes, to be refused what permissions refuse to
// everyone but root.
inline constexpr uid_t Nobody = 65534;
// Turns this process (a child) into that user, group included; false when it may not.
[[nodiscard]] bool BecomeNobody();
// Whether that user can reach a folder: enter it and every folder above it. A test that runs
// something as that user keeps it (and what it runs) in such a folder, and skips when it cannot:
// a temporary folder inside one only its owner may enter.
[[nodiscard]] bool NobodyCanReach(const std::string& folder);
inline const char* const NobodyCannotReach =
    "another user cannot reach the temporary folders: set TMPDIR to a folder every user may enter";
