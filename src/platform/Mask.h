#pragma once

#include <string>
#include <string_view>

// File-name masks as a user types them to ask for an extension: "*" any run, "?" one
// character, letters compared without regard to case (who asks for mp3 means MP3 too), "*.*"
// every name, "*." names without an extension.

// The text without leading and trailing blanks and control characters.
[[nodiscard]] std::string_view TrimBlanks(std::string_view text);

// The mask with leading and trailing blanks and control characters removed; "*.*" when
// nothing is left.
[[nodiscard]] std::string TrimMask(std::string_view mask);

[[nodiscard]] bool MatchesMask(std::string_view name, std::string_view mask);
