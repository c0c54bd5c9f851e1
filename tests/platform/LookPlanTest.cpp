#include "LookPlan.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>

namespace {

struct OpenCase {
    const char* Name;
    TLookFacts Facts;
    std::size_t Files;
    bool RingOffered;
    TOpenHow How;
};

const OpenCase kOpens[] = {
    {"NothingOpenedIsAskedByName", {TOpening::None, false}, 16, true, TOpenHow::ByName},
    {"NothingOpenedEvenBelow", {TOpening::None, true}, 16, true, TOpenHow::ByName},
    {"ReadAskedGoTogether", {TOpening::ReadAsked, false}, 16, true, TOpenHow::Together},
    {"ReadAskedGoTogetherEvenBelow", {TOpening::ReadAsked, true}, 2, true, TOpenHow::Together},
    {"ReadCachedGoTogether", {TOpening::ReadCached, false}, 16, true, TOpenHow::Together},
    // Where memory cannot be asked, a byte read may wait for the disk with the run's files locked.
    {"ReadCachedBelowAlone", {TOpening::ReadCached, true}, 16, true, TOpenHow::Alone},
    // Every byte read is read from the disk: the run would wait for it.
    {"ReadEveryAlone", {TOpening::ReadEvery, false}, 16, true, TOpenHow::Alone},
    {"OneFileAlone", {TOpening::ReadAsked, false}, 1, true, TOpenHow::Alone},
    {"NoRingAlone", {TOpening::ReadCached, false}, 16, false, TOpenHow::Alone},
    // A look at a music file's audio reads both its ends: the run would wait for them.
    {"LookingPastTagsAlone", {TOpening::LookPastTags, false}, 16, true, TOpenHow::Alone},
};

TEST(LookPlanTest, HowFilesAreOpened)
{
    for (const OpenCase& row : kOpens)
        EXPECT_EQ(OpenHowOf(row.Facts, row.Files, row.RingOffered), row.How) << row.Name;
}

struct ByteCase {
    const char* Name;
    TLookFacts Facts;
    std::int64_t Size;
    TByteRead When;
};

const ByteCase kBytes[] = {
    {"NothingOpenedNothingRead", {TOpening::None, false}, 1000, TByteRead::WhenAsked},
    {"ReadAskedWhenAsked", {TOpening::ReadAsked, false}, 1000, TByteRead::WhenAsked},
    {"ReadAskedBelowWhenAsked", {TOpening::ReadAsked, true}, 1000, TByteRead::WhenAsked},
    {"ReadCachedIfInMemory", {TOpening::ReadCached, false}, 1, TByteRead::NowIfInMemory},
    {"ReadCachedBelowIfSizeSeen", {TOpening::ReadCached, true}, 1000, TByteRead::NowIfSizeSeen},
    {"ReadEveryNow", {TOpening::ReadEvery, false}, 1000, TByteRead::Now},
    {"ReadEveryBelowNow", {TOpening::ReadEvery, true}, 1000, TByteRead::Now},
    {"PastFourGiBNow", {TOpening::ReadEvery, false}, std::int64_t{5} << 30, TByteRead::Now},
    {"EmptyNeverRead", {TOpening::ReadEvery, false}, 0, TByteRead::WhenAsked},
    {"EmptyNotAskedAbout", {TOpening::ReadCached, false}, 0, TByteRead::WhenAsked},
    {"EmptyBelowNotCounted", {TOpening::ReadCached, true}, 0, TByteRead::WhenAsked},
    // A file whose audio cannot be told is read as a search that reads where sizes repeat reads it.
    {"PastTagsNoAudioIfInMemory", {TOpening::LookPastTags, false}, 1000, TByteRead::NowIfInMemory},
    {"PastTagsNoAudioBelowIfSizeSeen", {TOpening::LookPastTags, true}, 1000, TByteRead::NowIfSizeSeen},
};

TEST(LookPlanTest, WhenTheMiddleByteIsRead)
{
    for (const ByteCase& row : kBytes)
        EXPECT_EQ(ByteReadOf(row.Facts, row.Size), row.When) << row.Name;
}

struct ReadCase {
    const char* Name;
    std::size_t Reads;
    bool RingOffered;
    TReadHow How;
};

const ReadCase kReads[] = {
    {"TwoReadsInFlight", 2, true, TReadHow::InFlight},
    {"ManyReadsInFlight", 64, true, TReadHow::InFlight},
    {"OneReadAlone", 1, true, TReadHow::Alone},
    {"NoRingAlone", 64, false, TReadHow::Alone},
    // The first read in line is of a FUSE file system: its opens wait, many threads open them.
    {"OpensThatWaitAlone", 0, true, TReadHow::Alone},
};

TEST(LookPlanTest, HowTheBytesAskedForAreRead)
{
    for (const ReadCase& row : kReads)
        EXPECT_EQ(ReadHowOf(row.Reads, row.RingOffered), row.How) << row.Name;
}

} // namespace
