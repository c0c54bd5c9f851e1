#include "RowVerdict.h"

#include "FolderList.h"

#include <utility>

namespace {

TVerdict VerdictOfContent(TContent content)
{
    switch (content) {
    case TContent::Same:
        return TVerdict::Copy;
    case TContent::Differs:
        return TVerdict::LookAlike;
    case TContent::SameAudio:
        return TVerdict::SameAudio;
    case TContent::Unreadable:
        return TVerdict::Unreadable;
    case TContent::Changed:
        return TVerdict::Changed;
    case TContent::Unverified:
        break;
    }
    return TVerdict::NotVerified;
}

// Of the other files read to have the same audio as the entry's under other tags, the one that
// stays: in the folder kept, else the earliest found.
std::optional<TMatchFile> SameMusicThatStays(const TFindedFile& entry, const TMatches& matches)
{
    const std::uint32_t audio = matches.SameAudioAs(entry.FoundOrder);
    std::optional<TMatchFile> music;
    for (const TMatches::TLookAlike& other : matches.LookAlikesOf(entry.FoundOrder)) {
        if (other.Kinship != TKinship::Other || matches.SameAudioAs(other.FoundOrder) != audio ||
            (music && !matches.Kept(other.FoundOrder)))
            continue;
        if (std::optional<TMatchFile> file = matches.FileOf(other.FoundOrder)) {
            music = std::move(file);
            if (matches.Kept(other.FoundOrder))
                break;
        }
    }
    return music;
}

} // namespace

TRowVerdict VerdictOf(const TFindedFile& entry, const TMatches& matches)
{
    if (entry.Duplicate) {
        if (const auto match = matches.MatchOf(entry))
            return {VerdictOfContent(match->Content), match->Name, match->FoundOrder};
    }
    // A file found first (listed by keeping a folder, or not flagged) is a copy too, of the other
    // file read to hold its bytes that stays: in the folder kept, else the earliest found.
    std::optional<TMatchFile> same;
    for (const TMatches::TLookAlike& other : matches.LookAlikesOf(entry.FoundOrder)) {
        if (other.Kinship != TKinship::Same || (same && !matches.Kept(other.FoundOrder)))
            continue;
        if (std::optional<TMatchFile> file = matches.FileOf(other.FoundOrder)) {
            same = std::move(file);
            if (matches.Kept(other.FoundOrder))
                break;
        }
    }
    if (same)
        return {TVerdict::Copy, same->Folder + same->Name, same->FoundOrder};
    // When the search looked for the same music with other tags, the audio is its content: it has
    // the audio of the file that stays, where none holds its bytes.
    if (matches.SameMusic()) {
        if (std::optional<TMatchFile> music = SameMusicThatStays(entry, matches))
            return {TVerdict::SameAudio, music->Folder + music->Name, music->FoundOrder};
    }
    if (entry.Duplicate)
        return {TVerdict::NotVerified, {}, std::nullopt};
    return {};
}

std::optional<TMatches::TMatch> RowMatchOf(const TFindedFile& entry, const TMatches& matches)
{
    if (!entry.Duplicate)
        return std::nullopt;
    if (std::optional<TMatches::TMatch> match = matches.MatchOf(entry))
        return match;
    TRowVerdict verdict = VerdictOf(entry, matches);
    if (verdict.Verdict != TVerdict::Copy && verdict.Verdict != TVerdict::SameAudio)
        return std::nullopt;
    const TContent content = verdict.Verdict == TVerdict::Copy ? TContent::Same : TContent::SameAudio;
    return TMatches::TMatch{content, std::move(verdict.Match), *verdict.MatchOrder};
}

namespace {

// The name a file not listed has now in its folder, found by its identity; empty when none has.
std::string NameFoundBy(const TMatchFile& file)
{
    const TFd folder = OpenTheFolder(file.Folder, file.FolderId);
    const std::optional<TFolderNames> listing = folder.Valid() ? TFolderNames::List(folder.Get()) : std::nullopt;
    const std::vector<std::string> names =
        listing ? NamesOf(folder.Get(), *listing, {file.Identity}) : std::vector<std::string>{};
    return names.empty() ? std::string() : names.front();
}

} // namespace

std::optional<TFoundFileNames> MatchFileOf(const TFindedFile& entry, const TMatches& matches)
{
    const std::optional<std::uint32_t> order = VerdictOf(entry, matches).MatchOrder;
    std::optional<TMatchFile> match = order ? matches.PlaceOf(*order) : std::nullopt;
    if (!match)
        return std::nullopt;
    // A match not listed whose name reading has not found yet is looked for now, where it can be
    // the same file as the row's (on another device: see TMatchLook).
    if (match->Name.empty() && match->Identity.Id.Dev != entry.Identity().Id.Dev)
        match->Name = NameFoundBy(*match);
    if (match->Name.empty())
        return std::nullopt;
    return TFoundFileNames{match->Folder, match->FolderId, match->Name, match->Identity};
}

std::string_view VerdictText(TVerdict verdict)
{
    switch (verdict) {
    case TVerdict::Copy:
        return "copy";
    case TVerdict::LookAlike:
        return "look-alike";
    case TVerdict::SameAudio:
        return "same audio";
    case TVerdict::Unreadable:
        return "unreadable";
    case TVerdict::NotVerified:
        return "not verified";
    case TVerdict::Changed:
        return "changed since the search";
    case TVerdict::None:
        break;
    }
    return "";
}
