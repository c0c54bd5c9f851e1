#pragma once

#include <QString>

class QWidget;

#include <functional>
#include <optional>
#include <utility>

// One modal message box, described rather than shown, so that tests can answer it.
enum class TMsgIcon { None, Information, Question, Error };
enum class TMsgButtons { Ok, OkCancel, AbortIgnore };
enum class TMsgAnswer { Ok, Cancel, Abort, Ignore };

struct TMessage {
    TMessage(QString caption, QString text, TMsgIcon icon = TMsgIcon::None, TMsgButtons buttons = TMsgButtons::Ok,
             QString informative = {})
        : Caption(std::move(caption)), Text(std::move(text)), Icon(icon), Buttons(buttons),
          Informative(std::move(informative))
    {
    }

    QString Caption;
    QString Text;
    TMsgIcon Icon = TMsgIcon::None;
    TMsgButtons Buttons = TMsgButtons::Ok;
    QString Informative; // a line below the text, when there is more to say
};

// Every modal box and the folder dialog of the program go through here.
struct TPrompts {
    std::function<TMsgAnswer(const TMessage& message)> MessageBox;
    // The chosen folder, or nothing when the user cancelled.
    std::function<std::optional<QString>(const QString& caption, const QString& startFolder)> SelectDirectory;
    // The name to save a file under, or nothing when the user cancelled.
    std::function<std::optional<QString>(const QString& caption, const QString& startName, const QString& filter)>
        SaveFileName;
};

// The real dialogs, on the desktop, each in front of the window parent gives (none while it is
// nothing), so that no desktop puts one behind it.
[[nodiscard]] TPrompts DesktopPrompts(std::function<QWidget*()> parent);
