#pragma once

#include "Prompts.h"

#include <QWidget>

#include <memory>
#include <string>

class QCheckBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTableView;
class QToolButton;
class TButtonEdit;
class TListFindedFiles;
class TProfileFile;
class TResultsModel;

// What the window is given from outside: the dialogs and where its settings live.
struct TFmMainEnv {
    TPrompts Prompts;
    std::string SettingsFileName;
    bool SettingsFileExisted = false;
};

// The program's one window: folder and extension, options, the search, and the results grid.
class TFmMain : public QWidget {
    Q_OBJECT
public:
    explicit TFmMain(TFmMainEnv env, QWidget* parent = nullptr);
    ~TFmMain() override;

    static constexpr int MinWidth = 780;
    static constexpr int MinHeight = 460;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CreateControls();
    void CreateTopPanel();
    void CreateOptions();
    void CreateKeyLegend();
    void CreateGrid();
    void SetTabOrder();
    void ConnectHandlers();

    void FormCreate();
    void FormDestroy();
    void ApplyDefaults();
    void pnl3Resize();

    TFmMainEnv FEnv;
    std::unique_ptr<TProfileFile> FIni;
    std::unique_ptr<TListFindedFiles> FFiles;
    TResultsModel* FModel = nullptr;

    QFrame* pnl3 = nullptr;
    QLineEdit* edExt = nullptr;
    TButtonEdit* edbtn = nullptr;
    QPushButton* btnSearch = nullptr;
    QToolButton* btnAbout = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* lblFoundedFiles = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* lblFoundedDuplicate = nullptr;
    QGroupBox* gb2 = nullptr;
    QCheckBox* cbRecursive = nullptr;
    QRadioButton* rbShowOnlyDuplicate = nullptr;
    QRadioButton* rbShowAll = nullptr;
    QGroupBox* gb1 = nullptr;
    QLabel* Label3 = nullptr;
    QLabel* Label4 = nullptr;
    QLabel* Label5 = nullptr;
    QLabel* Label6 = nullptr;
    QLabel* Label7 = nullptr;
    QLabel* Label8 = nullptr;
    QLabel* Label9 = nullptr;
    QLabel* Label10 = nullptr;
    QFrame* pnl1 = nullptr;
    QTableView* gr = nullptr;
};

// The main window, while it exists.
extern TFmMain* FmMain;
