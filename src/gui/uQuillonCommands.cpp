#include "uQuillon.h"

#include "Application.h"
#include "CleanupCommands.h"
#include "DeletionRisks.h"
#include "FileNames.h"
#include "ResultsGrid.h"
#include "ResultsModel.h"
#include "uQuillonAux.h"

#include <QAction>
#include <QCoreApplication>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMenu>
#include <QTableView>

#include <algorithm>
#include <optional>

namespace {

const QString kConfirmText = QStringLiteral("stergeti fisierul/fisierele selectate ?");
const QString kTrashText = QStringLiteral("Move the marked file(s) to the Trash?");

// The keypad's own key symbols for its asterisk, slash and minus, which some platforms (Qt's
// Wayland plugin) send without the keypad modifier; the main keyboard's keys have others.
constexpr quint32 KeypadMultiplySymbol = 0xFFAA;
constexpr quint32 KeypadSubtractSymbol = 0xFFAD;
constexpr quint32 KeypadDivideSymbol = 0xFFAF;

bool IsKeypadKey(const QKeyEvent& key, Qt::Key which, quint32 symbol)
{
    return key.key() == which && (key.modifiers().testFlag(Qt::KeypadModifier) || key.nativeVirtualKey() == symbol);
}

bool IsKeypadMultiply(const QKeyEvent& key)
{
    return IsKeypadKey(key, Qt::Key_Asterisk, KeypadMultiplySymbol);
}

// A keypad key pressed alone.
bool IsKeypadKeyAlone(const QKeyEvent& key, Qt::Key which, quint32 symbol)
{
    return IsKeypadKey(key, which, symbol) && (key.modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

bool IsInsert(const QKeyEvent& key)
{
    return key.key() == Qt::Key_Insert;
}

// Ctrl+Delete, not Shift+Delete: desktops give Shift+Delete to deleting for good.
bool IsCtrlDelete(const QKeyEvent& key)
{
    return key.key() == Qt::Key_Delete && key.modifiers().testFlag(Qt::ControlModifier);
}

bool IsDelete(const QKeyEvent& key)
{
    return key.key() == Qt::Key_Delete && !key.modifiers().testFlag(Qt::ControlModifier);
}

// Shift alone with keypad * marks the flagged rows; anything else, Ctrl+Shift included, every row.
bool IsShiftKeypadMultiply(const QKeyEvent& key)
{
    return IsKeypadMultiply(key) && (key.modifiers() & ~Qt::KeypadModifier) == Qt::ShiftModifier;
}

bool IsOtherKeypadMultiply(const QKeyEvent& key)
{
    return IsKeypadMultiply(key) && !IsShiftKeypadMultiply(key);
}

bool IsKeypadDivide(const QKeyEvent& key)
{
    return IsKeypadKeyAlone(key, Qt::Key_Slash, KeypadDivideSymbol);
}

bool IsKeypadSubtract(const QKeyEvent& key)
{
    return IsKeypadKeyAlone(key, Qt::Key_Minus, KeypadSubtractSymbol);
}

bool IsCopy(const QKeyEvent& key)
{
    return key.matches(QKeySequence::Copy);
}

bool IsSave(const QKeyEvent& key)
{
    return key.matches(QKeySequence::Save);
}

bool Always(const TFmMain& /*form*/)
{
    return true;
}

// The first command a menu offers: no separator, none that is disabled.
QAction* FirstCommand(const QMenu& menu)
{
    for (QAction* action : menu.actions())
        if (!action->isSeparator() && action->isEnabled())
            return action;
    return nullptr;
}

// Where the README is: installed beside the program's share folder, or the project's own.
QString ReadmeName()
{
    const QString installed =
        QCoreApplication::applicationDirPath() + QStringLiteral("/../share/doc/quillon/README.md");
    return QFileInfo::exists(installed) ? QFileInfo(installed).canonicalFilePath()
                                        : QStringLiteral("README.md, in the project's repository");
}

} // namespace

std::span<const TFmMain::TGridCommand> TFmMain::GridCommands()
{
    static const TGridCommand commands[] = {
        {"mnMark", "&Mark or Unmark This File", QKeySequence(Qt::Key_Insert), IsInsert, Always,
         [](TFmMain& form) { form.InsertCommand(); }, false},
        {"mnMarkAll", "Mark or Unmark &All Files", QKeySequence(Qt::KeypadModifier | Qt::Key_Asterisk),
         IsOtherKeypadMultiply, Always, [](TFmMain& form) { form.MultiplyCommand(false); }, false},
        {"mnMarkFlagged", "Mark or Unmark the &Flagged Files",
         QKeySequence(Qt::KeypadModifier | Qt::ShiftModifier | Qt::Key_Asterisk), IsShiftKeypadMultiply, Always,
         [](TFmMain& form) { form.MultiplyCommand(true); }, false},
        {"mnMarkVerified", "Mark the &Verified Copies", QKeySequence(), nullptr, Always,
         [](TFmMain& form) { form.MarkVerifiedCommand(); }, false},
        {"mnKeepFolder", "&Keep the Copies in a Folder…", QKeySequence(Qt::KeypadModifier | Qt::Key_Slash),
         IsKeypadDivide, Always, [](TFmMain& form) { form.KeepFolderCommand(); }, false},
        {"mnGoToMatch", "&Go to the Match", QKeySequence(Qt::KeypadModifier | Qt::Key_Minus), IsKeypadSubtract, Always,
         [](TFmMain& form) { form.GoToMatchCommand(); }, true},
        {"mnCopyPaths", "&Copy the Paths", QKeySequence(QKeySequence::Copy), IsCopy, Always,
         [](TFmMain& form) { form.CopyPathsCommand(); }, false},
        {"mnSaveList", "&Save the List…", QKeySequence(QKeySequence::Save), IsSave, Always,
         [](TFmMain& form) { form.SaveListCommand(); }, false},
        // Offered while a search has found files a stopped Delete left.
        {"mnPutBack", "&Put Back the Files Left Aside", QKeySequence(), nullptr,
         [](const TFmMain& form) { return !form.FLeftAside.empty(); }, [](TFmMain& form) { form.PutBackCommand(); },
         false},
        {"mnTrash", "Move to &Trash…", QKeySequence(Qt::ControlModifier | Qt::Key_Delete), IsCtrlDelete, Always,
         [](TFmMain& form) { form.RemoveCommand(TRemoval::Trash); }, true},
        {"mnDelete", "&Delete Files…", QKeySequence(Qt::Key_Delete), IsDelete, Always,
         [](TFmMain& form) { form.RemoveCommand(TRemoval::Delete); }, false},
    };
    return commands;
}

bool TFmMain::grKeyDown(const QKeyEvent& key)
{
    if (key.key() == Qt::Key_F10 && key.modifiers() == Qt::ShiftModifier) {
        grContextMenu(gr->visualRect(gr->currentIndex()).center(), false);
        return true;
    }
    const auto asked = std::ranges::find_if(
        GridCommands(), [&key](const TGridCommand& command) { return command.IsKey != nullptr && command.IsKey(key); });
    if (asked == GridCommands().end())
        return false; // arrows, pages and the rest are the grid's own
    RunGridCommand(*asked);
    return true;
}

void TFmMain::RunGridCommand(const TGridCommand& command)
{
    if (command.Enabled(*this))
        command.Run(*this);
}

void TFmMain::EnableGridCommands()
{
    for (const TGridCommand& command : GridCommands())
        gridMenu->findChild<QAction*>(QString::fromLatin1(command.Name))->setEnabled(command.Enabled(*this));
}

void TFmMain::grContextMenu(const QPoint& at, bool clicked)
{
    // A right click on a row makes it the current one: the commands act on it.
    if (const QModelIndex cell = gr->indexAt(at); clicked && cell.isValid())
        gr->setCurrentIndex(cell);
    // Opened from the keyboard, the menu starts on its first command, chosen once the menu is on
    // the screen: a screen reader says a command only in a menu it sees.
    if (!clicked)
        QMetaObject::invokeMethod(
            gridMenu, [this] { gridMenu->setActiveAction(FirstCommand(*gridMenu)); }, Qt::QueuedConnection);
    gridMenu->exec(gr->viewport()->mapToGlobal(at));
}

void TFmMain::InsertCommand()
{
    ToggleRowMark();
    if (CurrentRow() < FModel->EntryCount() - 1)
        SetCurrentRow(CurrentRow() + 1);
}

void TFmMain::MultiplyCommand(bool onlyFlagged)
{
    // Every mark changes at once: the grid is painted, and a screen reader told, once; it keeps
    // the focus and its current row.
    const TPaintingSuspended suspended(gr);
    for (int i = 0; i < FModel->EntryCount(); ++i) {
        TFindedFile& entry = FFiles->Items(i);
        if (!onlyFlagged || entry.Duplicate)
            entry.Selected = !entry.Selected;
    }
    FModel->MarksChanged();
}

void TFmMain::RemoveCommand(TRemoval how)
{
    if (!ConfirmRemoval(how))
        return;
    // Nothing is read while files go; what was learnt of the others stays.
    StopVerifying();
    // The box looked at the files again: those changed since the search stay, those gone are not tried.
    FRemoval = {.Trash = how == TRemoval::Trash};
    const std::vector<int> going = GoingEntries();
    for (const int i : going) {
        FRemoval.Changed += FFiles->Items(i).Changed ? 1 : 0;
        FRemoval.Gone += FFiles->Items(i).Gone ? 1 : 0;
    }
    bool removed = true;
    if (FFiles->CountSelected() > 0) {
        if (how == TRemoval::Trash)
            FFiles->TrashSelected(FEnv.Trash);
        else
            FFiles->DeleteSelected();
    } else if (const std::optional<int> current = FModel->Entry(CurrentRow())) {
        if (FFiles->Items(*current).Changed) {
            removed = false; // the box said it stays
        } else if (const std::optional<std::string> failure = RemoveFileAt(*current, how)) {
            ShowPlainMessage(*failure);
            ++FRemoval.Failed;
            removed = false;
        }
    }
    if (removed) {
        FMatches.Build(*FFiles); // before the grid asks it of entries that are gone
        ShowFiles();
    }
    StartVerifying(); // what was not read yet, of the files that are left
    // What the user stopped before was not tried.
    FRemoval.NotTried =
        static_cast<int>(going.size()) - FRemoval.Went - FRemoval.Gone - FRemoval.Changed - FRemoval.Failed;
    ShowMessage(RemovalText(FRemoval));
    TellUnrecordedRemovals();
}

bool TFmMain::ConfirmRemoval(TRemoval how)
{
    // What the box says rests on the files looked at again at this moment: a file about to go
    // that changed since the search stays, and a file changed that a verdict rested on takes the
    // verdict with it, here and on the status line.
    const std::vector<int> going = GoingEntries();
    if (ForgetChanged(*FFiles, FMatches, going)) {
        FModel->ContentsChanged();
        ShowMatch();
    }
    const TDeletionRisks risks = WeighDeletion(*FFiles, FMatches, going);
    const std::vector<std::string> setAside = FilesSetAside(*FFiles, going);
    const TMessage box = how == TRemoval::Delete
                             ? TMessage(QStringLiteral("Confirm"), kConfirmText, TMsgIcon::Question,
                                        TMsgButtons::OkCancel, DeleteWarning(risks, setAside))
                             : TMessage(QStringLiteral("Move to Trash"), kTrashText, TMsgIcon::Question,
                                        TMsgButtons::OkCancel, TrashWarning(risks, setAside));
    return FEnv.Prompts.MessageBox(box) == TMsgAnswer::Ok;
}

std::optional<std::string> TFmMain::RemoveFileAt(int entry, TRemoval how)
{
    const std::string fullName = FFiles->Items(entry).Info.FullName();
    const bool gone = FFiles->Items(entry).Gone; // the box said so: it is not tried, its row goes
    if (how == TRemoval::Delete) {
        const TRemoveOutcome removal = FFiles->DeleteFileAt(entry);
        if (removal.Result == TRemoveResult::Removed || gone)
            return std::nullopt;
        return CannotDeleteMessage(fullName, removal);
    }
    const TRemoveOutcome removal = FFiles->TrashFileAt(entry, FEnv.Trash);
    if (removal.Result == TRemoveResult::Removed || gone)
        return std::nullopt;
    return CannotTrashMessage(fullName, removal);
}

void TFmMain::CreateCleanup()
{
    FCleanup = std::make_unique<TCleanupCommands>(*FFiles, FMatches, FEnv.Prompts, FEnv.RemovalLogName,
                                                  TCleanupWindow{
                                                      .CurrentEntry = [this] { return FModel->Entry(CurrentRow()); },
                                                      .MakeCurrent = [this](int entry) { SetCurrentRow(entry); },
                                                      .ChosenEntries = [this] { return GoingEntries(); },
                                                      .MarksChanged = [this] { FModel->MarksChanged(); },
                                                      .VerdictsChanged = [this] { FModel->ContentsChanged(); },
                                                      .ReleaseRows = [this] { FModel->ShowNothing(); },
                                                      .RowsChanged =
                                                          [this] {
                                                              FMatches.Build(*FFiles);
                                                              ShowMarkedFiles();
                                                              ShowVerifyProgress(); // rows listed have verdicts
                                                          },
                                                      .ShowMatch = [this] { ShowMatch(); },
                                                      .ShowMessage = [this](const QString& text) { ShowMessage(text); },
                                                  });
}

void TFmMain::KeepFolderCommand()
{
    FCleanup->KeepFolder();
}

void TFmMain::MarkVerifiedCommand()
{
    FCleanup->MarkVerified();
}

void TFmMain::GoToMatchCommand()
{
    FCleanup->GoToMatch();
}

void TFmMain::CopyPathsCommand()
{
    FCleanup->CopyPaths();
}

void TFmMain::SaveListCommand()
{
    FCleanup->SaveList();
}

void TFmMain::RecordRemoval(const TFindedFile& entry, const std::string& trashedAs)
{
    FCleanup->RecordRemoval(entry, trashedAs);
}

void TFmMain::TellUnrecordedRemovals()
{
    FCleanup->TellUnrecordedRemovals();
}

void TFmMain::btnAboutClick()
{
    const QString text =
        QStringList{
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
            QStringLiteral("Free software under the GPL-3.0-or-later, with no warranty"),
            QStringLiteral("Help: %1, \"Using it\"").arg(ReadmeName()),
            QStringLiteral("Manual: man quillon"),
        }
            .join(QStringLiteral("\r\n"));
    FEnv.Prompts.MessageBox(
        {QStringLiteral("              Quillon  v 1.1"), text, TMsgIcon::Information, TMsgButtons::Ok});
}
