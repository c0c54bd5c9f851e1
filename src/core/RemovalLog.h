#pragma once

#include "RowVerdict.h"

#include <cstdint>
#include <ctime>
#include <string>

// A file Delete or Move to Trash removed, and what was known of it.
struct TRemovedFile {
    std::string FullName;
    std::int64_t Size = 0;
    std::string TrashedAs; // its full name in the Trash; empty when it was deleted
    TVerdict Verdict = TVerdict::None;
    std::string Match; // its match's full name; empty when it had none
};

// The record of every file the window removed, a line a file, appended as each one goes, so that
// what went can be looked up (and a trashed file found) long after. A log past RotateAt bytes is
// renamed to FileName() + ".1" before the next line, replacing the one kept before it.
class TRemovalLog {
public:
    explicit TRemovalLog(std::string fileName) : FFileName(std::move(fileName)) {}

    // $XDG_STATE_HOME/quillon/removed.log, else ~/.local/state/quillon/removed.log; empty when
    // the user has no home folder.
    [[nodiscard]] static std::string OfThisUser();

    static constexpr std::int64_t RotateAt = 10 << 20;

    [[nodiscard]] const std::string& FileName() const { return FFileName; }
    // Appends the file's line, making the log's folders where they are missing; false when the
    // line could not be written whole (nothing of it is left then) or the log is not a regular file.
    [[nodiscard]] bool Append(const TRemovedFile& file, std::time_t when = std::time(nullptr)) const;

private:
    std::string FFileName;
};

// A file's line: the time in local time with its offset from UTC (ISO 8601), "deleted" or
// "trashed " and the file's name in the Trash, the size, the full name, the verdict and the
// match, separated by tabs, names as the grid shows them with every control character escaped.
[[nodiscard]] std::string RemovalLine(const TRemovedFile& file, std::time_t when);
