/*
 * Turns raw file name bytes into displayable UTF-8, or tells whether they already are plain text.
 * Both public functions walk the bytes one sequence at a time, relying on the same strict decoder,
 * whose 0 means no valid sequence starts there.
 */
#include "ShownName.h"

namespace {

// The length of the UTF-8 sequence starting at bytes[at]; 0 when none does.
std::size_t SequenceLength(std::string_view bytes, std::size_t at)
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    const unsigned char lead = byte(at);
    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xBF; // the second byte's range, narrower for some leads
    if (lead < 0x80)
        return 1;
    if (lead >= 0xC2 && lead <= 0xDF)
        length = 2;
    else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;  // no overlong forms
        high = lead == 0xED ? 0x9F : 0xBF; // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        // Nothing below U+10000 in four bytes, nothing above U+10FFFF.
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else
        return 0;
    // The size test comes first: a sequence cut off by the end must not be read past it.
    if (at + length > bytes.size() || byte(at + 1) < low || byte(at + 1) > high)
        return 0;
    for (std::size_t i = 2; i < length; ++i) {
        if (byte(at + i) < 0x80 || byte(at + i) > 0xBF)
            return 0;
    }
    return length;
}

bool IsControl(char c)
{
    // Where char is signed, bytes from 0x80 up would otherwise compare as below 0x20.
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7F;
}

} // namespace

std::string ShownName(std::string_view bytes, TControls controls)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string shown;
    shown.reserve(bytes.size());
    for (std::size_t at = 0; at < bytes.size();) {
        std::size_t length = SequenceLength(bytes, at);
        if (length == 1 && controls == TControls::Escape && IsControl(bytes[at]))
            length = 0;
        // Only one byte is consumed, so decoding resumes at the next: E2 82 41 gives \xE2\x82A.
        if (length == 0) {
            const auto byte = static_cast<unsigned char>(bytes[at]);
            shown.append("\\x").append(1, kHex[byte >> 4]).append(1, kHex[byte & 0xF]);
            ++at;
            continue;
        }
        if (bytes[at] == '\\')
            shown += '\\';
        shown.append(bytes.substr(at, length));
        at += length;
    }
    return shown;
}

// An empty name passes, and so does a backslash, although ShownName would double it.
bool IsPlainText(std::string_view bytes)
{
    for (std::size_t at = 0; at < bytes.size();) {
        const std::size_t length = SequenceLength(bytes, at);
        if (length == 0 || (length == 1 && IsControl(bytes[at])))
            return false;
        at += length;
    }
    return true;
}
