#pragma once

#include "Matches.h"

#include <QString>

// What the status line says of a flagged file's match.
[[nodiscard]] QString MatchText(const TMatches::TMatch& match);
