/*
 * Remembers the probes of the files a search found, so that a later look-alike can be told and its
 * first file named. Listed and unlisted files share one index, which answers with found orders;
 * the records of unlisted files lie in stores of their own, where those orders are looked up.
 * KeepMatchable cuts these stores down to the files that a listed one may match. Unlist and Relist
 * then move single files between the two sides.
 */
#include "DuplicateTest.h"

#include <algorithm>

void TDuplicateTest::Listed(const TFileProbe& probe)
{
    if (probe.Probed)
        FIndex.Add(probe);
}

void TDuplicateTest::NotListed(const TUnlistedFile& file, const TFileProbe& probe, bool opened)
{
    if (probe.Probed) {
        FUnlisted.Add(file);
        FIndex.AddUnlisted(probe, file.FoundOrder);
        if (probe.ByAudio())
            FAudioSizes.Add(file.FoundOrder, probe.Size);
    } else if (opened && probe.Size > 0) {
        // Opened but not probed: kept aside until UnreadRead brings its probe. An empty file is
        // not kept.
        FUnread.Add(file);
    }
}

bool TDuplicateTest::UnreadRead(std::uint32_t foundOrder, const TFileProbe& probe)
{
    const std::optional<TUnlistedFile> file = FUnread.Find(foundOrder);
    if (!file)
        return false;
    if (probe.Probed) {
        FUnlisted.Add(*file);
        FIndex.AddUnlisted(probe, foundOrder);
    }
    // True says that the file was waiting here, even if its probe failed again.
    return true;
}

void TDuplicateTest::Unlist(const std::vector<TLeaving>& files)
{
    for (const auto& [file, probe] : files) {
        FIndex.Unlist(probe, file.FoundOrder);
        FUnlisted.Add(file);
        if (probe.ByAudio())
            FSizesByAudio.Add({file.FoundOrder, probe.Size});
    }
    // Put in order once after the loop, not at each file added.
    FUnlisted.PutInOrder();
    FSizesByAudio.PutInOrder();
}

void TDuplicateTest::KeepMatchable(std::size_t count, const std::function<const TFileProbe&(std::size_t)>& listed)
{
    std::vector<std::uint32_t> firsts; // of the look-alike keys, the files not listed
    for (std::size_t i = 0; i < count; ++i) {
        const TFileProbe& probe = listed(i);
        if (const auto first = FIndex.UnlistedFirst(probe); first && probe.Probed)
            firsts.push_back(*first);
    }
    // Sorted for the binary searches below.
    std::ranges::sort(firsts);
    for (const std::uint32_t first : firsts) {
        if (const std::optional<std::int64_t> size = FAudioSizes.Find(first))
            FSizesByAudio.Add({first, *size});
    }
    // Cleared only now, as the loop above has just taken from it the sizes still needed.
    FAudioSizes.Clear();
    FUnread.Clear();
    FUnlisted.PutInOrder();
    FUnlisted.KeepOnly([&](const TUnlistedFile& file) { return std::ranges::binary_search(firsts, file.FoundOrder); });
    FSizesByAudio.PutInOrder();
    FSizesByAudio.KeepOnly(
        [&](const TUnlistedSize& file) { return std::ranges::binary_search(firsts, file.FoundOrder); });
}

const TUnlistedFile* TDuplicateTest::UnlistedFirst(const TFileProbe& probe) const
{
    const std::optional<std::uint32_t> order = FIndex.UnlistedFirst(probe);
    return order ? FUnlisted.Find(*order) : nullptr;
}

std::int64_t TDuplicateTest::UnlistedSize(std::uint32_t foundOrder, const TFileProbe& probe) const
{
    // Look-alikes not known by their audio have equal sizes, so the probe's own size answers.
    // Otherwise -1 says the size is not known.
    if (!probe.ByAudio())
        return probe.Size;
    if (const TUnlistedSize* file = FSizesByAudio.Find(foundOrder))
        return file->Size;
    return FAudioSizes.Find(foundOrder).value_or(-1);
}

std::optional<TUnlistedFile> TDuplicateTest::Relist(std::uint32_t foundOrder, const TFileProbe& probe)
{
    const TUnlistedFile* unlisted = FUnlisted.Find(foundOrder);
    if (!unlisted || FIndex.UnlistedFirst(probe) != foundOrder)
        return std::nullopt;
    // Only the index changes here. The record stays in its store until Relisted drops a whole
    // batch in one pass.
    FIndex.Relist(probe);
    return *unlisted;
}

void TDuplicateTest::Relisted(const std::vector<std::uint32_t>& foundOrders)
{
    if (foundOrders.empty())
        return;
    std::vector<std::uint32_t> listed = foundOrders;
    std::ranges::sort(listed);
    FUnlisted.KeepOnly([&](const TUnlistedFile& file) { return !std::ranges::binary_search(listed, file.FoundOrder); });
    FSizesByAudio.KeepOnly(
        [&](const TUnlistedSize& file) { return !std::ranges::binary_search(listed, file.FoundOrder); });
}

void TDuplicateTest::Removed(const TFileProbe& probe)
{
    if (probe.Probed)
        FIndex.Remove(probe);
}

void TDuplicateTest::Clear()
{
    FSizes.Clear();
    FIndex.Clear();
    FUnlisted.Clear();
    FAudioSizes.Clear();
    FSizesByAudio.Clear();
    FUnread.Clear();
}
