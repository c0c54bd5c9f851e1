#pragma once

#include <cstdint>
#include <string>

// Music files as bytes, made here: a few MPEG frames or a FLAC stream, and the tags around them
// that tag editors rewrite in place.

[[nodiscard]] std::string SyncSafe(std::uint32_t n);
[[nodiscard]] std::string BigEndian(std::uint32_t n);
[[nodiscard]] std::string LittleEndian(std::uint32_t n);
// An ID3v2.3 tag of one title frame, padded to a fixed size as editors leave room to grow.
[[nodiscard]] std::string Id3v2(const std::string& title, std::uint32_t size = 200);
[[nodiscard]] std::string Id3v1(const std::string& title);
[[nodiscard]] std::string Ape(const std::string& value);
[[nodiscard]] std::string Lyrics3(const std::string& lyrics);
// Three MPEG-1 layer III frames of 128 kbit/s at 44,100 Hz (417 bytes each).
[[nodiscard]] std::string MpegFrames(char fill = 'a');
[[nodiscard]] std::string FlacStream(const std::string& comment, char fill = 'f');
