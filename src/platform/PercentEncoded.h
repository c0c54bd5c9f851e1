#pragma once

#include <string>
#include <string_view>

// A file name as a URI or a Trash record gives it: every byte but letters, digits, "-._~" and "/"
// as %XX, so that any name, in any encoding, comes back byte for byte.
[[nodiscard]] std::string PercentEncoded(std::string_view name);
