#include "KeepCopies.h"

#include <algorithm>
#include <utility>

void TKeepCopies::ApplyTo(TListFindedFiles& files) const
{
    for (const int i : Marks)
        files.Items(i).Selected = true;
    for (const int i : Unmarks)
        files.Items(i).Selected = false;
}

TKeepCopies KeepCopiesIn(const TListFindedFiles& files, const TMatches& matches,
                         const std::function<bool(const TFolder&)>& inside)
{
    // The contents know files by found order; the list is in name order.
    std::vector<std::pair<std::uint32_t, int>> byOrder;
    byOrder.reserve(static_cast<std::size_t>(files.Count()));
    for (int i = 0; i < files.Count(); ++i)
        byOrder.emplace_back(files.Items(i).FoundOrder, i);
    std::sort(byOrder.begin(), byOrder.end());
    const auto entryOf = [&](std::uint32_t foundOrder) {
        return std::lower_bound(byOrder.begin(), byOrder.end(), std::pair{foundOrder, 0})->second;
    };

    TKeepCopies keep;
    std::vector<bool> in;
    matches.ForEachContent([&](std::span<const TMatches::TGroupFile> group, bool verified) {
        in.clear();
        for (const TMatches::TGroupFile& file : group)
            in.push_back(inside(files.Folder(file.Folder)));
        if (std::find(in.begin(), in.end(), true) == in.end())
            return;
        for (std::size_t f = 0; f < group.size(); ++f) {
            if (!group[f].Listed)
                continue;
            if (!verified)
                keep.NotVerified += in[f] ? 0 : 1;
            else
                (in[f] ? keep.Unmarks : keep.Marks).push_back(entryOf(group[f].FoundOrder));
        }
    });
    std::sort(keep.Marks.begin(), keep.Marks.end());
    std::sort(keep.Unmarks.begin(), keep.Unmarks.end());
    return keep;
}
