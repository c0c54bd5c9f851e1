#pragma once

#include "DirScan.h"
#include "Matches.h"
#include "Prompts.h"
#include "ResultsView.h"
#include "SetAside.h"
#include "SummaryText.h"
#include "TrashFolder.h"

#include <QKeySequence>
#include <QWidget>

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

class QCheckBox;
class QKeyEvent;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QRadioButton;
class QShortcut;
class QTableView;
class QToolButton;
class TButtonEdit;
class TCleanupCommands;
class TFindedFile;
class TFolderBar;
class TListFindedFiles;
class TProfileFile;
class TResultsModel;
class TSearchController;
class TSettingsReader;
class TVerifyController;
struct TDeletionRisks;

// What the window is given from outside: the dialogs, where its settings live, and the Trash.
struct TFmMainEnv {
    TPrompts Prompts;
    std::string SettingsFileName;
    bool SettingsFileExisted = false;
    TUserTrash Trash;           // where Move to Trash puts files
    std::string RemovalLogName; // the record of the files Delete and Move to Trash removed
    // Sets each search up further just before it runs: where a test holds or changes the tree
    // between two folders of the walk.
    std::function<void(TVrDirScan& scan)> PrepareScan;
};

// What the user can do next; each state decides which controls work, show and hold the focus.
enum class TWindowState : std::uint8_t {
    stNoFolder = 0,    // editing the folder and the extension
    stFolderReady = 1, // a folder is confirmed: options and Search
    stSearching = 2,   // a search runs
    stResults = 3,     // the results can be worked on
};

// The program's one window: folder and extension, options, the search, and the results grid.
class TFmMain : public QWidget {
    Q_OBJECT
public:
    explicit TFmMain(TFmMainEnv env, QWidget* parent = nullptr);
    ~TFmMain() override;

    static constexpr int MinWidth = 780;
    static constexpr int MinHeight = 460;
    // Neither the name nor the folder column is ever made narrower than this.
    static constexpr int MinColWidth = TResultsView::MinColWidth;

    // The one found-file list, from creation to destruction.
    [[nodiscard]] TListFindedFiles& Files() const { return *FFiles; }
    // The flagged files' matches, and what is known of their contents.
    [[nodiscard]] const TMatches& Matches() const { return FMatches; }
    // True while files are being read to verify the flagged ones.
    [[nodiscard]] bool Verifying() const;
    // What runs the searches; its Finished comes once the window has shown what one found.
    [[nodiscard]] TSearchController& SearchController() const { return *FSearch; }

    void SetState(TWindowState state);
    // Redraws the grid from the list, every row unmarked, and enters stResults, or stNoFolder when
    // the list is empty.
    void ShowFiles();
    // The same, keeping the marks: the list gained rows.
    void ShowMarkedFiles();
    void ClearResults();
    // Marks or unmarks the entry on the grid's current row.
    void ToggleRowMark();
    // Restores the window when minimized and brings it to the foreground.
    void BringToFront();

    // One command of the grid, spelled once: the key handling and the context menu are built from it.
    struct TGridCommand {
        const char* Name; // the menu entry's object name
        const char* Text; // the menu's text (UTF-8), "&" before its letter
        QKeySequence Key; // the key as the menu shows it; empty for a command the menu alone gives
        // Whether a key pressed in the grid asks for it; null for a command without a key.
        bool (*IsKey)(const QKeyEvent& key);
        bool (*Enabled)(const TFmMain& form);
        void (*Run)(TFmMain& form);
        bool StartsGroup; // the menu draws a line above it
    };
    // The grid's commands in the menu's order; a key runs the first one that it asks for.
    [[nodiscard]] static std::span<const TGridCommand> GridCommands();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void CreateControls();
    void CreateTopPanel();
    void CreateGrid();
    void CreateGridMenu();
    void SetTabOrder();
    // The grid's background and its rows' colours, from the palette in use.
    void ApplyPalette();
    void ConnectHandlers();

    void FormCreate();
    void FormDestroy();
    void FormShow();
    void ApplyDefaults();
    void ReadSettings();
    // The folder, the extension and the options as the settings give them.
    void ApplyChoices(const TSettingsReader& settings);
    void WriteSettings();
    void WriteFolderChoice();
    void FitToScreens();
    void LayOutNow();
    void SetColWidths(int nameWidth, int folderWidth);
    void WMActivateApp();
    TMsgAnswer ShowPlainMessage(const std::string& text);

    // folder choice and search
    void edbtnButtonClick();
    void edbtnAltBtnClick();
    // Enter in the folder or extension box confirms the folder; Esc selects the box's text.
    bool ConfirmOrSelectAll(QLineEdit* edit, const QKeyEvent& key);
    bool edbtnKeyDown(const QKeyEvent& key);
    void edbtnEnter();
    void edExtEnter();
    bool edExtKeyDown(const QKeyEvent& key);
    bool cbRecursiveKeyDown(const QKeyEvent& key);
    bool btnSearchKeyDown(const QKeyEvent& key);
    void btnSearchClick();
    // The running search's news, on the window's thread.
    void scanProgress(const TScanProgress& progress);
    void scanCannotOpen(const std::string& text);
    void scanFinished();
    void scanNotify();
    void ShowProgress(const TScanProgress& progress);
    void scStopSearchActivated();
    [[nodiscard]] std::string FolderText() const;

    // verifying the flagged files by their contents, in the background
    void VerifyResults();
    void StartVerifying();
    // Stops the reading; what it learnt stays.
    void StopVerifying();
    // The results are gone: a new search, another folder, or the window closes.
    void ForgetMatches();
    void VerifierReport(std::uint64_t search, const std::vector<TFileContent>& contents);
    void VerifyRoundDone(const std::exception_ptr& failure);
    void ShowMatch();
    // Says something on the status line until the current row changes.
    void ShowStatus(const QString& text);
    // The same for what a command did: news of the verifying does not replace it either.
    void ShowMessage(const QString& text);
    void FitMatchText();
    void ShowVerifyProgress();
    // The flagged rows counted by their verdicts.
    [[nodiscard]] TVerdictCounts CountVerdicts() const;
    // What the marked files come to, beside the verifying's line; nothing when none is marked.
    void ShowMarked();
    // The files Delete and Move to Trash act on: the marked ones, else the current row's.
    [[nodiscard]] std::vector<int> GoingEntries() const;
    // The lines the Confirm box adds when what is about to go is not known to be a copy, or
    // changed since the search; and the files a stopped Delete left set aside where they go.
    [[nodiscard]] static QString DeleteWarning(const TDeletionRisks& risks, const std::vector<std::string>& setAside);
    // The Move to Trash box's lines: how many files go, then the Confirm box's.
    [[nodiscard]] static QString TrashWarning(const TDeletionRisks& risks, const std::vector<std::string>& setAside);

    void pnl3Resize();
    void pnl1Resize();
    void grMouseUp();
    // The width the grid shows its columns in: inside its frame, beside its scrollbar.
    [[nodiscard]] int GridVisibleWidth() const;
    // The grid's current row, counted from 0 like the entries it shows.
    [[nodiscard]] int CurrentRow() const;
    void SetCurrentRow(int row);
    // Tells a screen reader that the grid's current cell has the focus, as moving to it does.
    void SayCurrentCell();

    // results commands
    bool grKeyDown(const QKeyEvent& key);
    // Runs a command if it works now: by its key and by the menu alike.
    void RunGridCommand(const TGridCommand& command);
    // Each menu entry enabled as its command's rule says.
    void EnableGridCommands();
    // Opens the grid's menu at a point of its inside; a click there first makes its row current.
    void grContextMenu(const QPoint& at, bool clicked);
    void InsertCommand();
    void MultiplyCommand(bool onlyFlagged);
    // How the files the user chose go.
    enum class TRemoval { Delete, Trash };
    void RemoveCommand(TRemoval how);
    // Asks first, with what the going files would lose.
    [[nodiscard]] bool ConfirmRemoval(TRemoval how);
    // Removes the current row's file; what the user is told when it cannot go.
    [[nodiscard]] std::optional<std::string> RemoveFileAt(int entry, TRemoval how);
    void btnAboutClick();

    // clean-up helpers: marking by what reading found, the match, the list out, the record kept;
    // each is TCleanupCommands' own
    void CreateCleanup();
    void KeepFolderCommand();
    void MarkVerifiedCommand();
    void GoToMatchCommand();
    void CopyPathsCommand();
    void SaveListCommand();
    // Records a file Delete or Move to Trash removed; a record that cannot be written stops nothing.
    void RecordRemoval(const TFindedFile& entry, const std::string& trashedAs);
    // Says once, after a command, that what it removed could not be recorded.
    void TellUnrecordedRemovals();

    // What the status line says after a search of the files it could not read again: the first few.
    [[nodiscard]] static QString NotReadAgainText(const std::vector<std::string>& names);

    // the files stopped Deletes left under hidden names in the folders searched
    // Names them on the status line, which then offers to put them back.
    void ShowLeftAside();
    void PutBackCommand();
    // The status line takes the focus, and the menu offers its command, while there are some.
    void OfferPutBack();
    void ForgetLeftAside();
    // Enter on the status line puts them back.
    bool lblMatchKeyDown(const QKeyEvent& key);
    // Focused, the status line names them again.
    void lblMatchEnter();
    void lblMatchExit();

    TFmMainEnv FEnv;
    std::unique_ptr<TProfileFile> FIni;
    std::unique_ptr<TListFindedFiles> FFiles;
    std::unique_ptr<TCleanupCommands> FCleanup; // works on FFiles
    TResultsModel* FModel = nullptr;
    QString FSelDirDirectory; // where the folder dialog opens; empty until a folder was chosen
    // Files of the last search that could not be read again when their byte was wanted, as named
    // to the user: their copies may be missing from the list.
    std::vector<std::string> FNotReadAgain;
    TVrDirScan scan; // the next search's folder, mask and recursion
    std::unique_ptr<TSearchController> FSearch;
    TMatches FMatches;
    std::unique_ptr<TVerifyController> FVerify;
    std::uint64_t FSearchNumber = 0; // what the verifying's reports belong to
    QString FMatchText;              // the status line in full, elided to fit
    bool FMessageShown = false;      // the status line tells what a command did, not the match
    TRemovalTally FRemoval;          // what the running Delete or Move to Trash did
    // The files stopped Deletes left where the last search looked, and not put back yet.
    std::vector<TLeftAside> FLeftAside;

    // The parts' controls that the handlers and SetState work, under their own names.
    TFolderBar* pnl3 = nullptr;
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
    QGroupBox* gb1 = nullptr;
    TResultsView* pnl1 = nullptr;
    QTableView* gr = nullptr;
    QLabel* lblMatch = nullptr;  // under the grid, a row of its own: the current row's match, or what a command did
    QLabel* lblVerify = nullptr; // under it: how far the verifying is
    QLabel* lblMarked = nullptr; // beside that: what the marked files come to
    // Under them, what the rows' colours mean, each drawn in its colour.
    QLabel* lblLookAlikeKey = nullptr;
    QLabel* lblSameAudioKey = nullptr;
    QShortcut* scStopSearch = nullptr;
    QShortcut* scAbout = nullptr; // F1
    QShortcut* scClose = nullptr; // Ctrl+Q
    QMenu* gridMenu = nullptr;    // the grid's commands, with their keys
};

// The main window, while it exists.
extern TFmMain* FmMain;

// An extension as typing leaves it: in lower case, without the dot a user may type before it.
[[nodiscard]] QString TypedExtension(const QString& text);
// A folder as typed, with "~" for the home folder.
[[nodiscard]] QString ExpandHome(const QString& folder);
// A count in the user's locale, its thousands always grouped.
[[nodiscard]] QString GroupedNumber(std::uint64_t n);
