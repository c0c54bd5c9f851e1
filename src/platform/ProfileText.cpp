#include "ProfileText.h"

#include <algorithm>

namespace {

constexpr std::string_view ByteOrderMark = "\xEF\xBB\xBF";

// What a name or value of a settings file loses at its ends: spaces and tabs, as profile files
// are read; a value keeps every other byte it holds. (A typed mask loses control characters
// too: see Mask.)
std::string_view Trim(std::string_view text)
{
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    return text;
}

std::string Lower(std::string_view text)
{
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; });
    return lower;
}

// The name of a "[name]" line, or nothing for another line.
std::optional<std::string_view> SectionName(std::string_view line)
{
    line = Trim(line);
    if (!line.starts_with('['))
        return std::nullopt;
    line.remove_prefix(1);
    return Trim(line.substr(0, line.find(']')));
}

// The key and value of a "key=value" line, or nothing for a comment or a line of no known form.
std::optional<std::pair<std::string_view, std::string_view>> Entry(std::string_view line)
{
    line = Trim(line);
    const std::size_t equals = line.find('=');
    if (line.starts_with(';') || line.starts_with('#') || equals == std::string_view::npos)
        return std::nullopt;
    const std::string_view key = Trim(line.substr(0, equals));
    if (key.empty())
        return std::nullopt;
    return std::pair{key, Trim(line.substr(equals + 1))};
}

} // namespace

TProfileText::TProfileText(std::string text) : FText(std::move(text))
{
    Parse();
}

void TProfileText::Parse()
{
    FLines.clear();
    FSections.clear();
    const std::size_t firstEnd = FText.find('\n');
    FLineEnd = firstEnd != std::string::npos && firstEnd > 0 && FText[firstEnd - 1] == '\r' ? "\r\n" : "\n";

    TSection* current = nullptr; // only the first section of a name is read
    std::size_t begin = FText.starts_with(ByteOrderMark) ? ByteOrderMark.size() : 0;
    while (begin < FText.size()) {
        std::size_t next = FText.find('\n', begin);
        std::size_t end = next == std::string::npos ? FText.size() : next;
        next = next == std::string::npos ? FText.size() : next + 1;
        if (end > begin && FText[end - 1] == '\r')
            --end;
        const std::size_t index = FLines.size();
        FLines.push_back({begin, end});
        const std::string_view line(FText.data() + begin, end - begin);
        if (const auto name = SectionName(line)) {
            const auto [it, first] = FSections.try_emplace(Lower(*name), TSection{index, index, {}});
            current = first ? &it->second : nullptr;
        } else if (current && !Trim(line).empty()) {
            current->LastEntry = index;
            if (const auto entry = Entry(line))
                current->Keys.try_emplace(Lower(entry->first), index);
        }
        begin = next;
    }
}

std::optional<std::string_view> TProfileText::Value(std::string_view section, std::string_view key) const
{
    const auto found = FSections.find(Lower(section));
    if (found == FSections.end())
        return std::nullopt;
    const auto line = found->second.Keys.find(Lower(key));
    if (line == found->second.Keys.end())
        return std::nullopt;
    const TLine& at = FLines[line->second];
    return Entry(std::string_view(FText.data() + at.Begin, at.End - at.Begin))->second;
}

void TProfileText::SetValue(std::string_view section, std::string_view key, std::string_view value)
{
    const auto found = FSections.find(Lower(section));
    if (found == FSections.end()) {
        std::string added = FText.empty() || FText.ends_with('\n') ? "" : FLineEnd;
        added.append("[").append(section).append("]").append(FLineEnd);
        added.append(key).append("=").append(value).append(FLineEnd);
        Replace(FText.size(), FText.size(), added);
        return;
    }
    const auto line = found->second.Keys.find(Lower(key));
    if (line != found->second.Keys.end()) {
        // The key keeps the spelling the file gives it.
        const TLine& at = FLines[line->second];
        const std::string_view old(FText.data() + at.Begin, at.End - at.Begin);
        std::string rewritten(Entry(old)->first);
        rewritten.append("=").append(value);
        ReplaceLine(line->second, rewritten);
        return;
    }
    // After the section's last line: its blank lines stay between it and the next section.
    const TLine& last = FLines[found->second.LastEntry];
    std::string added = FLineEnd;
    added.append(key).append("=").append(value);
    Replace(last.End, last.End, added);
}

void TProfileText::Replace(std::size_t begin, std::size_t end, std::string_view with)
{
    FText.replace(begin, end - begin, with);
    Parse();
}

void TProfileText::ReplaceLine(std::size_t line, std::string_view with)
{
    // The lines stay where they are in the order: only the ones after it move, so nothing needs
    // parsing again, however large the file.
    TLine& at = FLines[line];
    const std::size_t oldLength = at.End - at.Begin;
    FText.replace(at.Begin, oldLength, with);
    at.End = at.Begin + with.size();
    for (std::size_t i = line + 1; i < FLines.size(); ++i) {
        FLines[i].Begin = FLines[i].Begin + with.size() - oldLength;
        FLines[i].End = FLines[i].End + with.size() - oldLength;
    }
}
