#include "uQuillon.h"

#include "ButtonEdit.h"
#include "FolderBar.h"
#include "NamedChild.h"
#include "ResultsGrid.h"
#include "ResultsModel.h"
#include "SignalColors.h"
#include "WindowRoles.h"

#include <QCheckBox>
#include <QDir>
#include <QFontDatabase>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <QTableView>
#include <QToolButton>

namespace {

constexpr int DefaultColWidth = 20;
constexpr int HeaderRowHeight = 22;

// The layout was drawn with a narrow Windows sans font of these pixel heights. PT Sans (Debian's
// fonts-paratype) runs about as narrow, so every text fits its place as drawn, unsqueezed; the
// desktop's own font stands in when it is not installed.
QFont WindowFont(QFont desktop)
{
    const QString standIn = QStringLiteral("PT Sans");
    if (QFontDatabase::hasFamily(standIn))
        desktop.setFamily(standIn);
    return PixelFont(desktop, 11, false);
}

// The program's icon in each of the sizes the desktop's icon theme has it in.
QIcon AppIcon()
{
    QIcon icon;
    for (const QString& file : QDir(QStringLiteral(":/icons/hicolor")).entryList())
        icon.addFile(QStringLiteral(":/icons/hicolor/%1/apps/" QUILLON_APP_ID ".png").arg(file));
    return icon;
}

} // namespace

void TFmMain::CreateControls()
{
    Q_INIT_RESOURCE(quillon); // the pictures live in a static library
    ExposeWindowRoles();
    setObjectName(QStringLiteral("FmMain"));
    setWindowTitle(QStringLiteral(" Quillon  v 1.1   - Duplicate Files Finder"));
    setWindowIcon(AppIcon());
    setMinimumSize(MinWidth, MinHeight);
    setFont(WindowFont(font()));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    CreateTopPanel();
    CreateGrid();
    scStopSearch = CreateChild<QShortcut>(this, "scStopSearch", QKeySequence(Qt::Key_Escape));
    scAbout = CreateChild<QShortcut>(this, "scAbout", QKeySequence(Qt::Key_F1));
    scClose = CreateChild<QShortcut>(this, "scClose", QKeySequence(Qt::ControlModifier | Qt::Key_Q));
    scStopSearch->setEnabled(false);
    layout->addWidget(pnl3);
    layout->addWidget(pnl1, 1);
    SetTabOrder();
    ApplyPalette();
}

void TFmMain::CreateTopPanel()
{
    pnl3 = CreateChild<TFolderBar>(this, "pnl3");
    edExt = pnl3->edExt;
    edbtn = pnl3->edbtn;
    btnSearch = pnl3->btnSearch;
    btnAbout = pnl3->btnAbout;
    Label1 = pnl3->Label1;
    lblFoundedFiles = pnl3->lblFoundedFiles;
    Label2 = pnl3->Label2;
    lblFoundedDuplicate = pnl3->lblFoundedDuplicate;
    lblProgress = pnl3->lblProgress;
    cbRecursive = pnl3->cbRecursive;
    rbShowOnlyDuplicate = pnl3->rbShowOnlyDuplicate;
    rbShowAll = pnl3->rbShowAll;
    gb1 = pnl3->gb1;
}

void TFmMain::ApplyPalette()
{
    const TSignalColors colors = TSignalColors::For(palette());
    QPalette grid = gr->palette();
    grid.setColor(QPalette::Base, palette().color(QPalette::Button)); // the grid takes the button face
    gr->setPalette(grid);
    FModel->SetColors(colors);
    const auto paint = [this](QLabel* key, const QColor& color) {
        QPalette drawn = key->palette();
        drawn.setColor(QPalette::Window, palette().color(QPalette::Button));
        drawn.setColor(QPalette::WindowText, color);
        key->setPalette(drawn);
    };
    paint(lblLookAlikeKey, colors.LookAlike);
    paint(lblSameAudioKey, colors.SameAudio);
}

void TFmMain::CreateGrid()
{
    pnl1 = CreateChild<TPanel>(this, "pnl1");
    auto* layout = new QVBoxLayout(pnl1);
    // Inside the panel's frame the grid is 770 pixels wide at the window's first size, as drawn.
    layout->setContentsMargins(4, 4, 4, 1);

    gr = CreateChild<TResultsGrid>(pnl1, "gr");
    FModel = CreateChild<TResultsModel>(gr, "grModel");
    FModel->SetMatches(&FMatches);
    gr->setModel(FModel);
    layout->addWidget(gr);

    // The status line: what the current row's "=" matched, and how far the verifying is.
    auto* status = new QHBoxLayout();
    status->setContentsMargins(4, 1, 4, 1);
    lblMatch = CreateChild<QLabel>(pnl1, "lblMatch");
    lblMatch->setAccessibleName(QStringLiteral("Status"));
    lblMatch->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    lblMatch->setTextFormat(Qt::PlainText);
    lblVerify = CreateChild<QLabel>(pnl1, "lblVerify");
    lblVerify->setAccessibleName(QStringLiteral("Verification"));
    lblMarked = CreateChild<QLabel>(pnl1, "lblMarked");
    lblMarked->setAccessibleName(QStringLiteral("Marked"));
    status->addWidget(lblMatch, 1);
    status->addWidget(lblVerify);
    status->addWidget(lblMarked);
    layout->addLayout(status);

    // What the rows' colours mean, in the window and not only in a tool tip: Tab reaches each
    // key, and a screen reader reads it.
    auto* legend = new QHBoxLayout();
    legend->setContentsMargins(4, 0, 4, 1);
    const auto addKey = [this, legend](const char* name, const QString& text, const QString& spoken) {
        auto* key = CreateChild<QLabel>(pnl1, name, text);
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
    layout->addLayout(legend);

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
    CreateGridMenu();
}

void TFmMain::CreateGridMenu()
{
    gridMenu = CreateChild<QMenu>(gr, "gridMenu");
    for (const TGridCommand& command : GridCommands()) {
        if (command.StartsGroup)
            gridMenu->addSeparator();
        // The key is shown, not bound: the grid's key handling does what it names.
        const QString text = QString::fromUtf8(command.Text);
        QAction* action = gridMenu->addAction(
            command.Key.isEmpty() ? text : text + QLatin1Char('\t') + command.Key.toString(QKeySequence::NativeText));
        action->setObjectName(QString::fromLatin1(command.Name));
        connect(action, &QAction::triggered, this, [this, &command] { RunGridCommand(command); });
    }
    EnableGridCommands();
}

void TFmMain::SetTabOrder()
{
    // The grid comes first, then the top panel: extension, folder, Search, then the options.
    // The status line, when it offers something, between the grid and the top panel.
    QWidget::setTabOrder(gr, lblMatch);
    QWidget::setTabOrder(lblMatch, lblLookAlikeKey);
    QWidget::setTabOrder(lblLookAlikeKey, lblSameAudioKey);
    QWidget::setTabOrder(lblSameAudioKey, edExt);
    QWidget::setTabOrder(edExt, edbtn);
    QWidget::setTabOrder(edbtn, btnSearch);
    QWidget::setTabOrder(btnSearch, cbRecursive);
    QWidget::setTabOrder(cbRecursive, rbShowOnlyDuplicate);
    QWidget::setTabOrder(rbShowOnlyDuplicate, rbShowAll);
}

void TFmMain::pnl3Resize()
{
    pnl3->PlaceButtons();
}
