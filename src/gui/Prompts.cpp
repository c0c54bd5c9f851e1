#include "Prompts.h"

#include <QFileDialog>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>

#include <vector>

namespace {

QMessageBox::Icon ToQt(TMsgIcon icon)
{
    switch (icon) {
    case TMsgIcon::Information: return QMessageBox::Information;
    case TMsgIcon::Question: return QMessageBox::Question;
    case TMsgIcon::Error: return QMessageBox::Critical;
    case TMsgIcon::None: break;
    }
    return QMessageBox::NoIcon;
}

struct TButton {
    QAbstractButton* Button;
    TMsgAnswer Answer;
};

std::vector<TButton> AddButtons(QMessageBox& box, TMsgButtons buttons)
{
    switch (buttons) {
    case TMsgButtons::Ok:
        return {{box.addButton(QMessageBox::Ok), TMsgAnswer::Ok}};
    case TMsgButtons::OkCancel: {
        QPushButton* ok = box.addButton(QMessageBox::Ok);
        QPushButton* cancel = box.addButton(QMessageBox::Cancel);
        box.setDefaultButton(ok);
        box.setEscapeButton(cancel);
        return {{ok, TMsgAnswer::Ok}, {cancel, TMsgAnswer::Cancel}};
    }
    case TMsgButtons::AbortIgnore: {
        // Neither is the default: a stray Enter must not decide what happens to the user's files.
        QPushButton* abort = box.addButton(QObject::tr("&Abort"), QMessageBox::RejectRole);
        QPushButton* ignore = box.addButton(QObject::tr("&Ignore"), QMessageBox::AcceptRole);
        abort->setAutoDefault(false);
        ignore->setAutoDefault(false);
        return {{abort, TMsgAnswer::Abort}, {ignore, TMsgAnswer::Ignore}};
    }
    }
    return {};
}

// What closing the box without a button means.
TMsgAnswer ClosedAnswer(TMsgButtons buttons)
{
    switch (buttons) {
    case TMsgButtons::Ok: return TMsgAnswer::Ok;
    case TMsgButtons::OkCancel: return TMsgAnswer::Cancel;
    case TMsgButtons::AbortIgnore: return TMsgAnswer::Ignore;
    }
    return TMsgAnswer::Cancel;
}

TMsgAnswer ShowMessageBox(const TMessage& message)
{
    // The program's texts break their lines with CR LF; a label wants LF alone.
    QString text = message.Text;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QMessageBox box(ToQt(message.Icon), message.Caption, text, QMessageBox::NoButton);
    const std::vector<TButton> buttons = AddButtons(box, message.Buttons);
    if (message.Buttons == TMsgButtons::OkCancel) {
        // The confirmation stands in the middle of the screen, not of the window.
        box.adjustSize();
        if (const QScreen* screen = QGuiApplication::primaryScreen())
            box.move(screen->availableGeometry().center() - box.rect().center());
    }
    box.exec();
    for (const TButton& button : buttons) {
        if (box.clickedButton() == button.Button)
            return button.Answer;
    }
    return ClosedAnswer(message.Buttons);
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
