#pragma once

#include <string>
#include <string_view>

// What may stand raw in a name as it is shown.
enum class TControls {
    Keep,   // a line break in a name shows as one: a message box's text is a name too
    Escape, // every control character as \xNN: one name to a line, one field to a tab
};

// A file name as the user sees it, in UTF-8: each byte that is not UTF-8 written \xFF, and every
// backslash doubled, so that \xFF always means a byte and two names never look alike. The grid,
// the saved list and the record of removed files all show names so.
[[nodiscard]] std::string ShownName(std::string_view bytes, TControls controls = TControls::Keep);

// Whether a name is UTF-8 text without control characters: written out as it is, it reads as
// itself, on one line.
[[nodiscard]] bool IsPlainText(std::string_view bytes);
