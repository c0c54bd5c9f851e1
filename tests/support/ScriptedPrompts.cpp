/*
 * Fills a TPrompts with handlers that record each request and then take the next queued answer, so
 * a test runs without real dialogs. The handlers capture this object, which must outlive them and
 * stay at its address.
 */
#include "ScriptedPrompts.h"

namespace {

TMsgAnswer FirstButton(TMsgButtons buttons)
{
    switch (buttons) {
    case TMsgButtons::Ok:
    case TMsgButtons::OkCancel:
        return TMsgAnswer::Ok;
    case TMsgButtons::AbortIgnore:
        return TMsgAnswer::Abort;
    }
    return TMsgAnswer::Ok;
}

} // namespace

TPrompts ScriptedPrompts::Prompts()
{
    TPrompts prompts;
    prompts.MessageBox = [this](const TMessage& message) {
        // Recorded before OnShow runs, so a throw there leaves the message in Shown and its queued
        // answer unused.
        Shown.push_back(message);
        if (OnShow)
            OnShow(message);
        if (Answers.empty())
            return FirstButton(message.Buttons);
        const TMsgAnswer answer = Answers.front();
        Answers.pop_front();
        return answer;
    };
    prompts.SelectDirectory = [this](const QString& caption, const QString& startFolder) -> std::optional<QString> {
        FolderRequests.push_back({caption, startFolder});
        if (Folders.empty())
            return std::nullopt;
        const QString folder = Folders.front();
        Folders.pop_front();
        // An empty entry is used up as a cancel: with "" and "/x" queued, the first dialog is
        // cancelled and the second gives "/x".
        return folder.isEmpty() ? std::nullopt : std::optional<QString>(folder);
    };
    prompts.SaveFileName = [this](const QString& caption, const QString& startName,
                                  const QString& filter) -> std::optional<QString> {
        SaveRequests.push_back({caption, startName, filter});
        if (SaveNames.empty())
            return std::nullopt;
        const QString name = SaveNames.front();
        SaveNames.pop_front();
        return name.isEmpty() ? std::nullopt : std::optional<QString>(name);
    };
    return prompts;
}
