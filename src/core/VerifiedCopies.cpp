#include "VerifiedCopies.h"

void TVerifiedCopies::MarkOnlyThem(TListFindedFiles& files) const
{
    files.ClearSelection();
    for (const int i : Copies)
        files.Items(i).Selected = true;
}

TVerifiedCopies VerifiedCopies(const TListFindedFiles& files, const TMatches& matches)
{
    TVerifiedCopies verified;
    for (int i = 0; i < files.Count(); ++i) {
        const TFindedFile& entry = files.Items(i);
        if (!entry.Duplicate)
            continue;
        const TContent content = matches.ContentOf(entry).value_or(TContent::Unverified);
        if (content == TContent::Same)
            verified.Copies.push_back(i);
        else if (content == TContent::Unverified)
            ++verified.NotVerified;
    }
    return verified;
}
