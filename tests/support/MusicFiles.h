#pragma once

#include <cstdint>
#include <string>

// Music files as bytes: real frames from the fixtures, or a few made here, and the tags around
// them that tag editors rewrite.

// The bytes of a file in tests/fixtures, made from 0.2 s of a 440 Hz sine under faint pink noise:
//   ffmpeg -f lavfi -i sine=frequency=440:sample_rate=48000:duration=0.2
//          -f lavfi -i anoisesrc=color=pink:sample_rate=48000:duration=0.2:amplitude=0.05:seed=1
//          -filter_complex amix=inputs=2 -ac 1 -c:a pcm_s16le m.wav
//   lame -b 128 m.wav sine.mp3 (LAME 3.100: eleven MPEG-1 layer III frames of 384 bytes, the first
//          its Info frame)
//   the same at 44,100 Hz for 0.12 s with amplitude=0.02:seed=2, into f.wav;
//   flac -b 1152 --no-padding --no-seektable f.wav -o sine.flac (flac 1.4.2: its stream info, a
//          comment block of 40 bytes, five frames)
[[nodiscard]] std::string Fixture(const std::string& name);

[[nodiscard]] std::string SyncSafe(std::uint32_t n);
[[nodiscard]] std::string BigEndian(std::uint32_t n);
[[nodiscard]] std::string LittleEndian(std::uint32_t n);
// An ID3v2.3 tag of one title frame, padded to a fixed size as editors leave room to grow.
[[nodiscard]] std::string Id3v2(const std::string& title, std::uint32_t size = 200);
[[nodiscard]] std::string Id3v1(const std::string& title);
// An APEv2 tag of one title item, with a header and a footer as most editors write it.
[[nodiscard]] std::string Ape(const std::string& value);
[[nodiscard]] std::string Lyrics3(const std::string& lyrics);
// Three MPEG-1 layer III frames of 128 kbit/s at 44,100 Hz (417 bytes each), of made-up data.
[[nodiscard]] std::string MpegFrames(char fill = 'a');
// A FLAC metadata block: 0 stream info, 1 padding, 4 comments, 6 picture...
[[nodiscard]] std::string FlacBlock(int type, const std::string& data, bool last = false);
