#include "AudioRange.h"
#include "MusicFiles.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>

namespace {

// The audio bytes of a file, as its tags leave them; nothing when they do not check out.
std::optional<std::string> Audio(const std::string& file, TAudioKind kind)
{
    const auto range = AudioRangeOf(kind, static_cast<std::int64_t>(file.size()),
                                    [&](std::int64_t offset, std::size_t n, unsigned char* into) {
                                        if (offset < 0 || offset + static_cast<std::int64_t>(n) > std::int64_t(file.size()))
                                            return false;
                                        std::memcpy(into, file.data() + offset, n);
                                        return true;
                                    });
    if (!range)
        return std::nullopt;
    return file.substr(static_cast<std::size_t>(range->Begin), static_cast<std::size_t>(range->End - range->Begin));
}

struct RetagCase {
    const char* Title;
    TAudioKind Kind;
    std::string Before;
    std::string After;
    bool SameAudio; // false: the audio differs, or is not made out
};

const std::string kAudio = MpegFrames();

const RetagCase kRetags[] = {
    {"Id3v2EditedInsideItsPadding", TAudioKind::Mp3, Id3v2("Song") + kAudio, Id3v2("Another Song") + kAudio, true},
    {"Id3v1Changed", TAudioKind::Mp3, kAudio + Id3v1("Song"), kAudio + Id3v1("Tune"), true},
    {"BothChanged", TAudioKind::Mp3, Id3v2("Song") + kAudio + Id3v1("Song"), Id3v2("Tune!") + kAudio + Id3v1("Tune"),
     true},
    {"ApeAndLyricsEditedToTheSameLength", TAudioKind::Mp3, kAudio + Lyrics3("la la") + Ape("Song") + Id3v1("a"),
     kAudio + Lyrics3("do re") + Ape("Tune") + Id3v1("b"), true},
    {"StackedId3v2Tags", TAudioKind::Mp3, Id3v2("One") + Id3v2("Two", 100) + kAudio, Id3v2("Uno") + Id3v2("Dos", 100) + kAudio,
     true},
    {"OneAudioByteChanged", TAudioKind::Mp3, Id3v2("Song") + kAudio,
     Id3v2("Tune") + kAudio.substr(0, 700) + "X" + kAudio.substr(701), false},
    {"FlacCommentsChangedInsideThePadding", TAudioKind::Flac, FlacStream("TITLE=Song"),
     FlacStream("TITLE=Another Song"), true},
    {"FlacAudioByteChanged", TAudioKind::Flac, FlacStream("TITLE=Song"), FlacStream("TITLE=Tune", 'g'), false},
    {"FlacUnderId3v2AndApe", TAudioKind::Flac, Id3v2("Song") + FlacStream("A") + Ape("Song"),
     Id3v2("Tune") + FlacStream("B") + Ape("Tune"), true},
};

TEST(AudioRangeTest, TheSameAudioUnderOtherTags)
{
    for (const RetagCase& c : kRetags) {
        ASSERT_EQ(c.Before.size(), c.After.size()) << c.Title << ": a file re-tagged in place keeps its size";
        const auto before = Audio(c.Before, c.Kind), after = Audio(c.After, c.Kind);
        ASSERT_TRUE(before.has_value()) << c.Title;
        ASSERT_TRUE(after.has_value()) << c.Title;
        EXPECT_EQ(*before == *after, c.SameAudio) << c.Title;
        EXPECT_NE(c.Before, c.After) << c.Title << ": the files differ";
    }
    EXPECT_EQ(Audio(Id3v2("Song") + kAudio + Id3v1("x"), TAudioKind::Mp3), kAudio) << "exactly the frames";
}

const std::pair<const char*, std::string> kNotMadeOut[] = {
    {"BrokenSyncSafeSize", "ID3" + std::string("\x03\x00\x00\x00\x00\x81\x00", 7) + std::string(200, '\0') + kAudio},
    {"UndefinedFlag", "ID3" + std::string("\x03\x00\x01", 3) + SyncSafe(10) + std::string(10, '\0') + kAudio},
    {"TagEndsOutsideTheFile", "ID3" + std::string("\x03\x00\x00", 3) + SyncSafe(100000) + kAudio},
    {"NotMpegAtAll", Id3v2("Song") + std::string(1300, 'z')},
    {"OneFrameAlone", Id3v2("Song") + std::string("\xFF\xFB\x90\x00", 4) + std::string(413, 'a') + std::string(20, 'z')},
    {"SeekFrame", "ID3" + std::string("\x04\x00\x00", 3) + SyncSafe(20) + "SEEK" + SyncSafe(4) + std::string(6, '\0') +
                      std::string(6, '\0') + kAudio},
    {"Lyrics3Version1", kAudio + "LYRICSBEGINla laLYRICSEND"},
    {"ApeOfAnUnknownVersion",
     kAudio + "APETAGEX" + LittleEndian(3000) + LittleEndian(32) + LittleEndian(0) + LittleEndian(0) + std::string(8, '\0')},
};

TEST(AudioRangeTest, GivesUpWhereTheTagsOrFramesDoNotCheckOut)
{
    for (const auto& [title, file] : kNotMadeOut)
        EXPECT_EQ(Audio(file, TAudioKind::Mp3), std::nullopt) << title;
    EXPECT_EQ(Audio(FlacStream("A").substr(1), TAudioKind::Flac), std::nullopt) << "no fLaC";
    EXPECT_EQ(Audio(kAudio, TAudioKind::None), std::nullopt) << "another kind of file";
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
