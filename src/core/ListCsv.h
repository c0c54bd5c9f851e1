#pragma once

#include "Matches.h"
#include "uQuillonAux.h"

#include <string>
#include <string_view>

// The list as a spreadsheet reads it: CSV (RFC 4180), UTF-8, a header line, then a line for each
// listed file in the grid's order: whether it is marked and flagged, its verdict, its name, its
// folder, its size in bytes and its match's full name. Names are written as the grid shows them;
// one a spreadsheet would take for a formula begins with a "'".
[[nodiscard]] std::string ListAsCsv(const TListFindedFiles& files, const TMatches& matches);

// Writes the list to a file whole or not at all (beside it, then renamed over it); false when it
// could not be written.
[[nodiscard]] bool SaveListAs(const std::string& fileName, const TListFindedFiles& files, const TMatches& matches);
