#include "RowVerdict.h"

namespace {

TVerdict VerdictOfContent(TContent content)
{
    switch (content) {
    case TContent::Same: return TVerdict::Copy;
    case TContent::Differs: return TVerdict::LookAlike;
    case TContent::SameAudio: return TVerdict::SameAudio;
    case TContent::Unreadable: return TVerdict::Unreadable;
    case TContent::Unverified: break;
    }
    return TVerdict::NotVerified;
}

} // namespace

TRowVerdict VerdictOf(const TFindedFile& entry, const TMatches& matches)
{
    if (entry.Duplicate) {
        if (const auto match = matches.MatchOf(entry))
            return {VerdictOfContent(match->Content), match->Name, match->FoundOrder};
        return {TVerdict::NotVerified, {}, std::nullopt};
    }
    const std::vector<TMatchFile> same = matches.IdenticalTo(entry.FoundOrder);
    if (same.empty())
        return {};
    return {TVerdict::Copy, same.front().Folder + same.front().Name, same.front().FoundOrder};
}

std::string_view VerdictText(TVerdict verdict)
{
    switch (verdict) {
    case TVerdict::Copy: return "copy";
    case TVerdict::LookAlike: return "look-alike";
    case TVerdict::SameAudio: return "same audio";
    case TVerdict::Unreadable: return "unreadable";
    case TVerdict::NotVerified: return "not verified";
    case TVerdict::None: break;
    }
    return "";
}
