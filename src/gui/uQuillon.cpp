/*
 * Runs the main window: it builds the controls, routes their events, and moves between four states
 * that decide what can be used. A folder choice leads to stFolderReady, a search to stSearching,
 * and its outcome to stResults. FSearch and FVerify work on threads of their own and report back
 * through signals connected here. FormCreate and FormDestroy frame the window's life, and their
 * order matters because the model, the cleanup commands and the file list lean on one another.
 */
#include "uQuillon.h"

#include "Application.h"
#include "ButtonEdit.h"
#include "CleanupCommands.h"
#include "FileNames.h"
#include "FolderBar.h"
#include "ProfileFile.h"
#include "ResultsModel.h"
#include "RowVerdict.h"
#include "SafeWrite.h"
#include "SearchController.h"
#include "VerifyController.h"
#include "uQuillonAux.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <QShowEvent>
#include <QTableView>
#include <QToolButton>
#include <QWindow>

TFmMain* FmMain = nullptr;

QString GroupedNumber(std::uint64_t n)
{
    // The C locale omits group separators by default; clearing the option brings them back, so
    // 1234567 reads "1,234,567" there.
    QLocale locale;
    locale.setNumberOptions(locale.numberOptions() & ~QLocale::OmitGroupSeparator);
    return locale.toString(static_cast<qulonglong>(n));
}

// Drops leading dots only: "..MP3" becomes "mp3", "tar.gz" keeps its inner dot, and a text of
// nothing but dots comes out empty.
QString TypedExtension(const QString& text)
{
    qsizetype dots = 0;
    while (dots < text.size() && text[dots] == QLatin1Char('.'))
        ++dots;
    return text.mid(dots).toLower();
}

TFmMain::TFmMain(TFmMainEnv env, QWidget* parent)
    : QWidget(parent), FEnv(std::move(env)), FSearch(std::make_unique<TSearchController>()),
      FVerify(std::make_unique<TVerifyController>(FMatches))
{
    // The controls come first, since ConnectHandlers dereferences them; FormCreate then fills them
    // with handlers already in place.
    CreateControls();
    ConnectHandlers();
    FormCreate();
}

TFmMain::~TFmMain()
{
    FormDestroy();
}

void TFmMain::ConnectHandlers()
{
    // The grid is a scroll area: its mouse and resize events arrive at the viewport, its keys at
    // gr itself, so both are watched. A widget missing from these calls never reaches eventFilter.
    pnl3->installEventFilter(this);
    lblMatch->installEventFilter(this);
    gr->viewport()->installEventFilter(this);
    gr->horizontalHeader()->viewport()->installEventFilter(this);
    for (QObject* watched : std::initializer_list<QObject*>{gr, edbtn, edExt, cbRecursive, cbSameMusic,
                                                            rbShowOnlyDuplicate, rbShowAll, btnSearch})
        watched->installEventFilter(this);
    connect(qApp, &QGuiApplication::applicationStateChanged, this, &TFmMain::WMActivateApp);
    connect(edbtn, &TButtonEdit::ButtonClick, this, &TFmMain::edbtnButtonClick);
    connect(edbtn, &TButtonEdit::AltBtnClick, this, &TFmMain::edbtnAltBtnClick);
    connect(btnSearch, &QPushButton::clicked, this, &TFmMain::btnSearchClick);
    connect(btnAbout, &QToolButton::clicked, this, &TFmMain::btnAboutClick);
    // Every change of a mark reaches the grid as changed or new rows: the marked files' line follows.
    connect(FModel, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex&, const QModelIndex&, const QList<int>& roles) {
                // An empty list of roles means, by Qt's convention, that anything may have
                // changed.
                if (roles.isEmpty() || roles.contains(Qt::DisplayRole))
                    ShowMarked();
            });
    connect(FModel, &QAbstractItemModel::modelReset, this, &TFmMain::ShowMarked);
    connect(scStopSearch, &QShortcut::activated, this, &TFmMain::scStopSearchActivated);
    // F1 opens About as its button does, which is not in the Tab order; not while a search runs.
    connect(scAbout, &QShortcut::activated, btnAbout, &QToolButton::click);
    connect(scClose, &QShortcut::activated, this, &QWidget::close);
    // Setting another model on gr would replace its selection model and leave this connection
    // behind, so the model must be set before this line and kept.
    connect(gr->selectionModel(), &QItemSelectionModel::currentChanged, this, &TFmMain::ShowMatch);
    connect(FSearch.get(), &TSearchController::Progress, this, &TFmMain::scanProgress);
    connect(FSearch.get(), &TSearchController::CannotOpen, this, &TFmMain::scanCannotOpen);
    connect(FSearch.get(), &TSearchController::Finished, this, &TFmMain::scanFinished);
    connect(FVerify.get(), &TVerifyController::Report, this, &TFmMain::VerifierReport);
    connect(FVerify.get(), &TVerifyController::RoundDone, this, &TFmMain::VerifyRoundDone);
}

// Sees the watched widgets' events before they do. A key handler's result is returned as it is:
// true swallows the key, false lets the widget have it. The focus, resize and mouse cases only add
// a step and then pass the event on.
bool TFmMain::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::KeyPress: {
        const auto& key = *static_cast<QKeyEvent*>(event);
        if (watched == gr)
            return grKeyDown(key);
        if (watched == edbtn)
            return edbtnKeyDown(key);
        if (watched == edExt)
            return edExtKeyDown(key);
        if (watched == cbRecursive || watched == cbSameMusic || watched == rbShowOnlyDuplicate || watched == rbShowAll)
            return cbRecursiveKeyDown(key);
        if (watched == btnSearch)
            return btnSearchKeyDown(key);
        if (watched == lblMatch)
            return lblMatchKeyDown(key);
        break;
    }
    case QEvent::FocusIn:
        if (watched == edbtn)
            edbtnEnter();
        else if (watched == edExt)
            edExtEnter();
        else if (watched == lblMatch)
            lblMatchEnter();
        break;
    case QEvent::FocusOut:
        if (watched == lblMatch)
            lblMatchExit();
        break;
    case QEvent::Resize:
        if (watched == pnl3)
            pnl3Resize();
        else if (watched == gr->viewport()) // the panel resized, or the grid's scrollbar came or went
            pnl1Resize();
        else if (watched == lblMatch)
            FitMatchText();
        break;
    case QEvent::Expose:
        // Framed by the window system at last: its title bar and borders are known, and fitted.
        if (watched == windowHandle() && windowHandle()->isExposed()) {
            // Removed at the first exposure, so that later ones do not fit the window again after
            // the user has moved or sized it.
            watched->removeEventFilter(this);
            FitToScreens();
        }
        break;
    case QEvent::MouseButtonRelease:
        if (watched == gr->viewport() || watched == gr->horizontalHeader()->viewport())
            grMouseUp();
        break;
    case QEvent::ContextMenu:
        if (watched == gr || watched == gr->viewport()) {
            // The position is relative to whichever widget got the event, while the grid's rows
            // are reckoned in viewport coordinates, hence the mapping for a click; visualRect is
            // in them already.
            const auto& menu = *static_cast<QContextMenuEvent*>(event);
            // A click names its row; the Menu key asks for the current one.
            if (menu.reason() == QContextMenuEvent::Mouse)
                grContextMenu(gr->viewport()->mapFrom(static_cast<QWidget*>(watched), menu.pos()), true);
            else
                grContextMenu(gr->visualRect(gr->currentIndex()).center(), false);
            return true;
        }
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

// ---- creation and destruction ----

void TFmMain::FormCreate()
{
    // Done before the settings file is opened.
    RemoveLeftoverOfWrite(FEnv.SettingsFileName); // of a write the last run was killed in
    FIni = std::make_unique<TProfileFile>(FEnv.SettingsFileName);
    // Defaults go in first and stand when there was no settings file at the start.
    ApplyDefaults();
    if (FEnv.SettingsFileExisted)
        ReadSettings();
    // A first fit, after the size and place are set; the frame is not known yet, so the first
    // exposure fits again.
    FitToScreens();
    // The callbacks capture this window, so the list must not outlive it; FormDestroy drops it.
    // They also keep the FRemoval tally while files are being removed.
    FFiles = std::make_unique<TListFindedFiles>(TListPrompts{
        .CannotOpen = {}, // the search tells of those on a list of its own
        .AbortDeleting =
            [this](const std::string& text) {
                // Counted before the question, so the failure is in the tally whether the user
                // aborts or goes on.
                ++FRemoval.Failed;
                return FEnv.Prompts.MessageBox({QStringLiteral("Error"), DisplayName(text), TMsgIcon::Error,
                                                TMsgButtons::AbortIgnore}) == TMsgAnswer::Abort;
            },
        .Removed =
            [this](const TFindedFile& entry, const std::string& trashedAs) {
                ++FRemoval.Went;
                FRemoval.Bytes += entry.Probe.Size;
                RecordRemoval(entry, trashedAs);
            },
        .MatchOf = [this](const TFindedFile& entry) { return MatchFileOf(entry, FMatches); },
    });
    CreateCleanup();
    FModel->SetHeader({QStringLiteral("D"), QStringLiteral("File Name"), QStringLiteral("Path")});
}

void TFmMain::FormDestroy()
{
    // The search goes first, so that no thread of its own is still at work while the rest is taken
    // down. The cleanup commands, made after the file list, go before it.
    FSearch.reset(); // a running search stops, and its thread ends
    ForgetMatches();
    FModel->ShowNothing(); // the grid lets go of the entries before they go
    FCleanup.reset();
    FFiles.reset();
    // This runs inside the destructor, where an escaping exception would end the program; a failed
    // write is shown instead, and the teardown goes on.
    try {
        WriteSettings();
    } catch (const std::exception& error) {
        ShowErrorReport(FEnv.Prompts, error);
    }
    FIni.reset();
}

void TFmMain::changeEvent(QEvent* event)
{
    // A palette changed while running (a dark theme chosen): the colours follow.
    if (event->type() == QEvent::PaletteChange)
        ApplyPalette();
    QWidget::changeEvent(event);
}

void TFmMain::closeEvent(QCloseEvent* event)
{
    // Stop only asks and does not wait for the thread; the wait comes when FormDestroy resets
    // FSearch.
    FSearch->Stop(); // a search in progress gives up at its next step
    StopVerifying();
    QWidget::closeEvent(event);
}

TMsgAnswer TFmMain::ShowPlainMessage(const std::string& text)
{
    return FEnv.Prompts.MessageBox({ApplicationTitle(), DisplayName(text), TMsgIcon::None, TMsgButtons::Ok});
}

// ---- states ----

void TFmMain::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A restore from the task bar is a spontaneous show; only the program's own show starts over.
    if (!event->spontaneous()) {
        // The native window exists by now, so windowHandle() is not null. The filter waits for the
        // first exposure.
        windowHandle()->installEventFilter(this);
        FormShow();
    }
}

void TFmMain::FormShow()
{
    SetState(TWindowState::stNoFolder);
}

// Sets everything that depends on the state in one place, so a state can be entered from any
// other. With results shown, the folder and extension can be edited but the options and btnSearch
// are off; in stFolderReady it is the other way round. Visibility and enabling come before the
// switch, because a disabled widget cannot take the focus given there.
void TFmMain::SetState(TWindowState state)
{
    using enum TWindowState;
    const bool results = state == stResults;
    const bool editable = state == stNoFolder || results;
    const bool ready = state == stFolderReady;

    gb1->setVisible(results);
    gr->setEnabled(results);
    edbtn->setEnabled(editable);
    edExt->setEnabled(editable);
    btnSearch->setEnabled(ready);
    btnAbout->setEnabled(state != stSearching);
    for (QWidget* option : {static_cast<QWidget*>(rbShowAll), static_cast<QWidget*>(rbShowOnlyDuplicate),
                            static_cast<QWidget*>(cbRecursive), static_cast<QWidget*>(cbSameMusic)})
        option->setEnabled(ready);
    for (QLabel* counter : {Label1, lblFoundedFiles, Label2, lblFoundedDuplicate})
        counter->setVisible(results);
    lblProgress->setVisible(state == stSearching);
    for (QLabel* key : {lblLookAlikeKey, lblSameAudioKey})
        key->setVisible(results);
    scStopSearch->setEnabled(state == stSearching);
    // Override cursors form a stack; emptying it ensures that no wait cursor outlives a search,
    // and stSearching then pushes a single one.
    while (QGuiApplication::overrideCursor())
        QGuiApplication::restoreOverrideCursor();

    switch (state) {
    case stNoFolder:
        edbtn->setFocus();
        break;
    case stFolderReady:
        btnSearch->setFocus();
        WriteFolderChoice();
        break;
    case stSearching:
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        // The grid drops the earlier results before the new search, and the empty progress clears
        // the figures of the last one.
        FModel->ShowNothing();
        ShowProgress({});
        break;
    case stResults:
        gr->setFocus();
        break;
    }
}

void TFmMain::BringToFront()
{
    // Only the minimized flag is cleared, so a maximized window comes back maximized. show() does
    // nothing to a window that is already visible, so its state and results are kept; a hidden one
    // starts over through showEvent.
    setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    activateWindow();
}

void TFmMain::WMActivateApp()
{
    // Whether the program gains or loses the foreground, the folder box is ready for typing.
    if (edbtn->isVisible() && edbtn->isEnabled()) {
        // In stFolderReady and stSearching the box is disabled, and the focus stays where it was.
        // Otherwise it moves here, even from the grid, and the selected text is replaced by what
        // is typed.
        edbtn->setFocus();
        edbtn->selectAll();
    }
}
