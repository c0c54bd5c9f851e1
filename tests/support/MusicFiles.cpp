/*
 * Builds tags, frames and blocks as byte strings that tests can join into music files. The three
 * integer helpers write the sizes and flags in the byte order each format uses.
 */
#include "MusicFiles.h"

#include <cstdio>
#include <fstream>
#include <sstream>

std::string Fixture(const std::string& name)
{
    // The name is joined directly to the folder's path. A file that cannot be opened gives an
    // empty string.
    std::ifstream file(QUILLON_TEST_FIXTURES + name, std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

std::string SyncSafe(std::uint32_t n)
{
    // Seven bits go in each byte, so the top bit stays clear: 200 becomes 00 00 01 48 in hex. Only
    // the low 28 bits of n are kept.
    return {static_cast<char>(n >> 21 & 0x7F), static_cast<char>(n >> 14 & 0x7F), static_cast<char>(n >> 7 & 0x7F),
            static_cast<char>(n & 0x7F)};
}

std::string BigEndian(std::uint32_t n)
{
    return {static_cast<char>(n >> 24), static_cast<char>(n >> 16), static_cast<char>(n >> 8), static_cast<char>(n)};
}

std::string LittleEndian(std::uint32_t n)
{
    return {static_cast<char>(n), static_cast<char>(n >> 8), static_cast<char>(n >> 16), static_cast<char>(n >> 24)};
}

std::string Id3v2(const std::string& title, std::uint32_t size)
{
    // The frame's size counts the encoding byte as well as the title, hence the 1. With 11 bytes
    // before it, a title longer than size - 11 is cut by the resize.
    std::string frames = "TIT2" + BigEndian(static_cast<std::uint32_t>(title.size() + 1)) + std::string(2, '\0') +
                         std::string(1, '\0') + title;
    frames.resize(size, '\0');
    // The length is given because the string would otherwise end at its first null. The size
    // leaves out this ten-byte header.
    return "ID3" + std::string("\x03\x00\x00", 3) + SyncSafe(size) + frames;
}

std::string Id3v1(const std::string& title)
{
    std::string tag = "TAG" + title;
    tag.resize(128, '\0');
    return tag;
}

std::string Ape(const std::string& value)
{
    const std::string item = LittleEndian(static_cast<std::uint32_t>(value.size())) + LittleEndian(0) + "Title" +
                             std::string(1, '\0') + value;
    const auto headerOrFooter = [&](std::uint32_t flags) {
        // The size counts the items and the 32-byte footer but not the header: the value "abc"
        // makes an item of 17 bytes, so 49 is written.
        return "APETAGEX" + LittleEndian(2000) + LittleEndian(static_cast<std::uint32_t>(item.size() + 32)) +
               LittleEndian(1) + LittleEndian(flags) + std::string(8, '\0');
    };
    return headerOrFooter(0xA0000000) + item + headerOrFooter(0x80000000);
}

std::string Lyrics3(const std::string& lyrics)
{
    char field[16];
    std::snprintf(field, sizeof field, "LYR%05zu", lyrics.size());
    const std::string body = "LYRICSBEGIN" + (field + lyrics);
    char size[8];
    // The size covers the body alone, not itself or the end mark: five bytes of lyrics give 11 + 8
    // + 5, written 000024.
    std::snprintf(size, sizeof size, "%06zu", body.size());
    return body + size + "LYRICS200";
}

std::string MpegFrames(char fill)
{
    std::string frames;
    // 4 + 413 bytes make 417, and the fill goes up by one so that the frames differ.
    for (int i = 0; i < 3; ++i)
        frames += std::string("\xFF\xFB\x90\x00", 4) + std::string(413, static_cast<char>(fill + i));
    return frames;
}

std::string FlacBlock(int type, const std::string& data, bool last)
{
    // The length has three bytes, so the top one is dropped and data must stay under 16 MiB. A
    // last block of type 4 with 40 bytes starts 84 00 00 28.
    return std::string(1, static_cast<char>((last ? 0x80 : 0) | type)) +
           BigEndian(static_cast<std::uint32_t>(data.size())).substr(1) + data;
}
