#pragma once

#include <string>
#include <string_view>

// Gives a file new contents without ever leaving it empty or holding less than before, whatever
// fails and whenever the program is killed. The new contents are written beside the file,
// flushed to the disk and renamed over it; a link is followed, so the file it names is the one
// replaced, and the file keeps its mode and owner. Where the folder takes no new files, or the
// owner could not be kept, the file is rewritten in place, never cut short first: what it grows
// by is written before anything is overwritten, and it is cut only at the end. False, with the
// file as it was (but for a kill in the middle of the in-place rewrite), when it could not be
// written. No temporary file is left behind but, after a kill, at most one beside the file.
[[nodiscard]] bool WriteSafely(const std::string& fileName, std::string_view data);
