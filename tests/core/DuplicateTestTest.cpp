/*
 * Drives TDuplicateTest by hand, with files written as short words instead of a disk. Parse turns
 * the words into records, and ThroughTheStages takes them in found order through the size
 * question, the late reading of an earlier file, the duplicate question and the listing. It
 * returns the flags, reads and first files as one string, which the parameterized test compares
 * with the table. The last test calls the same class directly to follow one probe through removal,
 * being left unlisted and being listed again.
 */
#include "DuplicateTest.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

// A found file as the walk would see it, written "<size><byte>[m|!|c]": its middle byte in memory
// when found (m), or it cannot be opened (!), or it changed before it could be read again (c).
struct FoundFile {
    std::int64_t Size = 0;
    std::uint8_t Byte = 0;
    bool InMemory = false;
    bool CannotOpen = false;
    // Matters only when a later file of the same size makes this one be read; a byte already in
    // memory is used regardless.
    bool ChangedLater = false;
};

std::vector<FoundFile> Parse(const std::string& files)
{
    std::vector<FoundFile> found;
    std::istringstream in(files);
    for (std::string word; in >> word;) {
        FoundFile file;
        std::size_t at = 0;
        // The number ends at the first character that is not a digit, and its length is the index
        // of the byte: "5am" gives size 5, index 1, byte 'a' and then the mark 'm'. So the byte
        // cannot be a digit, and a word without one makes at() throw.
        file.Size = std::stoll(word, &at);
        file.Byte = static_cast<std::uint8_t>(word.at(at));
        for (const char how : word.substr(at + 1)) {
            file.InMemory |= how == 'm';
            file.CannotOpen |= how == '!';
            file.ChangedLater |= how == 'c';
        }
        found.push_back(file);
    }
    return found;
}

// Runs the files through the stages in found order, as a search does, and tells in found order:
// "=" flagged, "-" listed and not flagged, "." not listed; then the earlier files read again, and
// after the search, for each listed file, the found order of the first file not listed that it
// looks like ("-" none).
std::string ThroughTheStages(const std::string& files, bool onlyCopies)
{
    const std::vector<FoundFile> found = Parse(files);
    TDuplicateTest test;
    struct Entry {
        std::uint32_t FoundOrder;
        // Can change after listing: the first file of a size starts unprobed and gets its byte
        // when a second one turns up.
        TFileProbe Probe;
    };
    std::vector<Entry> listed;
    std::string flags, readAgain;
    for (std::uint32_t order = 0; order < found.size(); ++order) {
        const FoundFile& file = found[order];
        TFileProbe probe{file.Size, 0, false};
        // Empty and unopenable files never enter the size table, so they cannot be the first of a
        // size. In "5a! 5a 5a" the file at 1 is therefore the first, and the one at 2 has it read.
        if (!file.CannotOpen && file.Size > 0) {
            const TSizeTable::TAnswer answer =
                test.SizeFound(file.Size, order, file.InMemory ? std::optional(file.Byte) : std::nullopt);
            if (!answer.First) {
                if (answer.ReadEarlier) {
                    // Found orders double as indexes into found, since each file's order is its
                    // position there.
                    const FoundFile& earlier = found[*answer.ReadEarlier];
                    const TFileProbe read = answer.EarlierByte     ? TFileProbe{file.Size, *answer.EarlierByte, true}
                                            : earlier.ChangedLater ? TFileProbe{file.Size, 0, false}
                                                                   : TFileProbe{file.Size, earlier.Byte, true};
                    if (!answer.EarlierByte)
                        readAgain += std::to_string(*answer.ReadEarlier) + (read.Probed ? " " : "? ");
                    // A failed read changes nothing, so the earlier file stays unprobed. If
                    // UnreadRead returns false, the byte goes to the listed entry and is counted
                    // through Listed. This must come before IsDuplicate below: in "5a 5a" the file
                    // at 0 is counted as 5 and 'a' just in time for the file at 1 to be flagged.
                    if (read.Probed && !test.UnreadRead(*answer.ReadEarlier, read)) {
                        for (Entry& entry : listed) {
                            if (entry.FoundOrder == *answer.ReadEarlier)
                                entry.Probe = read;
                        }
                        test.Listed(read);
                    }
                }
                probe = {file.Size, file.Byte, true};
            }
        }
        // Asked before this file is itself counted by Listed, or it would match itself.
        const bool duplicate = test.IsDuplicate(probe);
        if (onlyCopies && !duplicate) {
            test.NotListed({order, 0, order, 0}, probe, !file.CannotOpen);
            flags += '.';
            continue;
        }
        flags += duplicate ? '=' : '-';
        listed.push_back({order, probe});
        test.Listed(probe);
    }
    // Runs once all files are through and before the first files are looked up, with the probes as
    // later reads left them.
    test.KeepMatchable(listed.size(), [&](std::size_t i) -> const TFileProbe& { return listed[i].Probe; });
    std::string firsts;
    for (const Entry& entry : listed) {
        const TUnlistedFile* first = test.UnlistedFirst(entry.Probe);
        firsts += first ? std::to_string(first->FoundOrder) : "-";
    }
    return flags + " | read " + readAgain + "| first " + firsts;
}

struct StagesCase {
    const char* Name;
    const char* Files;
    bool OnlyCopies;
    const char* Expected;
};

// In "5a 7x 5a 7y 5a" the files at 2 and 3 cause the reads of 0 and 1. Only the files at 2 and 4
// are flagged and listed, and both point to 0, hence "first 00".
const StagesCase kStages[] = {
    {"SizesMetOnceAreNeverRead", "1a 2a 3a", false, "--- | read | first ---"},
    {"TheSecondOfASizeHasTheFirstRead", "5a 5a", false, "-= | read 0 | first --"},
    {"TheSameSizeWithAnotherByteIsNoCopy", "5a 5b", false, "-- | read 0 | first --"},
    {"TheFirstIsReadOnceForAllItsSize", "5a 5b 5a 5a", false, "--== | read 0 | first ----"},
    {"AByteInMemoryIsNotReadAgain", "5am 5a", false, "-= | read | first --"},
    {"AFileThatCannotBeOpenedCountsForNothing", "5a! 5a 5a", false, "--= | read 1 | first ---"},
    {"EmptyFilesAreNeverCopies", "0a 0a", false, "-- | read | first --"},
    {"AFirstFileChangedSinceProvesNothing", "5ac 5a 5a", false, "--= | read 0? | first ---"},
    {"SizesOf4GiBAndMore", "4294967296a 4294967296a 4294967295a", false, "-=- | read 0 | first ---"},
    {"OnlyCopiesListTheirFirstsNot", "5a 7x 5a 7y 5a", true, "..=.= | read 0 1 | first 00"},
    {"OnlyCopiesAFirstInMemory", "5am 5a", true, ".= | read | first 0"},
    {"OnlyCopiesNothingKeptWithoutACopy", "5a 5b 6a", true, "... | read 0 | first "},
};

class DuplicateStagesTest : public testing::TestWithParam<StagesCase> {};

TEST_P(DuplicateStagesTest, FlagsReadsAndFirstsFollowFromThePlainRecords)
{
    EXPECT_EQ(ThroughTheStages(GetParam().Files, GetParam().OnlyCopies), GetParam().Expected);
}

// The Name of a case becomes part of the test's name, so it must be unique and made of letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(Cases, DuplicateStagesTest, testing::ValuesIn(kStages),
                         [](const auto& param) { return std::string(param.param.Name); });

TEST(DuplicateStagesTest, AFileGoneNoLongerFlagsTheFilesAfterIt)
{
    TDuplicateTest test;
    const TFileProbe probe{5, 'a', true};
    test.Listed(probe);
    EXPECT_TRUE(test.IsDuplicate(probe));
    EXPECT_EQ(test.Count(probe), 1U);
    test.Removed(probe);
    EXPECT_FALSE(test.IsDuplicate(probe));
    // The order 3 and the inode 30 differ, so the check after Relist shows that the stored record
    // came back, not just its key.
    test.NotListed({3, 0, 30, 0}, probe, true);
    EXPECT_TRUE(test.IsDuplicate(probe)) << "a file not listed still counts";
    ASSERT_NE(test.UnlistedFirst(probe), nullptr);
    EXPECT_EQ(test.Relist(3, probe)->Ino, 30U);
    EXPECT_EQ(test.UnlistedFirst(probe), nullptr) << "listed again";
    test.Clear();
    EXPECT_FALSE(test.IsDuplicate(probe));
}

} // namespace
