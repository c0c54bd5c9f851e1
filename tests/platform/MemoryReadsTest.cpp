/*
 * Drives TMemoryReads by hand: Read reports whether a byte was in memory, AskFirst then says how
 * many following files should be asked about first, and Refuses and Answers keep note of devices.
 * Order matters, as the counts build on earlier misses.
 */
#include "MemoryReads.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// How many files in a row are asked about first, from now on.
unsigned AskedInARow(TMemoryReads& reads)
{
    unsigned asked = 0;
    // Asking uses up the count, so a second call without a new miss would return 0.
    while (reads.AskFirst())
        ++asked;
    return asked;
}

TEST(MemoryReadsTest, MissesInARowAreAskedAboutForLongerAndAByteThereStartsAgain)
{
    TMemoryReads reads;
    EXPECT_EQ(AskedInARow(reads), 0U) << "read straight away until a miss";
    struct Case {
        bool WasThere;
        unsigned Asked; // the files asked about first after it
    };
    const std::vector<Case> cases = {
        {false, 64}, {false, 128}, {false, 256}, {true, 0}, {false, 64},
    };
    for (const Case& c : cases) {
        reads.Read(c.WasThere);
        EXPECT_EQ(AskedInARow(reads), c.Asked) << (c.WasThere ? "there" : "missed");
    }
    for (int miss = 0; miss < 20; ++miss)
        reads.Read(false);
    reads.Read(false);
    EXPECT_EQ(AskedInARow(reads), TMemoryReads::MaxAskAfterMiss) << "at most";
}

TEST(MemoryReadsTest, ADeviceThatRefusesIsRememberedAndTheLastPlaceChangesHands)
{
    TMemoryReads reads;
    EXPECT_TRUE(reads.Answers(0)) << "every device, until one refuses";
    // Device 7 refuses twice but takes one place. 0, 7, 8 and 9 fill four places, then 10 takes
    // over the last, 9's.
    for (const std::uint64_t device : {0U, 7U, 7U, 8U, 9U, 10U})
        reads.Refuses(device);
    for (const std::uint64_t device : {0U, 7U, 8U, 10U})
        EXPECT_FALSE(reads.Answers(device)) << device;
    EXPECT_TRUE(reads.Answers(9)) << "its place went to the next that refused";
    EXPECT_TRUE(reads.Answers(11));
}

} // namespace
