/*
 * Fills TUnreadFiles with sparse found orders and checks that Find returns the whole record for
 * each, nothing for the gaps, and that Clear empties it for reuse.
 */
#include "UnreadFiles.h"

#include <gtest/gtest.h>

#include <map>

namespace {

TEST(UnreadFilesTest, EachFileIsFoundByItsFoundOrderWithItsFolderAndIdentity)
{
    // Found orders across the edges of the bit words, with folders that change, come back and
    // hold a single file.
    const std::map<std::uint32_t, std::uint32_t> folderOf = {
        {0, 0}, {63, 0}, {64, 1}, {65, 1}, {127, 2}, {128, 0}, {1000, 3}, {1U << 20, 3}, {(1U << 20) + 1, 4}};
    TUnreadFiles files;
    // The map hands out orders ascending. Each record differs: order 64 gets Ino 1064 and a Stamp
    // with 64 in its upper half, so mixed-up records or a cut stamp show.
    for (const auto& [order, folder] : folderOf)
        files.Add({order, folder, 1000U + order, (std::uint64_t{order} << 32) | 7U});

    for (const auto& [order, folder] : folderOf) {
        const std::optional<TUnlistedFile> file = files.Find(order);
        ASSERT_TRUE(file.has_value()) << order;
        EXPECT_EQ(file->FoundOrder, order);
        EXPECT_EQ(file->Folder, folder) << order;
        EXPECT_EQ(file->Ino, 1000U + order) << order;
        EXPECT_EQ(file->Stamp, (std::uint64_t{order} << 32) | 7U) << order;
    }
    for (const std::uint32_t absent : {1U, 62U, 66U, 129U, 999U, 1001U, (1U << 20) - 1, (1U << 20) + 2, ~0U})
        EXPECT_FALSE(files.Find(absent).has_value()) << absent;

    files.Clear();
    EXPECT_FALSE(files.Find(0).has_value());
    // Order 5 is lower than orders added before Clear, so nothing of the old sequence may linger.
    files.Add({5, 9, 1, 2});
    EXPECT_EQ(files.Find(5)->Folder, 9U) << "usable again after Clear";
}

} // namespace
