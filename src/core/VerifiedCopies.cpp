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
        const std::optional<TMatches::TMatch> match = matches.MatchOf(entry);
        if (!match)
            continue;
        const TContent content = match->Content;
        // The earliest-found file of a content is the one that stays, whichever folder was kept.
        const bool copy = content == TContent::Same && matches.HeldEarlier(entry);
        const bool sameMusic = files.SameMusic && (content == TContent::Same || content == TContent::SameAudio) &&
                               matches.AudioHeldEarlier(entry);
        if (copy || sameMusic)
            verified.Copies.push_back(i);
        else if (content == TContent::Unverified)
            ++verified.NotVerified;
    }
    return verified;
}
