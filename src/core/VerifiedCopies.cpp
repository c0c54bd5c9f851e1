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
        // No match: the first found of its content, listed to be marked with its copies; it stays.
        const std::optional<TContent> content = matches.ContentOf(entry);
        if (!content)
            continue;
        if (content == TContent::Same)
            verified.Copies.push_back(i);
        else if (content == TContent::Unverified)
            ++verified.NotVerified;
    }
    return verified;
}
