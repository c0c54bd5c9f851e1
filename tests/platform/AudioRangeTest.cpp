#include "AudioRange.h"
#include "FileContents.h"
#include "MusicFiles.h"
#include "TempTree.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace {

// The audio bytes of a file, as its tags leave them; nothing when they do not check out.
std::optional<std::string> Audio(const std::string& file, TAudioKind kind)
{
    const auto range = AudioRangeOf(
        kind, static_cast<std::int64_t>(file.size()), [&](std::int64_t offset, std::size_t n, unsigned char* into) {
            if (offset < 0 || offset + static_cast<std::int64_t>(n) > std::int64_t(file.size()))
                return false;
            std::memcpy(into, file.data() + offset, n);
            return true;
        });
    if (!range)
        return std::nullopt;
    std::string audio;
    for (const TByteRange& piece : range->Pieces())
        audio += file.substr(static_cast<std::size_t>(piece.Begin), static_cast<std::size_t>(piece.End - piece.Begin));
    return audio;
}

// What verifying makes of two files that differ, written into a folder and read back as the
// verifier reads them: 'a' when their audio is the same, '~' when it is not or is not made out.
char Verdict(const TTempTree& tree, const std::string& a, const std::string& b, TAudioKind kind)
{
    // Unlinked once open: truncating a file to write the next one makes the file system write the
    // old one out first, which is slow.
    const auto open = [&](const std::string& name, const std::string& bytes) {
        const std::string fileName = tree.File(name, bytes);
        TFd fd(::open(fileName.c_str(), O_RDONLY | O_CLOEXEC));
        ::unlink(fileName.c_str());
        return fd;
    };
    const TFd fa = open("a", a);
    const TFd fb = open("b", b);
    const auto inA = AudioRangeOf(fa, kind, static_cast<std::int64_t>(a.size()));
    const auto inB = AudioRangeOf(fb, kind, static_cast<std::int64_t>(b.size()));
    if (!inA || !inB)
        return '~';
    const auto hashA = HashContents(fa, inA, {});
    const auto hashB = HashContents(fb, inB, {});
    const std::optional<bool> same = SameRanges(fa, *inA, fb, *inB, {});
    if (!hashA || !hashB || !same) {
        ADD_FAILURE() << "the files could not be read";
        return '?';
    }
    EXPECT_EQ(hashA->Audio == hashB->Audio, same == true) << "the hash picks what the bytes confirm";
    return same == true ? 'a' : '~';
}

std::string Overwritten(std::string bytes, std::size_t at, const std::string& with)
{
    bytes.replace(at, with.size(), with);
    return bytes;
}

// The fixtures' audio: eleven MP3 frames of 384 bytes, and a FLAC's stream info and frames.
constexpr std::size_t Mp3Frame = 384;
const std::string kMp3 = Fixture("sine.mp3");
// Other music of the same frames: the last quarter of the fixture's replaced by earlier frames.
const std::string kOtherMp3 = kMp3.substr(0, 8 * Mp3Frame) + kMp3.substr(Mp3Frame, 3 * Mp3Frame);
const std::string kFlacFile = Fixture("sine.flac");
const std::string kStreamInfo = kFlacFile.substr(8, 34);
const std::string kFlacFrames = kFlacFile.substr(4 + 38 + 44); // after the stream info and the comments

// A stream info with one field set: its bits from firstBit on, as the format numbers them.
std::string WithStreamInfoField(std::string info, int firstBit, int width, std::uint64_t value)
{
    for (int i = 0; i < width; ++i) {
        const int bit = firstBit + i;
        const auto mask = static_cast<unsigned char>(0x80 >> (bit % 8));
        auto& byte = reinterpret_cast<unsigned char&>(info[static_cast<std::size_t>(bit / 8)]);
        byte = (value >> (width - 1 - i) & 1) ? byte | mask : byte & ~mask;
    }
    return info;
}

std::string Comments(const std::string& comment)
{
    const std::string vendor = "reference libFLAC 1.4.2 20221022";
    return LittleEndian(static_cast<std::uint32_t>(vendor.size())) + vendor + LittleEndian(1) +
           LittleEndian(static_cast<std::uint32_t>(comment.size())) + comment;
}

std::string Picture(const std::string& data)
{
    const std::string mime = "image/png";
    return BigEndian(3) + BigEndian(static_cast<std::uint32_t>(mime.size())) + mime + BigEndian(0) + BigEndian(1) +
           BigEndian(1) + BigEndian(24) + BigEndian(0) + BigEndian(static_cast<std::uint32_t>(data.size())) + data;
}

// A cue sheet, not of a CD, of tracks each given by its number and its count of indexes.
std::string CueSheet(const std::vector<std::pair<int, int>>& tracks)
{
    std::string sheet(396, '\0');
    sheet[395] = static_cast<char>(tracks.size());
    for (const auto& [number, indexes] : tracks) {
        std::string track(36, '\0');
        track[8] = static_cast<char>(number);
        track[35] = static_cast<char>(indexes);
        sheet += track;
        for (int i = 0; i < indexes; ++i) {
            std::string index(12, '\0');
            index[8] = static_cast<char>(1 + i);
            sheet += index;
        }
    }
    return sheet;
}

// One track and the lead-out.
const std::string kCueSheet = CueSheet({{1, 1}, {255, 0}});

// A FLAC file of the fixture's frames; blocks follow the stream info, the last marked so.
std::string Flac(const std::string& blocks, const std::string& info = kStreamInfo,
                 const std::string& frames = kFlacFrames)
{
    return "fLaC" + FlacBlock(0, info) + blocks + frames;
}

// A 32-byte APE footer that claims the size bytes before it as its items.
std::string ApeFooter(std::size_t size)
{
    return "APETAGEX" + LittleEndian(2000) + LittleEndian(static_cast<std::uint32_t>(size + 32)) + LittleEndian(1) +
           LittleEndian(0) + std::string(8, '\0');
}

std::string LyricsOver(const std::string& audio, std::size_t at)
{
    char size[8];
    std::snprintf(size, sizeof size, "%06zu", audio.size() - at);
    return Overwritten(audio, at, "LYRICSBEGIN") + size + "LYRICS200";
}

// An ID3v2.4 tag whose SEEK frame says another tag follows, somewhere in the audio.
std::string Id3v2WithSeek(const std::string& title)
{
    const std::string frames = "SEEK" + SyncSafe(4) + std::string(2, '\0') + BigEndian(1000) + "TIT2" +
                               SyncSafe(static_cast<std::uint32_t>(title.size() + 1)) + std::string(3, '\0') + title;
    return "ID3" + std::string("\x04\x00\x00", 3) + SyncSafe(static_cast<std::uint32_t>(frames.size())) + frames;
}

// An MP3 of nothing but two frame headers over random bytes, the second frame cut short.
std::string TwoHeadersOverRandomBytes()
{
    std::mt19937 random(3);
    std::string bytes(600, '\0');
    for (char& c : bytes)
        c = static_cast<char>(random());
    return Overwritten(Overwritten(bytes, 0, "\xFF\xFB\x90\x00"), 417, "\xFF\xFB\x90\x00");
}

// The bytes with their last n replaced by other music: the end of an earlier frame.
std::string OtherEnding(const std::string& bytes, std::size_t n)
{
    return Overwritten(bytes, bytes.size() - n, kMp3.substr(6 * Mp3Frame - n, n));
}

const std::string kTagInTheLastFrame = Overwritten(kMp3, kMp3.size() - 128, "TAG");
const std::string kTagPlusInTheLastFrames = Overwritten(kTagInTheLastFrame, kMp3.size() - 355, "TAG+");

// An extended ID3v1 tag as taggers write it: text fields padded with zeros, the speed, the times.
std::string Id3v1Extended(const std::string& title)
{
    const auto field = [](std::string text, std::size_t n) {
        text.resize(n, '\0');
        return text;
    };
    return "TAG+" + field(title, 60) + field("Artist", 60) + field("Album", 60) + std::string(1, '\0') +
           field("Ambient", 30) + "000:00" + "000:12";
}

// The fixture's frames from the first'th on, count of them.
std::string Mp3Frames(std::size_t first, std::size_t count)
{
    return kMp3.substr(first * Mp3Frame, count * Mp3Frame);
}

// The fixture's frames in a free-format stream: each header without its bitrate, each frame as
// long as before.
std::string FreeFormat(std::string frames)
{
    for (std::size_t at = 0; at < frames.size(); at += Mp3Frame)
        frames[at + 2] = static_cast<char>(frames[at + 2] & 0x0F);
    return frames;
}

// Two MPEG-1 layer III frames of the fixture's stream at 32 kbit/s (96 bytes each) that decode to
// sound made of their fill: each granule takes half the frame's data, all of it coded by table B.
std::string ShortMp3Frames(char fill)
{
    std::string sideInfo(17, '\0');
    std::size_t bit = 18; // after the main data's start, private bits and scale factor sharing
    const auto put = [&](unsigned value, int width) {
        for (int i = width - 1; i >= 0; --i, ++bit) {
            if (value >> i & 1)
                sideInfo[bit / 8] = static_cast<char>(sideInfo[bit / 8] | 0x80 >> bit % 8);
        }
    };
    for (int granule = 0; granule < 2; ++granule) {
        put(300, 12); // the granule's bits
        put(0, 9);    // no big values: every line in quadruples
        put(180, 8);  // global gain
        put(0, 4 + 1 + 15 + 4 + 3 + 1 + 1);
        put(1, 1); // table B
    }
    std::string frames;
    for (int i = 0; i < 2; ++i)
        frames += std::string("\xFF\xFB\x14\xC4", 4) + sideInfo + std::string(75, static_cast<char>(fill + i));
    return frames;
}

// The fixture's count FLAC frames from the first'th on: its frames hold no other sync than their own.
std::string FlacFrames(std::size_t first, std::size_t count)
{
    std::vector<std::size_t> starts{0};
    for (std::size_t at = kFlacFrames.find("\xFF\xF8", 1); at != std::string::npos;
         at = kFlacFrames.find("\xFF\xF8", at + 1))
        starts.push_back(at);
    starts.push_back(kFlacFrames.size());
    return kFlacFrames.substr(starts[first], starts[first + count] - starts[first]);
}

// The checks a FLAC frame carries: CRC-8 of its header, CRC-16 of the whole.
unsigned char Crc8(const std::string& bytes)
{
    unsigned crc = 0;
    for (const char byte : bytes) {
        crc ^= static_cast<unsigned char>(byte);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x80) ? (crc << 1 ^ 0x07) & 0xFF : crc << 1 & 0xFF;
    }
    return static_cast<unsigned char>(crc);
}

std::uint16_t Crc16(const std::string& bytes)
{
    unsigned crc = 0;
    for (const char byte : bytes) {
        crc ^= static_cast<unsigned>(static_cast<unsigned char>(byte)) << 8;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x8000) ? (crc << 1 ^ 0x8005) & 0xFFFF : crc << 1 & 0xFFFF;
    }
    return static_cast<std::uint16_t>(crc);
}

// A 14-byte FLAC frame of the fixture's stream: 192 samples of one value, its block size and
// rate written out in its header.
std::string ConstantFlacFrame(std::uint16_t value)
{
    std::string header("\xFF\xF8\x7D\x08\x00", 5);
    header += BigEndian(192 - 1).substr(2) + BigEndian(44100).substr(2);
    std::string frame = header + static_cast<char>(Crc8(header)) + '\0' + BigEndian(value).substr(2);
    return frame + BigEndian(Crc16(frame)).substr(2);
}

// An extended ID3v1 tag of eight of those frames, their values step apart.
std::string FlacFramesAsExtendedId3v1(std::uint16_t step)
{
    std::string tag = "TAG+";
    for (int i = 0; i < 8; ++i)
        tag += ConstantFlacFrame(static_cast<std::uint16_t>(step * i));
    tag.resize(227, '\0');
    return tag;
}

// Twelve ID3v1 tags one after the other, with three of the fixture's frames from first on running
// across them: each frame starts just after a "TAG".
std::string StackedId3v1(std::size_t first)
{
    std::string tags = "TAG" + Mp3Frames(first, 3);
    tags.resize(12 * 128, 'x');
    for (std::size_t at = 0; at < tags.size(); at += 128)
        tags.replace(at, 3, "TAG");
    return tags;
}

struct VerdictCase {
    const char* Title;
    TAudioKind Kind;
    std::string A;
    std::string B;
    char Expected; // 'a' the same audio, '~' not, or not made out
};

const std::string kPadding = FlacBlock(1, std::string(200, '\0'), true);

// A FLAC file of the fixture's frames, titled and with a cue sheet.
std::string FlacWithCueSheet(const std::string& title, const std::string& sheet)
{
    return Flac(FlacBlock(4, Comments("TITLE=" + title)) + FlacBlock(5, sheet) + kPadding);
}
// Padding whose length claims the first frame after it too (the fixture's frames hold no other
// sync than their own).
const std::string kPaddingOverAFrame =
    "\x81" + BigEndian(static_cast<std::uint32_t>(200 + kFlacFrames.find("\xFF\xF8", 1))).substr(1) +
    std::string(200, '\0');
const TAudioKind Mp3 = TAudioKind::Mp3;
const TAudioKind FlacKind = TAudioKind::Flac;

const VerdictCase kVerdicts[] = {
    // Re-tagged: the same music.
    {"Id3v2Changed", Mp3, Id3v2("Song") + kMp3, Id3v2("Another Song") + kMp3, 'a'},
    {"Id3v2AddedOrRemoved", Mp3, kMp3, Id3v2("Song") + kMp3, 'a'},
    {"Id3v1Added", Mp3, kMp3, kMp3 + Id3v1("Song"), 'a'},
    {"Id3v1ExtendedAdded", Mp3, kMp3, kMp3 + Id3v1Extended("Song") + Id3v1("Song"), 'a'},
    {"ApeAdded", Mp3, kMp3 + Id3v1("Song"), kMp3 + Ape("Song") + Id3v1("Song"), 'a'},
    {"Lyrics3Added", Mp3, kMp3 + Id3v1("Song"), kMp3 + Lyrics3("la la") + Id3v1("Song"), 'a'},
    {"EveryTagAtOnce", Mp3, kMp3, Id3v2("Song") + Id3v2("Two", 100) + kMp3 + Lyrics3("la") + Ape("Song") + Id3v1("a"),
     'a'},
    {"FlacCommentChanged", FlacKind, Flac(FlacBlock(4, Comments("TITLE=Song")) + kPadding),
     Flac(FlacBlock(4, Comments("TITLE=Another Song")) + FlacBlock(1, std::string(192, '\0'), true)), 'a'},
    {"FlacPictureAdded", FlacKind, Flac(FlacBlock(4, Comments("TITLE=Song"), true)),
     Flac(FlacBlock(4, Comments("TITLE=Song")) + FlacBlock(6, Picture(std::string(300, 'p')), true)), 'a'},
    {"FlacPaddingChanged", FlacKind, Flac(FlacBlock(4, Comments("TITLE=Song")) + kPadding),
     Flac(FlacBlock(4, Comments("TITLE=Song")) + FlacBlock(1, std::string(4000, '\0'), true)), 'a'},
    {"FlacEveryTagBlock", FlacKind, Flac(FlacBlock(4, Comments(""), true)),
     Flac(FlacBlock(3, std::string(18, 's')) + FlacBlock(2, "abcdxyz") + FlacBlock(4, Comments("A=b")) +
          FlacBlock(5, kCueSheet) + FlacBlock(6, Picture("pic")) + kPadding),
     'a'},
    {"FlacUnderId3v2Id3v1AndApe", FlacKind, Flac(kPadding),
     Id3v2("Song") + Flac(kPadding) + Ape("Song") + Id3v1("Song"), 'a'},
    // Other music, whatever looks like a tag.
    {"OneMp3AudioByteChanged", Mp3, Id3v2("Song") + kMp3, Id3v2("Tune") + Overwritten(kMp3, 2000, "X"), '~'},
    {"ApeFooterOverTheLastQuarter", Mp3, kMp3 + ApeFooter(3 * Mp3Frame), kOtherMp3 + ApeFooter(3 * Mp3Frame), '~'},
    {"LyricsOverAudio", Mp3, LyricsOver(kMp3, 8 * Mp3Frame), LyricsOver(kOtherMp3, 8 * Mp3Frame), '~'},
    {"Id3v1InsideTheLastFrame", Mp3, kTagInTheLastFrame, OtherEnding(kTagInTheLastFrame, 120), '~'},
    {"Id3v1ExtendedInsideTheLastFrames", Mp3, kTagPlusInTheLastFrames, OtherEnding(kTagPlusInTheLastFrames, 120), '~'},
    {"TwoHeadersOverRandomBytes", Mp3, Id3v2("Song") + TwoHeadersOverRandomBytes(),
     Id3v2("Tune") + TwoHeadersOverRandomBytes(), '~'},
    {"Id3v2SizeOverFrames", Mp3, Overwritten(Id3v2("Song"), 6, SyncSafe(200 + 3 * Mp3Frame)) + kMp3,
     Overwritten(Id3v2("Tune"), 6, SyncSafe(200 + 3 * Mp3Frame)) + kMp3.substr(3 * Mp3Frame, 3 * Mp3Frame) +
         kMp3.substr(3 * Mp3Frame),
     '~'},
    {"FlacPaddingOverAFrame", FlacKind, Flac(kPaddingOverAFrame),
     Flac(kPaddingOverAFrame, kStreamInfo, Overwritten(kFlacFrames, 500, "X")), '~'},
    {"FlacFrameByteChanged", FlacKind, Flac(kPadding), Flac(kPadding, kStreamInfo, Overwritten(kFlacFrames, 900, "X")),
     '~'},
    {"ApeFooterAfterFlacFrames", FlacKind, Flac(kPadding) + ApeFooter(1000),
     Flac(kPadding, kStreamInfo, Overwritten(kFlacFrames, kFlacFrames.size() - 500, "X")) + ApeFooter(1000), '~'},
    {"StreamInfoRateHalved", FlacKind, Flac(kPadding), Flac(kPadding, WithStreamInfoField(kStreamInfo, 80, 20, 22050)),
     '~'},
    {"StreamInfoBitsChanged", FlacKind, Flac(kPadding), Flac(kPadding, WithStreamInfoField(kStreamInfo, 103, 5, 23)),
     '~'},
    {"StreamInfoLongestBlockLowered", FlacKind, Flac(kPadding),
     Flac(kPadding, WithStreamInfoField(kStreamInfo, 16, 16, 1024)), '~'},
    {"FlacWithoutFrames", FlacKind, Flac(FlacBlock(1, std::string(42, '\0'), true), kStreamInfo, "\xFF\xF8"),
     Flac(FlacBlock(1, std::string(42, 'x'), true), kStreamInfo, "\xFF\xF8"), '~'},
    // The same music, but a boundary that cannot be proven: given up.
    {"SeekFrame", Mp3, Id3v2WithSeek("Song") + kMp3, Id3v2WithSeek("Tune") + kMp3, '~'},
    {"Lyrics3Version1", Mp3, kMp3 + "LYRICSBEGINla laLYRICSEND" + Id3v1("Song"),
     kMp3 + "LYRICSBEGINdo reLYRICSEND" + Id3v1("Song"), '~'},
    {"LeadingJunk", Mp3, Id3v2("Song") + std::string(10, '\0') + kMp3, Id3v2("Tune") + std::string(10, '\0') + kMp3,
     '~'},
    {"Id3v1AfterAPartialFrame", Mp3, kMp3 + kMp3.substr(0, 100) + Id3v1("Song"),
     kMp3 + kMp3.substr(0, 100) + Id3v1("Tune"), '~'},
    {"LastFrameCutShort", Mp3, Id3v2("Song") + kMp3.substr(0, kMp3.size() - 100),
     Id3v2("Tune") + kMp3.substr(0, kMp3.size() - 100), '~'},
    {"FreeFormatFramesOfNoLength", Mp3, Id3v2("Song") + std::string("\xFF\xFF\x02\x00\xFF\xFF\x00\x00", 8) + kMp3,
     Id3v2("Tune") + std::string("\xFF\xFF\x02\x00\xFF\xFF\x00\x00", 8) + kMp3, '~'},
    {"FlacCommentsWithoutEnd", FlacKind,
     Flac(FlacBlock(4, LittleEndian(0) + LittleEndian(0xFFFFFFFF) + LittleEndian(0xFFFFFFFC), true)), Flac(kPadding),
     '~'},
    {"Id3v2AppendedAtTheEnd", Mp3, kMp3 + Id3v2("Song"), kMp3 + Id3v2("Tune"), '~'},
    // The same frames, and frames a decoder plays inside the tags at the end: other music.
    {"Mp3FramesInAnApeItem", Mp3, kMp3 + Ape(Mp3Frames(1, 2)), kMp3 + Ape(Mp3Frames(3, 2)), '~'},
    {"Mp3FramesInALyrics3Field", Mp3, kMp3 + Lyrics3(Mp3Frames(1, 2)) + Id3v1("Song"),
     kMp3 + Lyrics3(Mp3Frames(3, 2)) + Id3v1("Song"), '~'},
    {"TwoMp3FramesInAnExtendedId3v1", Mp3, kMp3 + "TAG+" + ShortMp3Frames('a') + std::string(31, '\0') + Id3v1("Song"),
     kMp3 + "TAG+" + ShortMp3Frames('k') + std::string(31, '\0') + Id3v1("Song"), '~'},
    {"Mp3FramesAcrossStackedId3v1", Mp3, kMp3 + StackedId3v1(1), kMp3 + StackedId3v1(5), '~'},
    {"FlacFramesInAnApeItem", FlacKind, Flac(kPadding) + Ape(FlacFrames(1, 2)), Flac(kPadding) + Ape(FlacFrames(2, 2)),
     '~'},
    {"FlacFrameInALyrics3Field", FlacKind, Flac(kPadding) + Lyrics3(FlacFrames(1, 1)) + Id3v1("Song"),
     Flac(kPadding) + Lyrics3(FlacFrames(3, 1)) + Id3v1("Song"), '~'},
    {"FlacFrameAsAnId3v1Title", FlacKind, Flac(kPadding) + Id3v1(ConstantFlacFrame(1000)),
     Flac(kPadding) + Id3v1(ConstantFlacFrame(9000)), '~'},
    {"EightFlacFramesInAnExtendedId3v1", FlacKind, Flac(kPadding) + FlacFramesAsExtendedId3v1(1000) + Id3v1("a"),
     Flac(kPadding) + FlacFramesAsExtendedId3v1(2000) + Id3v1("a"), '~'},
    // Frames of which decoders play nothing: fewer than two of audio in a row, or free format.
    {"LoneInfoFrame", Mp3, Id3v2("Song") + Mp3Frames(0, 1), Id3v2("Tune") + Mp3Frames(0, 1), '~'},
    {"InfoFrameAndOneFrame", Mp3, Id3v2("Song") + Mp3Frames(0, 2), Id3v2("Tune") + Mp3Frames(0, 2), '~'},
    {"SingleFrame", Mp3, Id3v2("Song") + Mp3Frames(1, 1), Id3v2("Tune") + Mp3Frames(1, 1), '~'},
    {"InfoFrameBetweenFrames", Mp3, Id3v2("Song") + Mp3Frames(1, 1) + Mp3Frames(0, 1) + Mp3Frames(2, 1),
     Id3v2("Tune") + Mp3Frames(1, 1) + Mp3Frames(0, 1) + Mp3Frames(2, 1), '~'},
    {"InfoFrameAndTwoFrames", Mp3, Id3v2("Song") + Mp3Frames(0, 3), Id3v2("Tune") + Mp3Frames(0, 3), 'a'},
    {"FreeFormat", Mp3, Id3v2("Song") + FreeFormat(kMp3), Id3v2("Tune") + FreeFormat(kMp3), '~'},
    // A cue sheet as decoders refuse it: nothing can be told of the file's audio.
    {"CueSheetWithoutTracks", FlacKind, FlacWithCueSheet("Song", CueSheet({})), FlacWithCueSheet("Tune", CueSheet({})),
     '~'},
    {"CueSheetOfTheLeadOutAlone", FlacKind, FlacWithCueSheet("Song", CueSheet({{255, 0}})),
     FlacWithCueSheet("Tune", CueSheet({{255, 0}})), '~'},
    {"CueSheetEndingInATrack", FlacKind, FlacWithCueSheet("Song", CueSheet({{1, 1}, {2, 1}})),
     FlacWithCueSheet("Tune", CueSheet({{1, 1}, {2, 1}})), '~'},
    {"CueSheetTrackWithoutIndex", FlacKind, FlacWithCueSheet("Song", CueSheet({{1, 0}, {255, 0}})),
     FlacWithCueSheet("Tune", CueSheet({{1, 0}, {255, 0}})), '~'},
    {"CueSheetOfTwoTracks", FlacKind, FlacWithCueSheet("Song", CueSheet({{1, 2}, {2, 1}, {255, 0}})),
     FlacWithCueSheet("Tune", CueSheet({{1, 2}, {2, 1}, {255, 0}})), 'a'},
};

// Each pair as two files in the folder QUILLON_AUDIO_CASES names, when it names one, for
// bench/audio-oracle to hold the table against what a decoder plays.
void WriteForTheOracle(const VerdictCase& c)
{
    const char* folder = std::getenv("QUILLON_AUDIO_CASES");
    if (!folder)
        return;
    const std::string name = std::string(folder) + "/" + c.Title;
    const char* extension = c.Kind == Mp3 ? ".mp3" : ".flac";
    std::ofstream(name + "-A" + extension, std::ios::binary) << c.A;
    std::ofstream(name + "-B" + extension, std::ios::binary) << c.B;
}

TEST(AudioRangeTest, SameAudioOnlyWhereTheBytesOutsideProvenTagsAreEqual)
{
    const TTempTree tree;
    for (const VerdictCase& c : kVerdicts) {
        EXPECT_NE(c.A, c.B) << c.Title;
        EXPECT_EQ(Verdict(tree, c.A, c.B, c.Kind), c.Expected) << c.Title;
        WriteForTheOracle(c);
    }
}

// The fixtures re-tagged by the tools users tag with (tests/fixtures/retagged/make): ID3v2.3 and
// 2.4 with and without a cover, ID3v1, APEv2, FLAC comments, pictures and padding.
const char* const kRetagged[] = {"sine.mp3",
                                 "retagged/mutagen.mp3",
                                 "retagged/mutagen-ape.mp3",
                                 "retagged/mid3v2.mp3",
                                 "retagged/id3v2.mp3",
                                 "retagged/eyed3.mp3",
                                 "sine.flac",
                                 "retagged/mutagen.flac",
                                 "retagged/metaflac.flac",
                                 "retagged/ffmpeg.flac"};

TEST(AudioRangeTest, CopiesReTaggedByTaggersHoldTheSameAudio)
{
    const TTempTree tree;
    for (const char* a : kRetagged) {
        for (const char* b : kRetagged) {
            const TAudioKind kind = AudioKindOf(a);
            if (std::string_view(a) >= b || AudioKindOf(b) != kind)
                continue;
            const std::string bytesA = Fixture(a);
            const std::string bytesB = Fixture(b);
            ASSERT_FALSE(bytesA.empty() || bytesB.empty()) << a << " " << b;
            EXPECT_NE(bytesA, bytesB) << a << " " << b;
            EXPECT_EQ(Verdict(tree, bytesA, bytesB, kind), 'a') << a << " " << b;
        }
    }
}

TEST(AudioRangeTest, TheAudioIsTheFramesAndTheStreamInfo)
{
    EXPECT_EQ(Audio(Id3v2("Song") + kMp3 + Ape("Song") + Id3v1("x"), Mp3), kMp3);
    EXPECT_EQ(Audio(Flac(kPadding) + Id3v1("x"), FlacKind), kStreamInfo + kFlacFrames);
    EXPECT_EQ(Audio(kMp3, TAudioKind::None), std::nullopt) << "another kind of file";
}

// A music file built with tags, and where the size fields of its tags and its audio lie.
struct TBuilt {
    std::string Bytes;
    std::vector<std::pair<std::size_t, std::size_t>> SizeFields; // offset, length
    std::vector<std::pair<std::size_t, std::size_t>> Audio;
};

TBuilt Tagged(unsigned choice, TAudioKind kind, const std::string& title)
{
    TBuilt file;
    const auto add = [&](const std::string& bytes, std::vector<std::pair<std::size_t, std::size_t>> fields) {
        for (const auto& [at, length] : fields)
            file.SizeFields.emplace_back(file.Bytes.size() + at, length);
        file.Bytes += bytes;
    };
    if (choice & 1)
        add(Id3v2(title), {{6, 4}, {14, 4}});
    if (kind == Mp3) {
        file.Audio.emplace_back(file.Bytes.size(), kMp3.size());
        add(kMp3, {});
    } else {
        file.Audio.emplace_back(file.Bytes.size() + 8, kStreamInfo.size());
        file.Audio.emplace_back(file.Bytes.size() + 4 + 38 + 4 + Comments(title).size() + 4 + 200, kFlacFrames.size());
        add(Flac(FlacBlock(4, Comments(title)) + kPadding),
            {{5, 3}, {4 + 38 + 1, 3}, {4 + 38 + 4 + Comments(title).size() + 1, 3}});
    }
    if (choice & 2)
        add(Lyrics3(title), {{14, 5}, {Lyrics3(title).size() - 15, 6}});
    if (choice & 4)
        add(Ape(title), {{12, 4}, {16, 4}, {32, 4}, {Ape(title).size() - 20, 4}, {Ape(title).size() - 16, 4}});
    if (choice & 8)
        add(Id3v1(title), {});
    return file;
}

TEST(AudioRangeTest, MutatedTagSizesNeverMakeOtherMusicTheSame)
{
    std::mt19937 random(24);
    int sameAudio = 0;
    for (int round = 0; round < 20000; ++round) {
        const TAudioKind kind = random() % 2 ? Mp3 : FlacKind;
        const unsigned choice = random() % 16;
        TBuilt a = Tagged(choice, kind, "Song");
        TBuilt b = Tagged(choice, kind, "Tune");
        if (b.SizeFields.empty())
            continue;
        for (int mutations = 1 + random() % 2; mutations > 0; --mutations) {
            const auto [at, length] = b.SizeFields[random() % b.SizeFields.size()];
            const std::size_t byte = at + random() % length;
            const char value = random() % 2 ? static_cast<char>('0' + random() % 10) : static_cast<char>(random());
            a.Bytes[byte] = b.Bytes[byte] = value;
        }
        const bool otherMusic = random() % 2;
        if (otherMusic) {
            const auto [at, length] = b.Audio[random() % b.Audio.size()];
            b.Bytes[at + random() % length] ^= 0x20;
        }
        const std::optional<std::string> audioA = Audio(a.Bytes, kind);
        const std::optional<std::string> audioB = Audio(b.Bytes, kind);
        const bool same = audioA && audioB && *audioA == *audioB;
        EXPECT_FALSE(otherMusic && same) << "round " << round;
        sameAudio += same;
    }
    EXPECT_GT(sameAudio, 0) << "a mutation that leaves every tag whole keeps the same audio";
}

TEST(AudioRangeTest, TheKindIsTheExtensions)
{
    EXPECT_EQ(AudioKindOf("a.mp3"), TAudioKind::Mp3);
    EXPECT_EQ(AudioKindOf("A.MP3"), TAudioKind::Mp3);
    EXPECT_EQ(AudioKindOf("b.Flac"), TAudioKind::Flac);
    EXPECT_EQ(AudioKindOf("c.ogg"), TAudioKind::None);
    EXPECT_EQ(AudioKindOf(".mp3x"), TAudioKind::None);
}

} // namespace
