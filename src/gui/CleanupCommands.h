#pragma once

#include "Prompts.h"

#include <QString>

#include <functional>
#include <optional>
#include <string>
#include <vector>

class TFindedFile;
class TListFindedFiles;
class TMatches;

// What the clean-up commands ask of the window they work in.
struct TCleanupWindow {
    // The entry on the grid's current row, if any.
    std::function<std::optional<int>()> CurrentEntry;
    // Makes the row of an entry the current one.
    std::function<void(int entry)> MakeCurrent;
    // The files a command acts on: the marked ones, else the current row's.
    std::function<std::vector<int>()> ChosenEntries;
    // The list's marks changed: the grid shows them.
    std::function<void()> MarksChanged;
    // The rows' verdicts changed (another file stays): the grid shows them.
    std::function<void()> VerdictsChanged;
    // The grid lets go of the entries before the list's rows change, and shows them again after,
    // with their marks and matches.
    std::function<void()> ReleaseRows;
    std::function<void()> RowsChanged;
    // The status line says the current row's match again.
    std::function<void()> ShowMatch;
    // The status line says what a command did.
    std::function<void(const QString& text)> ShowMessage;
};

// The clean-up helpers of the grid: marking by what reading found (keep a folder, the verified
// copies), going to the match, copying and saving the list, and the record of what went.
class TCleanupCommands {
public:
    TCleanupCommands(TListFindedFiles& files, TMatches& matches, TPrompts prompts, std::string removalLogName,
                     TCleanupWindow window);

    void KeepFolder();
    void MarkVerified();
    void GoToMatch();
    void CopyPaths();
    void SaveList();
    // Records a file Delete or Move to Trash removed; a record that cannot be written stops nothing.
    void RecordRemoval(const TFindedFile& entry, const std::string& trashedAs);
    // Says once, after a command, that what it removed could not be recorded.
    void TellUnrecordedRemovals();

private:
    TListFindedFiles& FFiles;
    TMatches& FMatches;
    TPrompts FPrompts;
    std::string FRemovalLogName;
    TCleanupWindow FWindow;
    QString FListName;                // where the list was last saved
    bool FUnrecordedRemovals = false; // a removal of the running command could not be recorded
};
