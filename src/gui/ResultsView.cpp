#include "ResultsView.h"

#include "NamedChild.h"
#include "ResultsGrid.h"
#include "ResultsModel.h"
#include "SignalColors.h"

#include <QAccessible>
#include <QHeaderView>
#include <QLabel>
#include <QLayout>

#include <algorithm>

namespace {

constexpr int DefaultColWidth = 20;
constexpr int HeaderRowHeight = 22;

} // namespace

TResultsView::TResultsView(QWidget* parent) : TPanel(parent)
{
    auto* layout = new QVBoxLayout(this);
    // Inside the panel's frame the grid is 770 pixels wide at the window's first size, as drawn.
    layout->setContentsMargins(4, 4, 4, 1);
    CreateGrid();
    layout->addWidget(gr);
    layout->addLayout(CreateStatusLine());
    layout->addLayout(CreateLegend());
    SetUpGrid();
}

void TResultsView::CreateGrid()
{
    gr = CreateChild<TResultsGrid>(this, "gr");
    Model = CreateChild<TResultsModel>(gr, "grModel");
    gr->setModel(Model);
}

QLayout* TResultsView::CreateStatusLine()
{
    // The status line, a row of its own so that a long one is read whole: what the current row's
    // "=" matched, or what a command did. Under it how far the verifying is, and the marks.
    auto* lines = new QVBoxLayout();
    lblMatch = CreateChild<QLabel>(this, "lblMatch");
    lblMatch->setAccessibleName(QStringLiteral("Status"));
    lblMatch->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Minimum);
    lblMatch->setTextFormat(Qt::PlainText);
    lblMatch->setContentsMargins(4, 1, 4, 0);
    lines->addWidget(lblMatch);
    auto* counts = new QHBoxLayout();
    counts->setContentsMargins(4, 0, 4, 1);
    lblVerify = CreateChild<QLabel>(this, "lblVerify");
    lblVerify->setAccessibleName(QStringLiteral("Verification"));
    lblMarked = CreateChild<QLabel>(this, "lblMarked");
    lblMarked->setAccessibleName(QStringLiteral("Marked"));
    counts->addWidget(lblVerify);
    counts->addStretch(1);
    counts->addWidget(lblMarked);
    lines->addLayout(counts);
    return lines;
}

QLayout* TResultsView::CreateLegend()
{
    // What the rows' colours mean, in the window and not only in a tool tip: Tab reaches each
    // key, and a screen reader reads it.
    auto* legend = new QHBoxLayout();
    legend->setContentsMargins(4, 0, 4, 1);
    const auto addKey = [this, legend](const char* name, const QString& text, const QString& spoken) {
        auto* key = CreateChild<QLabel>(this, name, text);
        key->setAccessibleName(spoken);
        key->setFocusPolicy(Qt::TabFocus);
        key->setAutoFillBackground(true); // on the grid's background, as the rows are
        key->setContentsMargins(3, 0, 3, 0);
        key->setStyleSheet(QStringLiteral("QLabel:focus { border: 1px solid palette(highlight); }"));
        legend->addWidget(key);
        return key;
    };
    lblLookAlikeKey = addKey("lblLookAlikeKey", QStringLiteral("Dark red: only looks like its match"),
                             QStringLiteral("Rows in dark red only look like their match: their contents differ"));
    lblSameAudioKey = addKey("lblSameAudioKey", QStringLiteral("Purple: same audio, other tags"),
                             QStringLiteral("Rows in purple have the same audio as their match, under other tags"));
    legend->addStretch(1);
    return legend;
}

void TResultsView::SetUpGrid()
{
    gr->setFont(PixelFont(font(), 13, true));
    gr->setAccessibleName(QStringLiteral("Files found"));
    gr->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // A long folder gives up its middle: the folder the file is in stays in sight.
    gr->setTextElideMode(Qt::ElideMiddle);
    gr->setSelectionMode(QAbstractItemView::SingleSelection);
    gr->setSelectionBehavior(QAbstractItemView::SelectItems);
    gr->setTabKeyNavigation(false);
    gr->setWordWrap(false);
    gr->setCornerButtonEnabled(false);

    QHeaderView* rows = gr->verticalHeader();
    rows->hide();
    rows->setMinimumSectionSize(1);
    rows->setSectionResizeMode(QHeaderView::Fixed);
    rows->setDefaultSectionSize(HeaderRowHeight);

    QHeaderView* cols = gr->horizontalHeader();
    cols->setFont(gr->font()); // a header takes the desktop's header font unless told
    cols->setFixedHeight(HeaderRowHeight);
    cols->setMinimumSectionSize(1);
    cols->setDefaultSectionSize(DefaultColWidth);
    cols->setStretchLastSection(false);
    cols->setHighlightSections(false);
    cols->setSectionResizeMode(0, QHeaderView::Fixed);
    cols->setSectionResizeMode(1, QHeaderView::Interactive);
    cols->setSectionResizeMode(2, QHeaderView::Interactive);
}

void TResultsView::ApplyPalette(const QPalette& window)
{
    const TSignalColors colors = TSignalColors::For(window);
    QPalette grid = gr->palette();
    grid.setColor(QPalette::Base, window.color(QPalette::Button)); // the grid takes the button face
    gr->setPalette(grid);
    Model->SetColors(colors);
    const auto paint = [&window](QLabel* key, const QColor& color) {
        QPalette drawn = key->palette();
        drawn.setColor(QPalette::Window, window.color(QPalette::Button));
        drawn.setColor(QPalette::WindowText, color);
        key->setPalette(drawn);
    };
    paint(lblLookAlikeKey, colors.LookAlike);
    paint(lblSameAudioKey, colors.SameAudio);
}

int TResultsView::VisibleWidth() const
{
    // Until the grid is first shown its inside is not laid out; it will then hold one empty row,
    // and so no scrollbar.
    return gr->isVisible() ? gr->viewport()->width() : gr->maximumViewportSize().width();
}

void TResultsView::SetColWidths(int nameWidth, int folderWidth)
{
    gr->setColumnWidth(1, std::max(MinColWidth, nameWidth));
    gr->setColumnWidth(2, std::max(MinColWidth, folderWidth));
}

void TResultsView::FitNameColumn()
{
    // The two columns fill what the grid shows between its frame and its scrollbar, and none is hidden.
    const int width = VisibleWidth() - gr->columnWidth(0) - gr->columnWidth(2);
    gr->setColumnWidth(1, std::max(MinColWidth, width));
}

void TResultsView::FitFolderColumn()
{
    const int width = VisibleWidth() - gr->columnWidth(0) - gr->columnWidth(1);
    gr->setColumnWidth(2, std::max(MinColWidth, width));
}

int TResultsView::CurrentRow() const
{
    const QModelIndex current = gr->currentIndex();
    return current.isValid() ? current.row() : 0;
}

void TResultsView::SetCurrentRow(int row)
{
    gr->setCurrentIndex(Model->index(row, std::max(1, gr->currentIndex().column())));
}

void TResultsView::SayCurrentCell()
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
