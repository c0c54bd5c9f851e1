#include "uQuillon.h"

#include "Application.h"
#include "FileNames.h"
#include "ResultsModel.h"
#include "uQuillonAux.h"

#include <QKeyEvent>
#include <QTableView>

namespace {

const QString kConfirmText = QStringLiteral("stergeti fisierul/fisierele selectate ?");

bool IsKeypadMultiply(const QKeyEvent& key)
{
    return key.key() == Qt::Key_Asterisk && key.modifiers().testFlag(Qt::KeypadModifier);
}

} // namespace

bool TFmMain::grKeyDown(const QKeyEvent& key)
{
    const bool command = key.key() == Qt::Key_Insert || key.key() == Qt::Key_Delete || IsKeypadMultiply(key);
    if (!command)
        return false; // arrows, pages and the rest are the grid's own
    if (key.key() == Qt::Key_Insert)
        InsertCommand();
    else if (key.key() == Qt::Key_Delete && !DeleteCommand())
        return true;
    else if (IsKeypadMultiply(key))
        MultiplyCommand(key.modifiers());
    if (gr->isHidden()) {
        gr->show();
        gr->setFocus();
    }
    return true;
}

void TFmMain::InsertCommand()
{
    ToggleRowMark();
    if (CurrentRow() < FModel->EntryCount() - 1)
        SetCurrentRow(CurrentRow() + 1);
}

void TFmMain::MultiplyCommand(Qt::KeyboardModifiers modifiers)
{
    gr->hide();
    const int row = CurrentRow();
    // Shift alone toggles the flagged rows; anything else, Ctrl+Shift included, toggles every row.
    const bool onlyFlagged = (modifiers & ~Qt::KeypadModifier) == Qt::ShiftModifier;
    for (int i = 0; i < FModel->EntryCount(); ++i) {
        TFindedFile& entry = FFiles->Items(i);
        if (!onlyFlagged || entry.Duplicate)
            entry.Selected = !entry.Selected;
    }
    FModel->MarksChanged();
    SetCurrentRow(row);
}

bool TFmMain::DeleteCommand()
{
    if (FEnv.Prompts.MessageBox({QStringLiteral("Confirm"), kConfirmText, TMsgIcon::Question, TMsgButtons::OkCancel,
                                 DeleteWarning()}) != TMsgAnswer::Ok)
        return false;
    // Nothing is read while files go; what was learnt of the others stays.
    StopVerifying();
    bool deleted = true;
    if (FFiles->CountSelected() > 0) {
        FFiles->DeleteSelected();
    } else if (const std::optional<int> current = FModel->Entry(CurrentRow())) {
        const std::string fullName = FFiles->Items(*current).Info.FullName();
        if (!FFiles->DeleteFileAt(*current)) {
            ShowPlainMessage(CannotDeleteMessage(fullName));
            deleted = false;
        }
    }
    if (deleted) {
        FMatches.Build(*FFiles); // before the grid asks it of entries that are gone
        ShowFiles();
    }
    StartVerifying(); // what was not read yet, of the files that are left
    return deleted;
}

void TFmMain::btnAboutClick()
{
    const QString text = QStringList{
        QStringLiteral("Quillon  v 1.1 "),
        QString(),
        QStringLiteral("Program de gasire a fisierelor identice"),
        QStringLiteral("(dar cu nume diferite) , care ocupa inutil"),
        QStringLiteral("spatiu pe hard"),
        QString(),
        QStringLiteral("Proiectat initial pt. mp3-uri , este "),
        QStringLiteral("functional acum pt orice fel de extensii"),
        QString(),
        QString(),
        QString(),
        QStringLiteral("Home: the project's repository, README.md"),
        QStringLiteral("Help: README.md, \"Using it\""),
        QStringLiteral("Reports: the project's issue tracker"),
    }.join(QStringLiteral("\r\n"));
    FEnv.Prompts.MessageBox({QStringLiteral("              Quillon  v 1.1"), text, TMsgIcon::Information, TMsgButtons::Ok});
}
