#pragma once

#include "Prompts.h"

#include <deque>
#include <functional>
#include <vector>

// Answers the program's dialogs from a queue and records every one of them word for word.
class ScriptedPrompts {
public:
    [[nodiscard]] TPrompts Prompts();

    // Answers for the next message boxes; when none is queued, the first button's answer.
    std::deque<TMsgAnswer> Answers;
    // Answers for the next folder dialogs; an empty one, or none queued, cancels the dialog.
    std::deque<QString> Folders;

    // Answers for the next save dialogs; an empty one, or none queued, cancels the dialog.
    std::deque<QString> SaveNames;

    // Runs as each message box is shown, before it is answered (a test may throw or act here).
    std::function<void(const TMessage&)> OnShow;

    std::vector<TMessage> Shown;
    struct FolderRequest {
        QString Caption;
        QString StartFolder;
    };
    std::vector<FolderRequest> FolderRequests;
    struct SaveRequest {
        QString Caption;
        QString StartName;
        QString Filter;
    };
    std::vector<SaveRequest> SaveRequests;
};

// The prompts the application object reports uncaught errors through, in the GUI tests.
ScriptedPrompts& ApplicationPrompts();
