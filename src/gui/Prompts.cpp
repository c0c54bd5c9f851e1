#include "Prompts.h"

#include "MessageBox.h"

#include <QFileDialog>
#include <QGuiApplication>
#include <QScreen>

namespace {

TMsgAnswer ShowMessageBox(const TMessage& message)
{
    TMessageBox box(message);
    if (message.Buttons == TMsgButtons::OkCancel) {
        // The confirmation stands in the middle of the screen, not of the window.
        box.adjustSize();
        if (const QScreen* screen = QGuiApplication::primaryScreen())
            box.move(screen->availableGeometry().center() - box.rect().center());
    }
    box.exec();
    return box.Answer();
}

} // namespace

TPrompts DesktopPrompts()
{
    TPrompts prompts;
    prompts.MessageBox = ShowMessageBox;
    prompts.SelectDirectory = [](const QString& caption, const QString& startFolder) -> std::optional<QString> {
        const QString folder = QFileDialog::getExistingDirectory(nullptr, caption, startFolder, QFileDialog::ShowDirsOnly);
        if (folder.isEmpty())
            return std::nullopt;
        return folder;
    };
    return prompts;
}
