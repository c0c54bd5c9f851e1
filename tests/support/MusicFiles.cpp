#include "MusicFiles.h"

#include <cstdio>

std::string SyncSafe(std::uint32_t n)
{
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
    std::string frames = "TIT2" + BigEndian(static_cast<std::uint32_t>(title.size() + 1)) + std::string(2, '\0') +
                         std::string(1, '\0') + title;
    frames.resize(size, '\0');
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
    return item + "APETAGEX" + LittleEndian(2000) + LittleEndian(static_cast<std::uint32_t>(item.size() + 32)) +
           LittleEndian(1) + LittleEndian(0) + std::string(8, '\0');
}

std::string Lyrics3(const std::string& lyrics)
{
    const std::string body = "LYRICSBEGIN" + std::string("LYR") + lyrics;
    char size[8];
    std::snprintf(size, sizeof size, "%06zu", body.size());
    return body + size + "LYRICS200";
}

std::string MpegFrames(char fill)
{
    std::string frames;
    for (int i = 0; i < 3; ++i)
        frames += std::string("\xFF\xFB\x90\x00", 4) + std::string(413, static_cast<char>(fill + i));
    return frames;
}

std::string FlacStream(const std::string& comment, char fill)
{
    std::string info(34, '\x11');
    std::string comments = LittleEndian(static_cast<std::uint32_t>(comment.size())) + comment;
    const std::uint32_t padding = 300 - static_cast<std::uint32_t>(comments.size());
    const auto block = [](int type, bool last, const std::string& data) {
        const auto n = static_cast<std::uint32_t>(data.size());
        return std::string(1, static_cast<char>((last ? 0x80 : 0) | type)) + BigEndian(n).substr(1) + data;
    };
    return "fLaC" + block(0, false, info) + block(4, false, comments) + block(1, true, std::string(padding, '\0')) +
           std::string("\xFF\xF8", 2) + std::string(600, fill);
}

