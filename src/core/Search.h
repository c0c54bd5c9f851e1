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

// Sets the scan to open every file it finds and to read a middle byte only where a size repeats
// (or at once, when it is already in memory): an earlier file of the size not read yet is found
// again, and what is read of it learnt, through the list. Where the list asks for the same music
// with other tags (SameMusic) and the scan's mask is of a kind of music (*.mp3, *.flac), a file
// whose audio can be told is known by its audio. Set the scan's mask first.
void ReadWhereSizesRepeat(TVrDirScan& scan, TListFindedFiles& files);

// Adds one file the scan reported: tested against the files before it, appended; when only
// copies are wanted, a file that is none is counted, not listed. A file that cannot be opened
// is named to the user.
void LocateFile(TListFindedFiles& files, const std::string& path, const TSearchRec& rec, bool onlyDuplicates);

// The file a scan could not read again, as the user is told of it: its full name, or where it
// was when its name was not kept.
[[nodiscard]] std::string ReadFailureName(const TReadFailure& failure);

// After a complete scan: drops the unflagged files when only copies are wanted, sorts by name.
void FinishSearch(TListFindedFiles& files, bool onlyDuplicates);
