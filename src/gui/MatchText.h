#pragma once

#include "Matches.h"

#include <QString>

// What the status line says of a flagged file's match.
[[nodiscard]] QString MatchText(const TMatches::TMatch& match);
// What it says of a file that is no longer the one the search found.
[[nodiscard]] QString ChangedText();
