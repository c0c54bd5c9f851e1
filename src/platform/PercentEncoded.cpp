/*
 * Encodes a name byte by byte in one pass, so a character of several bytes becomes several %XX
 * groups.
 */
#include "PercentEncoded.h"

std::string PercentEncoded(std::string_view name)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string encoded;
    encoded.reserve(name.size());
    for (const char c : name) {
        // Where char is signed, bytes from 0x80 up are negative, and the shift below would index
        // before kHex.
        const auto byte = static_cast<unsigned char>(c);
        if ((byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9') ||
            std::string_view("-._~/").find(c) != std::string_view::npos) {
            encoded += c;
        } else {
            encoded += '%';
            // High half first: 0xC3 gives C, then 3.
            encoded += kHex[byte >> 4];
            encoded += kHex[byte & 0xF];
        }
    }
    return encoded;
}
