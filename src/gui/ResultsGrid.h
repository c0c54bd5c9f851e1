#pragma once

#include <QTableView>

// The results grid. Typing a letter does not jump to a name starting with it: the current row
// is the file an unmarked Delete removes, so only the navigation keys and the mouse move it.
class TResultsGrid : public QTableView {
public:
    using QTableView::QTableView;
    void keyboardSearch(const QString&) override {}
};
