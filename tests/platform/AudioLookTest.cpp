/*
 * Checks how AudioLookOf finds the music inside an MP3 or FLAC file: where it begins, how long it
 * is, its middle byte and a FLAC's stream info, or nothing where no audio can be made out. Test
 * files are put together from two fixtures and from builders for tags and FLAC blocks. They are
 * read either from disk through a descriptor or from memory through TInMemory, which records each
 * read so that tests can count them and check their order. The strings at namespace scope are
 * initialised from top to bottom and build on each other, so their order matters.
 */
#include "AudioLook.h"
#include "AudioTags.h"
#include "FileContents.h"
#include "FlacStream.h"
#include "MpegFrames.h"
#include "MusicFiles.h"
#include "TempTree.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fcntl.h>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr TAudioKind Mp3 = TAudioKind::Mp3;
constexpr TAudioKind FlacKind = TAudioKind::Flac;

// The fixtures' audio: eleven MP3 frames of 384 bytes, the first an Info frame; a FLAC's stream
// info, a comment block and five frames.
constexpr std::size_t Mp3Frame = 384;
const std::string kMp3 = Fixture("sine.mp3");
const std::string kFlacFile = Fixture("sine.flac");
// The "fLaC" mark and the block's own header take 4 bytes each, so the 34 bytes of stream info
// begin at 8.
const std::string kStreamInfo = kFlacFile.substr(8, 34);
// Skips 86 bytes: the mark (4), the stream info with its header (4 + 34 = 38) and the comment
// block with its header (44). A fixture with another comment block would need another number here.
const std::string kFlacFrames = kFlacFile.substr(4 + 38 + 44);

// A long MP3's frames: the fixture's, then its ten frames of sound again and again.
std::string LongMp3()
{
    std::string audio = kMp3;
    // Starts at the second frame, so that the Info frame stands only at the front. That makes 11 +
    // 30 * 10 = 311 frames, or 119,424 bytes.
    for (int i = 0; i < 30; ++i)
        audio += kMp3.substr(Mp3Frame);
    return audio;
}
// Must stay below kMp3, which LongMp3 reads while this is initialised.
const std::string kLongMp3 = LongMp3();

std::string Repeated(const std::string& bytes, int times)
{
    std::string all;
    for (int i = 0; i < times; ++i)
        all += bytes;
    return all;
}

// The body of a FLAC comment block: the vendor, the number of comments (1), then the comment, each
// text behind its length. These lengths are little-endian, unlike the other numbers in a FLAC.
std::string Comments(const std::string& comment)
{
    const std::string vendor = "reference libFLAC 1.4.2 20221022";
    return LittleEndian(static_cast<std::uint32_t>(vendor.size())) + vendor + LittleEndian(1) +
           LittleEndian(static_cast<std::uint32_t>(comment.size())) + comment;
}

// A cover of size bytes, as a FLAC picture block holds it.
std::string Picture(std::size_t size)
{
    const std::string mime = "image/png";
    // Eight big-endian numbers of 32 bits around the MIME type: picture type 3 (front cover), MIME
    // length, an empty description, width 1, height 1, 24 bits per pixel, no palette, and the
    // length of the data. The block's body is thus 32 + 9 + size bytes.
    return BigEndian(3) + BigEndian(static_cast<std::uint32_t>(mime.size())) + mime + BigEndian(0) + BigEndian(1) +
           BigEndian(1) + BigEndian(24) + BigEndian(0) + BigEndian(static_cast<std::uint32_t>(size)) +
           std::string(size, '\x89');
}

// A FLAC of these frames as taggers leave one: comments, a cover, padding to grow into.
std::string TaggedFlac(const std::string& comment, std::size_t cover, std::size_t padding,
                       const std::string& frames = kFlacFrames)
{
    // Blocks of type 0, 4, 6 and 1: stream info, comments, picture, padding. The padding block
    // carries the flag for the last block, so it is written even when padding is 0, as a header
    // with no body.
    return "fLaC" + FlacBlock(0, kStreamInfo) + FlacBlock(4, Comments(comment)) + FlacBlock(6, Picture(cover)) +
           FlacBlock(1, std::string(padding, '\0'), true) + frames;
}

// A file's bytes as a look reads them, counting the reads.
struct TInMemory {
    explicit TInMemory(std::string bytes) : Bytes(std::move(bytes)) {}

    std::string Bytes;
    // Never emptied, so a second Look on the same object adds to the first one's reads.
    std::vector<std::pair<std::int64_t, std::size_t>> Asked; // offset and length of each read

    [[nodiscard]] std::optional<TAudioLook> Look(TAudioKind kind)
    {
        return AudioLookOf(kind, static_cast<std::int64_t>(Bytes.size()),
                           [&](std::int64_t offset, std::size_t n, unsigned char* into) {
                               // Recorded before the range is checked, so a refused read counts as
                               // well.
                               Asked.emplace_back(offset, n);
                               // A read that leaves the file fails, as it would on a file that is
                               // too short, and the check has to come before the copy.
                               if (offset < 0 || offset + static_cast<std::int64_t>(n) > std::int64_t(Bytes.size()))
                                   return false;
                               std::memcpy(into, Bytes.data() + offset, n);
                               return true;
                           });
    }
};

// Title names the case in a failure. The first entry of each kind in the table below is the
// untagged file, which the others are compared with.
struct TSameMusicCase {
    const char* Title;
    TAudioKind Kind;
    std::string Bytes;
};

// The same music under the tags taggers write: the fixtures as tools re-tagged them
// (tests/fixtures/retagged/make), and the tags around the audio of other lengths.
const std::vector<TSameMusicCase> kSameMusic = {
    {"untagged", Mp3, kMp3},
    {"mutagen", Mp3, Fixture("retagged/mutagen.mp3")},
    {"mutagen, APEv2", Mp3, Fixture("retagged/mutagen-ape.mp3")},
    {"mid3v2", Mp3, Fixture("retagged/mid3v2.mp3")},
    {"id3v2", Mp3, Fixture("retagged/id3v2.mp3")},
    {"eyeD3", Mp3, Fixture("retagged/eyed3.mp3")},
    {"a short ID3v2", Mp3, Id3v2("Song", 100) + kMp3},
    {"an ID3v2 with a cover, past the head", Mp3, Id3v2("Song", 9000) + kMp3 + Id3v1("Song")},
    {"two ID3v2 tags", Mp3, Id3v2("Song") + Id3v2("Tune", 5000) + kMp3},
    {"APEv2 and ID3v1", Mp3, kMp3 + Ape("Song") + Id3v1("Song")},
    {"Lyrics3v2 and ID3v1", Mp3, Id3v2("Song") + kMp3 + Lyrics3("la la") + Id3v1("Song")},
    {"an APEv2 longer than the tail", Mp3, kMp3 + Ape(std::string(10000, 'x'))},
    {"untagged", FlacKind, kFlacFile},
    {"mutagen", FlacKind, Fixture("retagged/mutagen.flac")},
    {"metaflac", FlacKind, Fixture("retagged/metaflac.flac")},
    {"ffmpeg", FlacKind, Fixture("retagged/ffmpeg.flac")},
    {"a cover and padding", FlacKind, TaggedFlac("TITLE=Song", 20000, 8192)},
    {"a small cover, no padding", FlacKind, TaggedFlac("TITLE=A longer song", 10, 0)},
    {"ID3v2 before, ID3v1 after", FlacKind, Id3v2("Song") + kFlacFile + Id3v1("Song")},
};

} // namespace

TEST(AudioLookTest, SameMusicUnderOtherTagsLooksTheSame)
{
    const TTempTree tree;
    // One reference look for each kind, indexed by the kind's number, which has to stay below 3.
    std::optional<TAudioLook> untagged[3];
    for (const TSameMusicCase& c : kSameMusic) {
        SCOPED_TRACE(c.Title);
        ASSERT_FALSE(c.Bytes.empty());
        const auto size = static_cast<std::int64_t>(c.Bytes.size());
        // Every case is written under the same name without an extension, so the kind can come
        // only from the argument.
        const TFd fd(::open(tree.File("music", c.Bytes).c_str(), O_RDONLY | O_CLOEXEC));
        const std::optional<TAudioLook> look = AudioLookOf(fd, c.Kind, size);
        ASSERT_TRUE(look);
        std::optional<TAudioLook>& first = untagged[static_cast<int>(c.Kind)];
        // The first look of a kind becomes the reference, and later ones leave it alone. The order
        // of the table thus makes the untagged file the measure.
        first = first ? first : look;
        EXPECT_EQ(look->Length, first->Length);
        EXPECT_EQ(look->MiddleByte, first->MiddleByte);
        EXPECT_EQ(look->StreamInfo, first->StreamInfo);
        EXPECT_EQ(look->StreamInfo.has_value(), c.Kind == FlacKind);
        // Where the tags prove themselves, the audio lies where the look found it.
        const std::optional<TAudioRange> proven = AudioRangeOf(fd, c.Kind, size);
        // AudioRangeOf finds the audio by another function, so the comparison does not rest on the
        // look's own reckoning.
        ASSERT_TRUE(proven);
        EXPECT_EQ(look->Begin, proven->Begin);
        EXPECT_EQ(look->Begin + look->Length, proven->End);
        // The division rounds down: for 10 bytes of audio the middle byte is number 5, counted
        // from 0. It is the middle of the audio and not of the file, so tags of any length leave
        // it unchanged.
        EXPECT_EQ(look->MiddleByte, static_cast<unsigned char>(c.Bytes[look->Begin + look->Length / 2]));
    }
}

TEST(AudioLookTest, OtherMusicOfTheSameLengthLooksOtherwise)
{
    std::string otherMiddle = kLongMp3;
    // The file has no tags, so its middle is also the middle of the audio. Flipping one bit there
    // keeps the length, and only the middle byte can tell the two apart.
    otherMiddle[kLongMp3.size() / 2] ^= 0x20;
    TInMemory mp3{kLongMp3}, other{otherMiddle};
    // Two empty results would compare equal, so this also fails if neither file is made out.
    EXPECT_NE(mp3.Look(Mp3), other.Look(Mp3)) << "another byte at the middle";

    std::string info = kStreamInfo;
    info[33] ^= 1; // the samples' MD5
    // Puts the changed stream info back between the mark and everything after the first 4 + 38
    // bytes, so the frames are the same and only the stream info differs.
    TInMemory flac{kFlacFile}, otherInfo{"fLaC" + FlacBlock(0, info) + kFlacFile.substr(4 + 38)};
    const auto a = flac.Look(FlacKind), b = otherInfo.Look(FlacKind);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->Length, b->Length);
    EXPECT_EQ(a->MiddleByte, b->MiddleByte);
    EXPECT_NE(a->StreamInfo, b->StreamInfo);
}

struct TReadsCase {
    const char* Title;
    TAudioKind Kind;
    std::string Bytes;
    std::size_t Reads;
};

TEST(AudioLookTest, ReadsEachEndOnceAndTheMiddleByte)
{
    // The usual three reads are the head, the tail and the middle byte. A long tag in front pushes
    // the first frame out of the head and costs one more, and the FLAC with a cover needs two more
    // for headers beyond the head. The small file lies whole within its first read, middle byte
    // included.
    const TReadsCase cases[] = {
        {"an MP3 tagged as most are", Mp3, Id3v2("Song") + kLongMp3 + Id3v1("Song"), 3},
        {"an MP3 behind a cover: its first frame's header too", Mp3, Id3v2("Song", 60000) + kLongMp3, 4},
        {"an MP3 behind tags at the end longer than the tail: read as their parsers read", Mp3,
         kLongMp3 + Ape(std::string(10000, 'x')), 6},
        {"a FLAC, comments in the head", FlacKind,
         "fLaC" + FlacBlock(0, kStreamInfo) + FlacBlock(4, Comments("TITLE=Song"), true) + Repeated(kFlacFrames, 20),
         3},
        {"a FLAC with a cover and padding: their headers, never the cover", FlacKind,
         TaggedFlac("TITLE=Song", 60000, 8192, Repeated(kFlacFrames, 20)), 5},
        {"a small file: one read", Mp3, Id3v2("Song") + kMp3.substr(0, 3 * Mp3Frame), 1},
    };
    for (const TReadsCase& c : cases) {
        TInMemory file{c.Bytes};
        EXPECT_TRUE(file.Look(c.Kind)) << c.Title;
        // Compared exactly, so that a read saved is noticed as well as one added.
        EXPECT_EQ(file.Asked.size(), c.Reads) << c.Title;
    }
}

TEST(AudioLookTest, ReadsTheEndsFirstSoThatTheyCanBeReadBeforehand)
{
    TInMemory file{Id3v2("Song") + kLongMp3 + Id3v1("Song")};
    const auto size = static_cast<std::int64_t>(file.Bytes.size());
    const std::optional<TAudioLook> look = file.Look(Mp3);
    ASSERT_TRUE(look);
    using TRead = std::pair<std::int64_t, std::size_t>;
    // Where the audio begins and ends is known only from the two ends, so the middle byte has to
    // come last, as a read of a single byte.
    EXPECT_EQ(file.Asked,
              (std::vector<TRead>{
                  {0, AudioLookEnd}, {size - AudioLookEnd, AudioLookEnd}, {look->Begin + look->Length / 2, 1}}));
}

struct TNotToldCase {
    const char* Title;
    TAudioKind Kind;
    std::string Bytes;
};

// Changes its own copy, so the fixtures stay whole. The index is not checked and must lie inside
// the string.
std::string WithByte(std::string bytes, std::size_t at, char value)
{
    bytes[at] = value;
    return bytes;
}

TEST(AudioLookTest, NotToldWhereNoAudioIsMadeOut)
{
    // The padding block's header is at 4 + 38 = 42, and the three bytes after its type hold its
    // length. Writing 7F and FF over the first two turns 100 (00 00 64) into 7F FF 64, or
    // 8,388,452 bytes, far past the end.
    const std::string flacPadding = "fLaC" + FlacBlock(0, kStreamInfo) + FlacBlock(1, std::string(100, '\0'), true);
    // Each case damages one thing and leaves the rest in order. Byte 9 is the last of an ID3v2
    // header's four size bytes, whose top bit must be clear. The byte 20 from the end of an APEv2
    // tag belongs to the size in its footer of 32 bytes. The mask 0x0F clears the bit rate in a
    // frame header, which means free format.
    const TNotToldCase cases[] = {
        {"an empty file", Mp3, ""},
        {"text under the name of an MP3", Mp3, Repeated("not music at all\n", 500)},
        {"an MP3 of another kind", TAudioKind::None, kMp3},
        {"an ID3v2 length past the end", Mp3, "ID3" + std::string("\x03\x00\x00", 3) + SyncSafe(1 << 20) + kMp3},
        {"an ID3v2 header with a size byte of eight bits", Mp3, WithByte(Id3v2("Song") + kMp3, 9, '\x80')},
        {"nothing but tags", Mp3, Id3v2("Song") + Id3v1("Song")},
        {"tags at the end that do not check out", Mp3, kMp3 + WithByte(Ape("Song"), Ape("Song").size() - 20, 9)},
        {"no frame after the ID3v2 tag", Mp3, Id3v2("Song") + "garbage" + kMp3},
        {"a free-format frame first", Mp3, WithByte(kMp3, 2, static_cast<char>(kMp3[2] & 0x0F))},
        {"a FLAC block length past the end", FlacKind,
         WithByte(WithByte(flacPadding + kFlacFrames, 42 + 1, '\x7F'), 42 + 2, '\xFF')},
        {"a FLAC stream info of another length", FlacKind,
         "fLaC" + FlacBlock(0, kStreamInfo + "xx", true) + kFlacFrames},
        {"a FLAC of metadata alone", FlacKind, flacPadding},
        {"a FLAC whose frames begin with no frame header", FlacKind, flacPadding + "x" + kFlacFrames},
        {"a FLAC cut inside its stream info", FlacKind, kFlacFile.substr(0, 20)},
        {"a FLAC under the name of an MP3", Mp3, kFlacFile},
    };
    for (const TNotToldCase& c : cases) {
        TInMemory file{c.Bytes};
        EXPECT_EQ(file.Look(c.Kind), std::nullopt) << c.Title;
    }
}

TEST(AudioLookTest, NotToldWhenTheFileCannotBeRead)
{
    const auto size = static_cast<std::int64_t>(kLongMp3.size());
    // An untagged long MP3 takes three reads, so each of them fails once: the head, the tail and
    // the middle byte.
    for (int failing = 1; failing <= 3; ++failing) {
        int reads = 0;
        const auto look = AudioLookOf(Mp3, size, [&](std::int64_t offset, std::size_t n, unsigned char* into) {
            if (++reads == failing)
                return false;
            std::memcpy(into, kLongMp3.data() + offset, n);
            return true;
        });
        EXPECT_EQ(look, std::nullopt) << "read " << failing << " fails";
    }
    const TTempTree tree;
    // The descriptor leads to 5000 bytes while size still gives the full length, so the tail is
    // looked for where the file no longer reaches.
    const TFd fd(::open(tree.File("cut.mp3", kLongMp3.substr(0, 5000)).c_str(), O_RDONLY | O_CLOEXEC));
    EXPECT_EQ(AudioLookOf(fd, Mp3, size), std::nullopt) << "the file was cut short since it was found";
}

TEST(AudioLookTest, HostileHeadersAreNeverReadPastTheFile)
{
    const std::string files[] = {Id3v2("Song") + kLongMp3 + Lyrics3("la") + Ape("Song") + Id3v1("Song"),
                                 Id3v2("Song") + TaggedFlac("TITLE=Song", 100, 50) + Ape("Song") + Id3v1("Song")};
    // A fixed seed gives the same sequence in every run, so a failure can be repeated.
    std::mt19937 random(37);
    int told = 0;
    for (int round = 0; round < 20000; ++round) {
        // Even rounds take the MP3 and odd ones the FLAC; the file is picked by the same
        // remainder, so kind and contents agree.
        const TAudioKind kind = round % 2 ? FlacKind : Mp3;
        std::string bytes = files[round % 2];
        for (auto mutations = 1 + random() % 3; mutations > 0; --mutations) {
            // Mostly the headers at either end, where the lengths are.
            const std::size_t span = std::min<std::size_t>(bytes.size(), 600);
            // Picks one of the first or the last span bytes with equal chance. The span is capped
            // by the file's size, so neither choice can leave the string.
            const std::size_t at = random() % 2 ? random() % span : bytes.size() - 1 - random() % span;
            bytes[at] = static_cast<char>(random());
        }
        // One round in eight also cuts the file to a random shorter length, down to nothing, so
        // lengths in its headers may point past the new end.
        if (random() % 8 == 0)
            bytes.resize(random() % bytes.size());
        TInMemory file{bytes};
        const std::optional<TAudioLook> look = file.Look(kind);
        if (!look)
            continue;
        ++told;
        // A damaged file may still be told, but then its audio must be non-empty and lie inside
        // the file.
        EXPECT_GE(look->Begin, 0);
        EXPECT_GT(look->Length, 0);
        EXPECT_LE(look->Begin + look->Length, static_cast<std::int64_t>(bytes.size()));
    }
    // Without one look told, the checks in the loop would never have run.
    EXPECT_GT(told, 0);
}

TEST(AudioLookTest, TheHeadersItWalksBy)
{
    const auto id3 = [](const std::string& bytes) {
        std::array<unsigned char, 10> header{};
        // Copies exactly ten bytes, so each string passed in must hold at least that many.
        std::memcpy(header.data(), bytes.data(), header.size());
        return Id3v2TagLength(header);
    };
    // The length counts the ten bytes of the header: 300 + 10. The flag 0x10 in the next check
    // announces a footer of ten more, hence 320.
    EXPECT_EQ(id3(Id3v2("Song", 300)), 310);
    EXPECT_EQ(id3("ID3" + std::string("\x04\x00\x10", 3) + SyncSafe(300)), 320) << "an ID3v2.4 footer";
    EXPECT_EQ(id3("ID3" + std::string("\x05\x00\x00", 3) + SyncSafe(300)), std::nullopt) << "no such version";
    EXPECT_EQ(id3("ID3" + std::string("\x03\x00\x01", 3) + SyncSafe(300)), std::nullopt) << "an undefined flag";
    // The size is in bytes 6 to 9 with seven bits in each: 300 is 2 * 128 + 44, written 00 00 02
    // 2C. A set top bit therefore cannot be part of a size.
    EXPECT_EQ(id3(WithByte(Id3v2("Song"), 6, '\x80')), std::nullopt) << "a size byte of eight bits";
    EXPECT_EQ(id3("ID4" + std::string("\x03\x00\x00", 3) + SyncSafe(300)), std::nullopt);

    const auto mpeg = [](const std::string& bytes) {
        return IsMpegFrameHeader(BigEndian32(reinterpret_cast<const unsigned char*>(bytes.data())));
    };
    EXPECT_TRUE(mpeg(kMp3));
    EXPECT_TRUE(mpeg(MpegFrames()));
    // The upper half of the third byte is the bit rate index, and 0 there means free format. The
    // next check sets both sample rate bits, the value the format reserves.
    EXPECT_FALSE(mpeg(WithByte(kMp3, 2, static_cast<char>(kMp3[2] & 0x0F)))) << "free format";
    EXPECT_FALSE(mpeg(WithByte(kMp3, 2, static_cast<char>(kMp3[2] | 0x0C)))) << "a reserved sample rate";
    EXPECT_FALSE(mpeg("ID3\x03"));

    const auto flac = [](const std::string& bytes) {
        return FlacFrameHeaderLength(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    };
    // Sixteen bytes hold the longest frame header FLAC allows: 4 fixed, up to 7 for the frame or
    // sample number, up to 2 each for block size and sample rate, and 1 for the CRC.
    const std::optional<std::int64_t> header = flac(kFlacFrames.substr(0, 16));
    ASSERT_TRUE(header);
    // The shortest has 4 fixed bytes, 1 for the number and 1 for the CRC, so the four bytes tried
    // last can never be enough.
    EXPECT_GE(*header, 6);
    // The last byte of the header is its CRC-8, so changing a single bit there leaves the fields
    // intact and breaks only the checksum.
    EXPECT_EQ(flac(WithByte(kFlacFrames.substr(0, 16), *header - 1, kFlacFrames[*header - 1] ^ 1)), std::nullopt)
        << "its CRC-8 fails";
    EXPECT_EQ(flac(kFlacFrames.substr(0, 4)), std::nullopt) << "cut short";
}
