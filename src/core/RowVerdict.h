#pragma once

#include "Matches.h"
#include "uQuillonAux.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// What is known of a listed file's bytes beside another file's.
enum class TVerdict : std::uint8_t {
    None,        // a file not flagged, not known to hold another file's bytes
    Copy,        // the same bytes as its match
    LookAlike,   // the same size and middle byte as its match, other contents
    SameAudio,   // the same audio as its match under other tags
    Unreadable,  // it, or every file it looks like, could not be read
    NotVerified, // flagged, not read yet
    Changed,     // no longer the file the search found
};

struct TRowVerdict {
    TVerdict Verdict = TVerdict::None;
    std::string Match; // the match's full name; empty when it has none
    std::optional<std::uint32_t> MatchOrder;
};

// A flagged file's verdict is its match's. The first found of its group (not flagged, or listed
// by keeping a folder) has a match too once reading found a later file holding its bytes: the one that stays (in the
// folder kept, else the earliest found), so that a record of its removal says what still holds them.
// When the search looked for the same music with other tags, it has the same audio as the file
// of its audio that stays, where none holds its bytes.
[[nodiscard]] TRowVerdict VerdictOf(const TFindedFile& entry, const TMatches& matches);

// The match of a row marked "=", as the grid and the status line tell it: for the first found of
// its content, listed by keeping a folder, the file holding its bytes (or its audio) that stays.
[[nodiscard]] std::optional<TMatches::TMatch> RowMatchOf(const TFindedFile& entry, const TMatches& matches);

// The file of a row's match, where it is and what the search saw of it; nothing when the row
// has no match, or its match's name is not known (a match not listed on another device than
// the row's file is looked for in its folder).
[[nodiscard]] std::optional<TFoundFileNames> MatchFileOf(const TFindedFile& entry, const TMatches& matches);

// The verdict in words, as the saved list and the record of removed files give it.
[[nodiscard]] std::string_view VerdictText(TVerdict verdict);
