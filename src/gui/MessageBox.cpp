/*
 * Shows a TMessage as a QMessageBox and turns the way it was closed into a TMsgAnswer. The
 * constructor adds the buttons asked for and pairs each with its answer in FAnswers. The key and
 * close handlers then settle what Escape, Enter and the window's close button do for that set of
 * buttons. Answer combines these, so it is meaningful only once the box has been closed.
 */
#include "MessageBox.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QPushButton>

namespace {

QMessageBox::Icon ToQt(TMsgIcon icon)
{
    switch (icon) {
    case TMsgIcon::Information:
        return QMessageBox::Information;
    case TMsgIcon::Question:
        return QMessageBox::Question;
    case TMsgIcon::Error:
        return QMessageBox::Critical;
    case TMsgIcon::None:
        break;
    }
    return QMessageBox::NoIcon;
}

// What closing the box without a button means.
TMsgAnswer ClosedAnswer(TMsgButtons buttons)
{
    switch (buttons) {
    case TMsgButtons::Ok:
        return TMsgAnswer::Ok;
    case TMsgButtons::OkCancel:
        return TMsgAnswer::Cancel;
    case TMsgButtons::AbortIgnore:
        return TMsgAnswer::Ignore;
    }
    return TMsgAnswer::Cancel;
}

// The program's texts break their lines with CR LF; a label wants LF alone.
QString LabelText(const TMessage& message)
{
    QString text = message.Text;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return text;
}

} // namespace

TMessageBox::TMessageBox(const TMessage& message, QWidget* parent)
    : QMessageBox(ToQt(message.Icon), message.Caption, LabelText(message), QMessageBox::NoButton, parent),
      FButtons(message.Buttons)
{
    setInformativeText(message.Informative);
    // The base class was given NoButton, so the buttons come from here alone and each one gets its
    // entry in FAnswers.
    AddButtons();
}

void TMessageBox::AddButtons()
{
    switch (FButtons) {
    case TMsgButtons::Ok:
        FAnswers = {{addButton(QMessageBox::Ok), TMsgAnswer::Ok}};
        break;
    case TMsgButtons::OkCancel: {
        QPushButton* ok = addButton(QMessageBox::Ok);
        QPushButton* cancel = addButton(QMessageBox::Cancel);
        setDefaultButton(ok);
        // Escape and the window's close button now count as a click on Cancel, which Answer finds
        // in FAnswers.
        setEscapeButton(cancel);
        FAnswers = {{ok, TMsgAnswer::Ok}, {cancel, TMsgAnswer::Cancel}};
        break;
    }
    case TMsgButtons::AbortIgnore: {
        // Neither accepts nor rejects the box, so neither becomes the default or the escape button.
        QPushButton* abort = addButton(QObject::tr("&Abort"), QMessageBox::ActionRole);
        QPushButton* ignore = addButton(QObject::tr("&Ignore"), QMessageBox::ActionRole);
        for (QPushButton* button : {abort, ignore})
            button->setAutoDefault(false);
        FAnswers = {{abort, TMsgAnswer::Abort}, {ignore, TMsgAnswer::Ignore}};
        break;
    }
    }
}

TMsgAnswer TMessageBox::Answer() const
{
    // Qt takes the only button of a box as its escape button, so after Escape the clicked button
    // would read as Ok; the flag has to be asked first.
    if (FEscaped)
        return TMsgAnswer::Cancel;
    for (const TButton& button : FAnswers) {
        if (clickedButton() == button.Button)
            return button.Answer;
    }
    // No button of ours was clicked, as when the Abort and Ignore question is closed from its
    // title bar, which gives Ignore.
    return ClosedAnswer(FButtons);
}

void TMessageBox::keyPressEvent(QKeyEvent* event)
{
    const bool strayKey =
        event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Escape;
    // Accepted without reaching the base class, so these keys neither press a button nor close the
    // question.
    if (FButtons == TMsgButtons::AbortIgnore && strayKey) {
        event->accept();
        return;
    }
    // Set before the base class sees the key, since that call may close the box. Another key that
    // arrives here clears it again.
    FEscaped = FButtons == TMsgButtons::Ok && event->key() == Qt::Key_Escape;
    QMessageBox::keyPressEvent(event);
}

void TMessageBox::closeEvent(QCloseEvent* event)
{
    // A message box with no escape button will not close; this question closes, as Ignore.
    if (FButtons == TMsgButtons::AbortIgnore)
        QDialog::closeEvent(event);
    else
        QMessageBox::closeEvent(event);
}
