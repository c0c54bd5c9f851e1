#pragma once

#include "WindowRoles.h"

class QLabel;
class QLayout;
class TResultsGrid;
class TResultsModel;

// The results under the folder bar: the grid over its model, the status line under it, and the
// legend of the rows' colours. It lays them out and keeps the grid's columns filling its width;
// the window's handlers work them.
class TResultsView : public TPanel {
    Q_OBJECT
public:
    explicit TResultsView(QWidget* parent);

    // Neither the name nor the folder column is ever made narrower than this.
    static constexpr int MinColWidth = 30;

    // The grid's background and its rows' colours, and the legend's, from the window's palette.
    void ApplyPalette(const QPalette& window);
    // The width the grid shows its columns in: inside its frame, beside its scrollbar.
    [[nodiscard]] int VisibleWidth() const;
    void SetColWidths(int nameWidth, int folderWidth);
    // The folder column keeps its width; the name column takes up what the grid's width changed.
    void FitNameColumn();
    // The name column keeps the width the user dragged it to; the folder column takes the rest.
    void FitFolderColumn();
    // The grid's current row, counted from 0 like the entries it shows.
    [[nodiscard]] int CurrentRow() const;
    void SetCurrentRow(int row);
    // Tells a screen reader that the grid's current cell has the focus, as moving to it does.
    void SayCurrentCell();

    TResultsGrid* gr = nullptr;
    TResultsModel* Model = nullptr;
    QLabel* lblMatch = nullptr;  // under the grid, a row of its own: the current row's match, or what a command did
    QLabel* lblVerify = nullptr; // under it: how far the verifying is
    QLabel* lblMarked = nullptr; // beside that: what the marked files come to
    // Under them, what the rows' colours mean, each drawn in its colour.
    QLabel* lblLookAlikeKey = nullptr;
    QLabel* lblSameAudioKey = nullptr;

private:
    void CreateGrid();
    [[nodiscard]] QLayout* CreateStatusLine();
    [[nodiscard]] QLayout* CreateLegend();
    // How the grid reads, moves and sizes its rows and columns.
    void SetUpGrid();
};
