#pragma once

#include "WindowRoles.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QToolButton;
class TButtonEdit;

// The bar at the top of the window: the folder box, the extension, the options and Search, the
// counters of the last search and the grid's keys. It lays them out; the window's handlers work them.
class TFolderBar : public TPanel {
    Q_OBJECT
public:
    explicit TFolderBar(QWidget* parent);

    // Where the duplicate counter and its label stand unless a long file count pushes them right.
    static constexpr int Label2Left = 195;
    static constexpr int DuplicateCountLeft = 297;

    // Search and About stay at the top right as the bar's width changes.
    void PlaceButtons();
    // The counts of the files found and flagged; a long count pushes the second one right.
    void ShowCounts(int files, int duplicates);

    QLineEdit* edExt = nullptr;
    TButtonEdit* edbtn = nullptr;
    QPushButton* btnSearch = nullptr;
    QToolButton* btnAbout = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* lblFoundedFiles = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* lblFoundedDuplicate = nullptr;
    QLabel* lblProgress = nullptr; // in the counters' place while a search runs
    QCheckBox* cbRecursive = nullptr;
    QCheckBox* cbSameMusic = nullptr;
    QRadioButton* rbShowOnlyDuplicate = nullptr;
    QRadioButton* rbShowAll = nullptr;
    QGroupBox* gb1 = nullptr; // the grid's keys, while there are results

private:
    void CreateFolderChoice();
    void CreateCounters();
    void CreateOptions();
    void CreateKeyLegend();
};
