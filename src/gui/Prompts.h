#pragma once

#include <QString>

#include <functional>
#include <optional>

// One modal message box, described rather than shown, so that tests can answer it.
enum class TMsgIcon { None, Information, Question, Error };
enum class TMsgButtons { Ok, OkCancel, AbortIgnore };
enum class TMsgAnswer { Ok, Cancel, Abort, Ignore };

struct TMessage {
    QString Caption;
    QString Text;
    TMsgIcon Icon = TMsgIcon::None;
    TMsgButtons Buttons = TMsgButtons::Ok;
};

// Every modal box and the folder dialog of the program go through here.
struct TPrompts {
    std::function<TMsgAnswer(const TMessage& message)> MessageBox;
    // The chosen folder, or nothing when the user cancelled.
    std::function<std::optional<QString>(const QString& caption, const QString& startFolder)> SelectDirectory;
};

// The real dialogs, on the desktop.
[[nodiscard]] TPrompts DesktopPrompts();
