#include "uQuillon.h"

#include "FolderBar.h"
#include "ResultsGrid.h"
#include "ResultsModel.h"
#include "ResultsView.h"
#include "uQuillonAux.h"

#include <QHeaderView>
#include <QLabel>
#include <QTableView>

#include <algorithm>

namespace {

constexpr int DataRowHeight = 17;

} // namespace

void TFmMain::ShowFiles()
{
    FFiles->ClearSelection();
    ShowMarkedFiles();
}

void TFmMain::ShowMarkedFiles()
{
    if (FFiles->Count() == 0) {
        FModel->ShowNothing();
        SetState(TWindowState::stNoFolder);
        return;
    }
    const int row = CurrentRow();
    const TPaintingSuspended suspended(gr);
    gr->verticalHeader()->setDefaultSectionSize(DataRowHeight);
    pnl3->ShowCounts(FFiles->Count(), FFiles->CountDuplicates());
    FModel->Show(*FFiles); // attaches the entries to the grid
    // The current row keeps its number as far as the new rows reach.
    SetCurrentRow(std::min(row, FFiles->Count() - 1));
    SetState(TWindowState::stResults);
    // The grid took the focus after its current row was set: a screen reader said the table
    // and not the row. Told once the focus has settled, it says the row with its verdict.
    if (gr->hasFocus())
        QMetaObject::invokeMethod(this, &TFmMain::SayCurrentCell, Qt::QueuedConnection);
}

void TFmMain::SayCurrentCell()
{
    pnl1->SayCurrentCell();
}

void TFmMain::ClearResults()
{
    ForgetMatches();
    ForgetLeftAside();
    FModel->ShowNothing(); // the grid lets go of the entries before they go
    FFiles->Clear();
    ShowFiles();
}

int TFmMain::CurrentRow() const
{
    return pnl1->CurrentRow();
}

void TFmMain::SetCurrentRow(int row)
{
    pnl1->SetCurrentRow(row);
}

void TFmMain::ToggleRowMark()
{
    const std::optional<int> entry = FModel->Entry(CurrentRow());
    if (!entry)
        return;
    TFindedFile& file = FFiles->Items(*entry);
    file.Selected = !file.Selected;
    FModel->RowMarkChanged(*entry);
}

void TFmMain::ShowMarked()
{
    int files = 0;
    std::uint64_t bytes = 0;
    for (int i = 0; i < FModel->EntryCount(); ++i) {
        if (const TFindedFile& entry = FFiles->Items(i); entry.Selected) {
            ++files;
            bytes += entry.Probe.Size;
        }
    }
    lblMarked->setText(MarkedText(files, bytes));
}

int TFmMain::GridVisibleWidth() const
{
    return pnl1->VisibleWidth();
}

void TFmMain::pnl1Resize()
{
    // The panel resized, or the grid's scrollbar came or went.
    pnl1->FitNameColumn();
}

void TFmMain::grMouseUp()
{
    // A column dragged to a new width.
    pnl1->FitFolderColumn();
}
