#include "Mask.h"

namespace {

// What a typed mask loses at its ends: every blank and control character, not only spaces, so
// that a tab or a line end pasted with the extension changes nothing. (A settings value loses
// spaces and tabs only: see ProfileText.)
bool IsBlankOrControl(char c)
{
    return static_cast<unsigned char>(c) <= 32;
}

char Fold(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Plain wildcard match, iterative with one backtrack point: linear for masks with one "*".
bool Wildcard(std::string_view name, std::string_view mask)
{
    size_t n = 0, m = 0;
    size_t starMask = std::string_view::npos, starName = 0;
    while (n < name.size()) {
        if (m < mask.size() && (mask[m] == '?' || (mask[m] != '*' && Fold(mask[m]) == Fold(name[n])))) {
            ++n;
            ++m;
        } else if (m < mask.size() && mask[m] == '*') {
            starMask = m++;
            starName = n;
        } else if (starMask != std::string_view::npos) {
            m = starMask + 1;
            n = ++starName;
        } else {
            return false;
        }
    }
    while (m < mask.size() && mask[m] == '*')
        ++m;
    return m == mask.size();
}

} // namespace

std::string_view TrimBlanks(std::string_view text)
{
    while (!text.empty() && IsBlankOrControl(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsBlankOrControl(text.back()))
        text.remove_suffix(1);
    return text;
}

std::string TrimMask(std::string_view mask)
{
    mask = TrimBlanks(mask);
    return mask.empty() ? std::string("*.*") : std::string(mask);
}

bool MatchesMask(std::string_view name, std::string_view mask)
{
    // A mask ending in "." asks for names that have no extension.
    if (!mask.empty() && mask.back() == '.') {
        return name.find('.') == std::string_view::npos && Wildcard(name, mask.substr(0, mask.size() - 1));
    }
    if (Wildcard(name, mask))
        return true;
    // ".*" at the end also admits a name without any extension ("*.*" matches "README").
    if (mask.size() >= 2 && mask.substr(mask.size() - 2) == ".*" && name.find('.') == std::string_view::npos)
        return Wildcard(name, mask.substr(0, mask.size() - 2));
    return false;
}
