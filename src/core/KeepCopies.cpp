/*
 * Works out which copies to mark so that those in a chosen folder stay, then writes the marks into
 * the list. KeepCopiesIn leaves the list as it is: it walks the contents that TMatches hands out
 * and gathers found orders, and ApplyTo later adds the missing rows and sets Selected. Between the
 * two, files are known by found order, not by row. Marks and Unmarks leave KeepCopiesIn sorted,
 * which the binary searches in ApplyTo need.
 */
#include "KeepCopies.h"

#include <algorithm>
#include <utility>

void TKeepCopies::ApplyTo(TListFindedFiles& files) const
{
    // The new rows must exist before the loop: a file in Shown is also in Marks, and the loop
    // marks only what Items returns.
    files.ListUnlisted(Shown);
    for (int i = 0; i < files.Count(); ++i) {
        TFindedFile& entry = files.Items(i);
        if (std::binary_search(Marks.begin(), Marks.end(), entry.FoundOrder))
            entry.Selected = true;
        else if (std::binary_search(Unmarks.begin(), Unmarks.end(), entry.FoundOrder))
            entry.Selected = false;
    }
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
    // Row 0 is the lowest second value, so the search lands on the pair of this found order
    // whatever its row. The result is used unchecked: ask only for a listed file.
    const auto entryOf = [&](std::uint32_t foundOrder) -> const TFindedFile& {
        return files.Items(std::lower_bound(byOrder.begin(), byOrder.end(), std::pair{foundOrder, 0})->second);
    };

    TKeepCopies keep;
    std::vector<bool> in;
    matches.ForEachContent(files.SameMusic, [&](std::span<const TMatches::TGroupFile> group, bool verified) {
        in.clear();
        for (const TMatches::TGroupFile& file : group)
            in.push_back(inside(files.Folder(file.Folder)));
        if (std::find(in.begin(), in.end(), true) == in.end())
            return;
        // A content has a listed file: only its first found may not be.
        const auto listed = std::find_if(group.begin(), group.end(), [](const auto& f) { return f.Listed; });
        for (std::size_t f = 0; f < group.size(); ++f) {
            const TMatches::TGroupFile& file = group[f];
            if (!verified) {
                keep.NotVerified += in[f] ? 0 : 1;
            } else if (in[f]) {
                if (file.Listed)
                    keep.Unmarks.push_back(file.FoundOrder);
            } else if (file.Listed) {
                keep.Marks.push_back(file.FoundOrder);
            } else if (const std::optional<TMatchFile> named = matches.FileOf(file.FoundOrder);
                       named && listed != group.end()) {
                keep.Marks.push_back(file.FoundOrder);
                keep.Shown.push_back({file.FoundOrder, named->Name, entryOf(listed->FoundOrder).Probe});
            } else {
                ++keep.NotVerified; // its name is not found yet: it cannot be shown
            }
        }
    });
    std::sort(keep.Marks.begin(), keep.Marks.end());
    std::sort(keep.Unmarks.begin(), keep.Unmarks.end());
    // Counted from the marks as they stand before ApplyTo; a row in Marks or Unmarks is left out,
    // even when its mark would not change.
    for (int i = 0; i < files.Count(); ++i) {
        const std::uint32_t order = files.Items(i).FoundOrder;
        if (files.Items(i).Selected && !std::binary_search(keep.Marks.begin(), keep.Marks.end(), order) &&
            !std::binary_search(keep.Unmarks.begin(), keep.Unmarks.end(), order))
            ++keep.MarksKept;
    }
    return keep;
}
