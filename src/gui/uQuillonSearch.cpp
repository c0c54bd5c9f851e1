#include "uQuillon.h"

#include "Application.h"
#include "ButtonEdit.h"
#include "FileNames.h"
#include "FileOps.h"
#include "ProfileFile.h"
#include "Search.h"
#include "SearchController.h"

#include <QCheckBox>
#include <QDir>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

namespace {

bool IsEnter(const QKeyEvent& key)
{
    return key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter;
}

} // namespace

QString ExpandHome(const QString& folder)
{
    // "~" alone or before a "/" is the user's home folder, as a shell takes it.
    if (folder == QStringLiteral("~") || folder.startsWith(QStringLiteral("~/")))
        return QDir::homePath() + folder.mid(1);
    return folder;
}

std::string TFmMain::FolderText() const
{
    return ToBytes(ExpandHome(edbtn->text()));
}

void TFmMain::edbtnButtonClick()
{
    const std::string folder = FolderText();
    if (folder.empty())
        return;
    if (!DirectoryExists(folder)) {
        ShowStatus(QStringLiteral("No such folder: %1").arg(DisplayName(folder)));
        return;
    }
    ClearResults();
    SetState(TWindowState::stFolderReady);
}

void TFmMain::edbtnAltBtnClick()
{
    ClearResults();
    const std::string stored = FIni->ReadString("Controls", "Path", "");
    if (!stored.empty())
        FSelDirDirectory = ExpandHome(FromBytes(stored));
    const std::optional<QString> chosen =
        FEnv.Prompts.SelectDirectory(QStringLiteral("Select a Directory"), FSelDirDirectory);
    if (!chosen)
        return;
    FSelDirDirectory = *chosen;
    edbtn->setText(FSelDirDirectory);
    SetState(TWindowState::stFolderReady);
}

bool TFmMain::ConfirmOrSelectAll(QLineEdit* edit, const QKeyEvent& key)
{
    if (IsEnter(key)) {
        edbtnButtonClick();
        return true;
    }
    if (key.key() == Qt::Key_Escape) {
        edit->selectAll();
        return true;
    }
    return false;
}

bool TFmMain::edbtnKeyDown(const QKeyEvent& key)
{
    return ConfirmOrSelectAll(edbtn, key);
}

void TFmMain::edbtnEnter()
{
    edbtn->selectAll();
}

void TFmMain::edExtEnter()
{
    edExt->selectAll();
}

bool TFmMain::edExtKeyDown(const QKeyEvent& key)
{
    return ConfirmOrSelectAll(edExt, key);
}

bool TFmMain::cbRecursiveKeyDown(const QKeyEvent& key)
{
    if (!IsEnter(key))
        return false;
    btnSearchClick();
    return true;
}

bool TFmMain::btnSearchKeyDown(const QKeyEvent& key)
{
    // A focused button answers Enter, as desktop buttons do: confirm the folder, Enter, Enter.
    if (!IsEnter(key))
        return false;
    btnSearch->click();
    return true;
}

void TFmMain::btnSearchClick()
{
    SetState(TWindowState::stSearching);
    ForgetMatches();
    ForgetLeftAside();
    FFiles->Clear();
    FNotReadAgain.clear();
    scan.Path = SearchFolder(FolderText());
    scan.Mask = SearchMask(ToBytes(edExt->text()));
    scan.Recursive = cbRecursive->isChecked();
    FSearch->Start(scan, {.OnlyDuplicates = rbShowOnlyDuplicate->isChecked(), .SameMusic = cbSameMusic->isChecked()},
                   FEnv.PrepareScan);
}

void TFmMain::ShowProgress(const TScanProgress& progress)
{
    lblProgress->setText(QStringLiteral("Scanning: %1 files, %2 folders")
                             .arg(GroupedNumber(progress.Files), GroupedNumber(progress.Folders)));
    lblProgress->adjustSize();
}

void TFmMain::scanProgress(const TScanProgress& progress)
{
    // A long scan shows that it moves.
    ShowProgress(progress);
}

void TFmMain::scanCannotOpen(const std::string& text)
{
    try {
        // Esc in the box stops the search, as Esc in the window does.
        FSearch->Answer(ShowPlainMessage(text) != TMsgAnswer::Cancel);
    } catch (...) {
        FSearch->Fail(std::current_exception());
    }
}

void TFmMain::scStopSearchActivated()
{
    FSearch->Stop();
}

void TFmMain::scanFinished()
{
    std::unique_ptr<TSearchOutcome> outcome = FSearch->TakeOutcome();
    if (outcome->Failure) {
        try {
            std::rethrow_exception(outcome->Failure);
        } catch (const std::exception& error) {
            // A failed search leaves a window the user can go on with.
            ShowErrorReport(FEnv.Prompts, error);
        }
    }
    if (!outcome->Completed || outcome->Failure) {
        // Stopped by Esc: the user may change the options and search again.
        ClearResults();
        SetState(TWindowState::stFolderReady);
        return;
    }
    FFiles->TakeFound(std::move(outcome->Files));
    FNotReadAgain = std::move(outcome->NotReadAgain);
    FLeftAside = std::move(outcome->LeftAside);
    scanNotify();
}

void TFmMain::scanNotify()
{
    ShowFiles();
    // The list shows first; the reading starts once it is on the screen.
    QTimer::singleShot(0, this, [this, search = FSearchNumber] {
        if (search != FSearchNumber)
            return;
        VerifyResults();
        ShowLeftAside(); // whether or not a copy was found
    });
}
