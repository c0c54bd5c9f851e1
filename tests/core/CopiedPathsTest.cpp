/*
 * Checks the two forms CopiedPaths gives file names in: text, where a byte that would not paste as
 * itself becomes \x and two hex digits, and a list of file URIs.
 */
#include "CopiedPaths.h"

#include <gtest/gtest.h>

namespace {

TEST(CopiedPathsTest, ANameIsPastedAsItIsOnlyWhereItReadsTheSame)
{
    struct Case {
        const char* Title;
        std::string Name;
        std::string Text;
        std::string Uri;
    };
    const Case cases[] = {
        {"Plain", "/m/a.mp3", "/m/a.mp3", "file:///m/a.mp3"},
        {"Utf8", "/m/Caf\xc3\xa9 1.mp3", "/m/Caf\xc3\xa9 1.mp3", "file:///m/Caf%C3%A9%201.mp3"},
        {"Backslash", "/m/a\\xFF.mp3", "/m/a\\xFF.mp3", "file:///m/a%5CxFF.mp3"},
        {"Percent", "/m/100%.mp3", "/m/100%.mp3", "file:///m/100%25.mp3"},
        {"LineBreak", "/m/line\nbreak.mp3", "/m/line\\x0Abreak.mp3", "file:///m/line%0Abreak.mp3"},
        {"CarriageReturn", "/m/a\r.mp3", "/m/a\\x0D.mp3", "file:///m/a%0D.mp3"},
        {"NotUtf8", "/m/\xe9t\xe9.mp3", "/m/\\xE9t\\xE9.mp3", "file:///m/%E9t%E9.mp3"},
    };
    for (const Case& c : cases) {
        const TCopiedPaths copied = CopiedPaths({c.Name});
        EXPECT_EQ(copied.Text, c.Text) << c.Title;
        EXPECT_EQ(copied.UriList, c.Uri + "\r\n") << c.Title;
        // Names are counted, not bytes: NotUtf8 has two bytes escaped and counts once.
        EXPECT_EQ(copied.Escaped, c.Text == c.Name ? 0 : 1) << c.Title;
    }
}

TEST(CopiedPathsTest, ANameALineAndTheEscapedOnesCounted)
{
    const TCopiedPaths copied = CopiedPaths({"/m/a.mp3", "/m/line\nbreak.mp3", "/m/\xff.mp3"});
    // Line breaks separate the names in the text, while in the URI list CRLF ends the last one
    // too.
    EXPECT_EQ(copied.Text, "/m/a.mp3\n/m/line\\x0Abreak.mp3\n/m/\\xFF.mp3");
    EXPECT_EQ(copied.UriList, "file:///m/a.mp3\r\nfile:///m/line%0Abreak.mp3\r\nfile:///m/%FF.mp3\r\n");
    EXPECT_EQ(copied.Escaped, 2);
}

} // namespace
