/*
 * Runs one table of raw file names through ShownName in both control modes, first against the
 * exact expected text, then for collisions among the results. Rows need distinct Bytes, since a
 * repeated row would collide with itself.
 */
#include "ShownName.h"

#include <gtest/gtest.h>

#include <set>

namespace {

struct ShownCase {
    const char* Title;
    std::string Bytes;
    std::string Kept;    // TControls::Keep
    // Differs from Kept just for the raw line break, which stays there and becomes \x0A here.
    std::string Escaped; // TControls::Escape
};

// Names that looked alike once: a backslash before a byte that is not UTF-8, and the text of
// such an escape.
const ShownCase kNames[] = {
    {"Utf8Untouched", "Caf\xc3\xa9 \xe2\x99\xab.mp3", "Caf\xc3\xa9 \xe2\x99\xab.mp3", "Caf\xc3\xa9 \xe2\x99\xab.mp3"},
    {"AByte", "a\xff", "a\\xFF", "a\\xFF"},
    {"ABackslashThenAByte", "a\\\xff", "a\\\\\\xFF", "a\\\\\\xFF"},
    {"TheTextOfAnEscape", "a\\xFF", "a\\\\xFF", "a\\\\xFF"},
    {"ABackslashAlone", "AC\\DC.mp3", "AC\\\\DC.mp3", "AC\\\\DC.mp3"},
    {"TwoBackslashes", "a\\\\", "a\\\\\\\\", "a\\\\\\\\"},
    {"ALineBreak", "a\nb", "a\nb", "a\\x0Ab"},
    {"TheTextOfALineBreak", "a\\x0Ab", "a\\\\x0Ab", "a\\\\x0Ab"},
};

TEST(ShownNameTest, EveryBackslashDoubledEveryOtherByteEscapedUtf8Untouched)
{
    for (const ShownCase& c : kNames) {
        EXPECT_EQ(ShownName(c.Bytes), c.Kept) << c.Title;
        EXPECT_EQ(ShownName(c.Bytes, TControls::Escape), c.Escaped) << c.Title;
    }
}

TEST(ShownNameTest, NoTwoNamesLookAlike)
{
    std::set<std::string> kept;
    std::set<std::string> escaped;
    for (const ShownCase& c : kNames) {
        // insert reports false when an earlier row already gave this text, so the failing title is
        // the later of the two.
        EXPECT_TRUE(kept.insert(ShownName(c.Bytes)).second) << c.Title;
        EXPECT_TRUE(escaped.insert(ShownName(c.Bytes, TControls::Escape)).second) << c.Title;
    }
}

} // namespace
