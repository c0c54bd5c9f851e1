#pragma once

#include <functional>
#include <string>
#include <string_view>

// Gives a file new contents without ever leaving it empty or holding less than before, whatever
// fails and whenever the program is killed. The new contents are written beside the file,
// flushed to the disk and renamed over it; a link is followed, so the file it names is the one
// replaced, and the file keeps its mode and owner. Where that cannot be done (the folder takes no
// new files, the owner could not be kept, or the file is mounted where it stands and cannot be
// renamed over) the file is rewritten in place, in steps that each leave it whole: the old text,
// or the new one followed by blank lines. Only a regular file is ever written. False, with the
// file as it was, when it could not be written; no file of the write's own is left behind, but
// after a kill, at most one beside the file, which RemoveLeftoverOfWrite removes.
//
// afterStep, when given, runs after each step that changes the disk: where a test kills the write.
[[nodiscard]] bool WriteSafely(const std::string& fileName, std::string_view data,
                               const std::function<void()>& afterStep = {});

// Removes the file a write killed between making its new contents and renaming them over the
// old ones left beside the file: a regular file of this user's, never read as settings.
void RemoveLeftoverOfWrite(const std::string& fileName);
