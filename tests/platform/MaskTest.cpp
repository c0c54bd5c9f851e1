/*
 * Checks two free functions: MatchesMask, run over a table of names and masks, and TrimMask, which
 * tidies a typed mask before use. No state passes between the tests.
 */
#include "Mask.h"

#include <gtest/gtest.h>

namespace {

struct MaskCase {
    const char* Name;
    const char* Mask;
    bool Matches;
};

// README matches both "*." and "*.*", song.mp3 only the second: "*." takes names without a dot.
const MaskCase kMaskCases[] = {
    {"song.mp3", "*.mp3", true},      {"SONG.MP3", "*.mp3", true},   {"Song.Mp3", "*.MP3", true},
    {"song.mp3.txt", "*.mp3", false}, {"song.mp3~", "*.mp3", false}, {"song.mp4", "*.mp3", false},
    {"readme_mp3", "*.mp3", false},   {".mp3", "*.mp3", true},       {"a.b.mp3", "*.mp3", true},
    {"README", "*.", true},           {"song.mp3", "*.", false},     {"README", "*.*", true},
    {"song.mp3", "*.*", true},        {"song.mp3", "*.mp?", true},   {"song.mpeg", "*.mp?", false},
    {"song.flac", "*.flac", true},
};

TEST(MaskTest, MatchesLikeTheDesktopDoes)
{
    for (const MaskCase& c : kMaskCases)
        EXPECT_EQ(MatchesMask(c.Name, c.Mask), c.Matches) << c.Name << " against " << c.Mask;
}

TEST(MaskTest, TrimsBlanksAndControlCharacters)
{
    EXPECT_EQ(TrimMask("*.mp3  "), "*.mp3");
    EXPECT_EQ(TrimMask(" \t*.mp3\r\n"), "*.mp3");
    EXPECT_EQ(TrimMask("*. "), "*.");
    // With nothing left after trimming, the mask falls back to *.*.
    EXPECT_EQ(TrimMask("  "), "*.*");
    EXPECT_EQ(TrimMask(""), "*.*");
}

} // namespace
