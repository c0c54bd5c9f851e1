#pragma once

#include "DirScan.h"
#include "uQuillonAux.h"

#include <string>

// The steps of a search that the window and the command line share.

// The folder to search: a relative name is taken from the current folder.
[[nodiscard]] std::string SearchFolder(const std::string& folder);

// The scanner's mask for an extension: "*." + the extension without surrounding blanks, so that
// an empty extension asks for names without one.
[[nodiscard]] std::string SearchMask(const std::string& extension);

// Adds one file the scan reported: probed (unless the scan did), tested against the files
// before it, appended; when only copies are wanted, a file that is none is counted, not listed.
void LocateFile(TListFindedFiles& files, const std::string& path, const TSearchRec& rec, bool onlyDuplicates);

// After a complete scan: drops the unflagged files when only copies are wanted, sorts by name.
void FinishSearch(TListFindedFiles& files, bool onlyDuplicates);
