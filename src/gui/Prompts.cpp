/*
 * Fills a TPrompts with functions that open real Qt dialogs and return once the user has answered.
 * Each keeps its own copy of the parent function and calls it only as its dialog opens, so the set
 * can be built before there is a window.
 */
#include "Prompts.h"

#include "MessageBox.h"

#include <QFileDialog>
#include <QGuiApplication>
#include <QScreen>

namespace {

TMsgAnswer ShowMessageBox(const TMessage& message, QWidget* parent)
{
    TMessageBox box(message, parent);
    if (message.Buttons == TMsgButtons::OkCancel) {
        // The confirmation stands in the middle of the screen, not of the window.
        box.adjustSize();
        // The size must be settled first, since half of it is taken off the area's centre: a 400
        // by 200 box on a 1920 by 1080 area lands at (760, 440).
        if (const QScreen* screen = QGuiApplication::primaryScreen())
            box.move(screen->availableGeometry().center() - box.rect().center());
    }
    box.exec();
    return box.Answer();
}

} // namespace

TPrompts DesktopPrompts(std::function<QWidget*()> parent)
{
    TPrompts prompts;
    prompts.MessageBox = [parent](const TMessage& message) { return ShowMessageBox(message, parent()); };
    prompts.SelectDirectory = [parent](const QString& caption, const QString& startFolder) -> std::optional<QString> {
        const QString folder =
            QFileDialog::getExistingDirectory(parent(), caption, startFolder, QFileDialog::ShowDirsOnly);
        // Qt gives an empty string on cancel.
        if (folder.isEmpty())
            return std::nullopt;
        return folder;
    };
    prompts.SaveFileName = [parent](const QString& caption, const QString& startName,
                                    const QString& filter) -> std::optional<QString> {
        const QString name = QFileDialog::getSaveFileName(parent(), caption, startName, filter);
        if (name.isEmpty())
            return std::nullopt;
        return name;
    };
    return prompts;
}
