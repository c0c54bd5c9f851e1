#pragma once

#include <QTableView>

// The results grid. Typing a letter does not jump to a name starting with it: the current row
// is the file an unmarked Delete removes, so only the navigation keys and the mouse move it.
class TResultsGrid : public QTableView {
public:
    using QTableView::QTableView;
    void keyboardSearch(const QString&) override {}
};

// While it lives, the grid is not painted; it is painted once when it goes. Unlike a hidden grid,
// it keeps the focus, so a screen reader does not announce another control meanwhile.
class TPaintingSuspended {
public:
    explicit TPaintingSuspended(QWidget* grid) : FGrid(grid) { FGrid->setUpdatesEnabled(false); }
    ~TPaintingSuspended() { FGrid->setUpdatesEnabled(true); }
    TPaintingSuspended(const TPaintingSuspended&) = delete;
    TPaintingSuspended& operator=(const TPaintingSuspended&) = delete;

private:
    QWidget* FGrid;
};
