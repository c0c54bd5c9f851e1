#pragma once

#include "DirScan.h"
#include "uQuillonAux.h"

// The steps of a search that the window and the command line share.

// Adds one file the scan reported: probed, tested against the files before it, appended.
void LocateFile(TListFindedFiles& files, const std::string& path, const TSearchRec& rec);

// After a complete scan: drops the unflagged files when only copies are wanted, sorts by name.
void FinishSearch(TListFindedFiles& files, bool onlyDuplicates);
