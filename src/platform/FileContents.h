#pragma once

#include "Fd.h"
#include "FileId.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Reading what files hold, to tell true copies from files that only look alike. Every read
// gives up soon after stop() turns true.
using TStopTest = std::function<bool()>;

// A hash of everything an open file holds; nothing when it could not be read to its end.
[[nodiscard]] std::optional<std::uint64_t> HashContents(const TFd& file, const TStopTest& stop);

// Whether two open files hold the same bytes; nothing when either could not be read.
[[nodiscard]] std::optional<bool> SameContents(const TFd& a, const TFd& b, const TStopTest& stop);
