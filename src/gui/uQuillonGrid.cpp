#include "uQuillon.h"

#include "FolderBar.h"
#include "ResultsGrid.h"
#include "ResultsModel.h"
#include "uQuillonAux.h"

#include <QAccessible>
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
    const QModelIndex current = gr->currentIndex();
    if (!QAccessible::isActive() || !current.isValid() || !gr->hasFocus())
        return;
    QAccessibleInterface* grid = QAccessible::queryAccessibleInterface(gr);
    QAccessibleTableInterface* table = grid ? grid->tableInterface() : nullptr;
    if (QAccessibleInterface* cell = table ? table->cellAt(current.row(), current.column()) : nullptr) {
        QAccessibleEvent focus(cell, QAccessible::Focus);
        QAccessible::updateAccessibility(&focus);
    }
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
    const QModelIndex current = gr->currentIndex();
    return current.isValid() ? current.row() : 0;
}

void TFmMain::SetCurrentRow(int row)
{
    gr->setCurrentIndex(FModel->index(row, std::max(1, gr->currentIndex().column())));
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
    // Until the grid is first shown its inside is not laid out; it will then hold one empty row,
    // and so no scrollbar.
    return gr->isVisible() ? gr->viewport()->width() : gr->maximumViewportSize().width();
}

void TFmMain::pnl1Resize()
{
    // The folder column keeps its width; the name column takes up the change, so that the two
    // fill what the grid shows between its frame and its scrollbar, and none is hidden.
    const int width = GridVisibleWidth() - gr->columnWidth(0) - gr->columnWidth(2);
    gr->setColumnWidth(1, std::max(MinColWidth, width));
}

void TFmMain::grMouseUp()
{
    // The name column keeps the width the user dragged it to; the folder column takes the rest.
    const int width = GridVisibleWidth() - gr->columnWidth(0) - gr->columnWidth(1);
    gr->setColumnWidth(2, std::max(MinColWidth, width));
}
