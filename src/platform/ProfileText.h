#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// The text of a settings file of "[Section]" and "key=value" lines, read as profile files are
// read and changed one line at a time. Section and key names are compared without regard to
// case, names and values are trimmed, and only the first section of a name and the first line
// of a key in it count. Comments, blank lines, lines of no known form, a byte-order mark and the
// line-end style are kept byte for byte through every change.
class TProfileText {
public:
    explicit TProfileText(std::string text = {});

    [[nodiscard]] const std::string& Text() const { return FText; }

    // The key's value, trimmed; nothing when the section or the key is missing.
    [[nodiscard]] std::optional<std::string_view> Value(std::string_view section, std::string_view key) const;

    // Rewrites the key's line as "key=value"; a new key goes at the end of its section, a new
    // section at the end of the text. Names and values must hold no line break.
    void SetValue(std::string_view section, std::string_view key, std::string_view value);

private:
    struct TLine {
        std::size_t Begin; // first byte of the line's contents
        std::size_t End;   // the byte after them, before the line end
    };
    struct TSection {
        std::size_t Header;                                // line of its "[...]"
        std::size_t LastEntry;                             // its last line that is not blank
        std::unordered_map<std::string, std::size_t> Keys; // lower-cased name -> first line
    };

    void Parse();
    void Replace(std::size_t begin, std::size_t end, std::string_view with);
    void ReplaceLine(std::size_t line, std::string_view with);

    std::string FText;
    std::string FLineEnd = "\n";
    std::vector<TLine> FLines;
    std::unordered_map<std::string, TSection> FSections; // lower-cased name -> its first occurrence
};
