#include "DeletionRisks.h"

#include "FileOps.h"

#include <algorithm>

namespace {

// Still the file that was read, as a look tells; one that is not is forgotten.
bool StillTheFileRead(TMatches& matches, const TMatchFile& file, TDeletionRisks& risks)
{
    if (!NotTheFoundFile(file.Found()))
        return true;
    matches.Forget(file.FoundOrder);
    risks.Forgot = true;
    return false;
}

} // namespace

TDeletionRisks WeighDeletion(const TListFindedFiles& files, TMatches& matches, const std::vector<int>& going)
{
    TDeletionRisks risks;
    risks.Going = static_cast<int>(going.size());
    std::vector<std::uint32_t> goingOrders;
    for (const int i : going)
        goingOrders.push_back(files.Items(i).FoundOrder);
    std::sort(goingOrders.begin(), goingOrders.end());
    const auto goes = [&](std::uint32_t order) { return std::binary_search(goingOrders.begin(), goingOrders.end(), order); };

    // "Copy of" holds only while its match is the file that was read.
    for (const int i : going) {
        const TFindedFile& entry = files.Items(i);
        if (entry.Duplicate && matches.ContentOf(entry) == TContent::Same) {
            if (const auto match = matches.MatchFileOf(entry))
                StillTheFileRead(matches, *match, risks);
        }
    }
    for (const int i : going) {
        const TFindedFile& entry = files.Items(i);
        switch (entry.Duplicate ? matches.ContentOf(entry).value_or(TContent::Unverified) : TContent::Same) {
        case TContent::Differs: ++risks.LookAlikes; break;
        case TContent::SameAudio: ++risks.SameAudio; break;
        case TContent::Unverified: ++risks.Unverified; break;
        case TContent::Unreadable: ++risks.Unreadable; break;
        case TContent::Same: break;
        }
        if (entry.Probe.Size == 0)
            continue;
        bool keptSafe = false;
        for (const TMatchFile& same : matches.IdenticalTo(entry.FoundOrder)) {
            if (!goes(same.FoundOrder) && StillTheFileRead(matches, same, risks)) {
                keptSafe = true;
                break;
            }
        }
        risks.LastCopies += keptSafe ? 0 : 1;
    }
    return risks;
}
