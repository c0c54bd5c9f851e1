/*
 * Checks the sentences shown to the user about sizes, marked files, removals and verdicts. Each
 * function turns plain numbers into finished text, so the tests compare whole strings, including
 * singular and plural forms and the cases where a part is left out.
 */
#include "SummaryText.h"

#include <gtest/gtest.h>

namespace {

// Units step by 1000; bytes and kB have no decimals, larger units have one. The figure is rounded
// before the unit is settled: 999'499 gives 999 kB, but 999'500 would round to 1000 kB and so
// becomes 1.0 MB. In the same way 999'950'000 would be 1000.0 MB and becomes 1.0 GB.
TEST(SummaryTextTest, SizesInDecimalUnitsChosenOnTheRoundedFigure)
{
    const std::pair<std::uint64_t, const char*> cases[] = {
        {0, "0 B"},
        {999, "999 B"},
        {1000, "1 kB"},
        {512'000, "512 kB"},
        {999'499, "999 kB"},
        {999'500, "1.0 MB"},
        {3'500'000, "3.5 MB"},
        {152'349'999, "152.3 MB"},
        {152'350'000, "152.4 MB"},
        {999'949'999, "999.9 MB"},
        {999'950'000, "1.0 GB"},
        {1'234'567'890, "1.2 GB"},
    };
    for (const auto& [bytes, text] : cases)
        EXPECT_EQ(SizeText(bytes), QString::fromLatin1(text)) << bytes;
}

TEST(SummaryTextTest, MarkedFilesAreCountedAndSizedAndNoneSaysNothing)
{
    EXPECT_EQ(MarkedText(38, 146'200'000), QStringLiteral("Marked: 38 files, 146.2 MB"));
    EXPECT_EQ(MarkedText(1, 512'000), QStringLiteral("Marked: 1 file, 512 kB"));
    // No marked files give an empty text, not "0 files".
    EXPECT_EQ(MarkedText(0, 0), QString());
}

TEST(SummaryTextTest, ARemovalSaysWhatWentAndWhatStayedAndWhy)
{
    // Fields that a case does not name keep their defaults, so without Trash the wording is that
    // of deleting.
    struct Case {
        TRemovalTally Tally;
        const char* Text;
    };
    // A single reason follows the number that stayed; several are listed with their own counts, as
    // in 2 changed + 1 failed + 3 not tried = 6 stayed. Files already gone are told apart and not
    // counted as stayed.
    const Case cases[] = {
        {{.Trash = true, .Went = 40, .Bytes = 152'300'000},
         "Moved 40 files to the Trash (152.3 MB): restore them from the Trash"},
        {{.Trash = true, .Went = 1, .Bytes = 3'500'000},
         "Moved 1 file to the Trash (3.5 MB): restore it from the Trash"},
        {{.Went = 9, .Bytes = 35'100'000}, "Deleted 9 files (35.1 MB)"},
        {{.Went = 1, .Bytes = 3'500'000}, "Deleted 1 file (3.5 MB)"},
        {{.Went = 9, .Bytes = 35'100'000, .Changed = 2},
         "Deleted 9 files (35.1 MB); 2 stayed: changed since the search"},
        {{.Went = 1, .Bytes = 10, .Failed = 1}, "Deleted 1 file (10 B); 1 stayed: could not be deleted"},
        {{.Trash = true, .Went = 2, .Bytes = 2000, .Failed = 1},
         "Moved 2 files to the Trash (2 kB): restore them from the Trash; 1 stayed: could not be moved to the Trash"},
        {{.Went = 1, .Bytes = 10, .Changed = 2, .Failed = 1, .NotTried = 3},
         "Deleted 1 file (10 B); 6 stayed: 2 changed since the search, 1 could not be deleted, 3 not tried: the "
         "removal was stopped"},
        {{.Changed = 1}, "Nothing was deleted; 1 stayed: changed since the search"},
        {{.Trash = true, .Gone = 2}, "Nothing was moved to the Trash; 2 were gone already"},
        {{.Went = 3, .Bytes = 30, .Gone = 1}, "Deleted 3 files (30 B); 1 was gone already"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RemovalText(c.Tally), QString::fromLatin1(c.Text)) << c.Text;
}

// Every verdict is listed even when it is 0, unlike the empty text for no marked files. The
// wording follows the count: 1 copy but 40 copies, 1 looks alike but 82 look alike.
TEST(SummaryTextTest, VerifiedCountsEachVerdict)
{
    EXPECT_EQ(VerifiedText({.Copies = 40, .SameAudio = 9, .LookAlikes = 82, .Unreadable = 0}),
              QStringLiteral("Verified: 40 copies, 9 same audio, 82 only look alike, 0 unreadable"));
    EXPECT_EQ(VerifiedText({.Copies = 1, .SameAudio = 0, .LookAlikes = 1, .Unreadable = 1}),
              QStringLiteral("Verified: 1 copy, 0 same audio, 1 only looks alike, 1 unreadable"));
}

} // namespace
