#pragma once

#include <functional>
#include <string>
#include <string_view>

// What a write left in the file.
enum class TWriteResult {
    Written,   // the new contents; rewritten in place, perhaps followed by blank lines
    Unchanged, // the old contents, whole; rewritten in place, perhaps followed by blank lines
    Broken,    // rewriting in place failed once the new contents began to go over the old: it may hold
               // part of each
};

// Gives a file new contents without ever leaving it empty or holding less than before, whatever
// fails and whenever the program is killed. The new contents are written beside the file,
// flushed to the disk and renamed over it; a link is followed, so the file it names is the one
// replaced, and the file keeps its mode and owner. Where that cannot be done (the folder takes no
// new files, the owner could not be kept, or the file is mounted where it stands and cannot be
// renamed over) the file is rewritten in place, in steps that each leave it whole: the old text,
// or the new one, followed by blank lines that end as the text's own lines end ("\r\n" or "\n").
// Only a regular file is ever written. No file of the write's own is left behind, but after a
// kill, at most one beside the file, which RemoveLeftoverOfWrite removes.
//
// afterStep, when given, runs after each step that changes the disk: where a test kills the write.
[[nodiscard]] TWriteResult WriteSafely(const std::string& fileName, std::string_view data,
                                       const std::function<void()>& afterStep = {});

// The same, never rewriting in place: true when the file now holds the new contents; otherwise
// it holds what it held.
[[nodiscard]] bool WriteBesideAndRename(const std::string& fileName, std::string_view data);

// Removes the file a write killed between making its new contents and renaming them over the
// old ones left beside the file: a regular file of this user's, never read as settings.
void RemoveLeftoverOfWrite(const std::string& fileName);
