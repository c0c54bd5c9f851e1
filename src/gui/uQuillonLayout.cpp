#include "uQuillon.h"

#include "ButtonEdit.h"
#include "FolderBar.h"
#include "NamedChild.h"
#include "ResultsGrid.h"
#include "ResultsModel.h"
#include "ResultsView.h"
#include "WindowRoles.h"

#include <QCheckBox>
#include <QDir>
#include <QFontDatabase>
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
    cbSameMusic = pnl3->cbSameMusic;
    rbShowOnlyDuplicate = pnl3->rbShowOnlyDuplicate;
    rbShowAll = pnl3->rbShowAll;
    gb1 = pnl3->gb1;
}

void TFmMain::ApplyPalette()
{
    pnl1->ApplyPalette(palette());
}

void TFmMain::CreateGrid()
{
    pnl1 = CreateChild<TResultsView>(this, "pnl1");
    gr = pnl1->gr;
    FModel = pnl1->Model;
    FModel->SetMatches(&FMatches);
    lblMatch = pnl1->lblMatch;
    lblVerify = pnl1->lblVerify;
    lblMarked = pnl1->lblMarked;
    lblLookAlikeKey = pnl1->lblLookAlikeKey;
    lblSameAudioKey = pnl1->lblSameAudioKey;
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
    QWidget::setTabOrder(cbRecursive, cbSameMusic);
    QWidget::setTabOrder(cbSameMusic, rbShowOnlyDuplicate);
    QWidget::setTabOrder(rbShowOnlyDuplicate, rbShowAll);
}

void TFmMain::pnl3Resize()
{
    pnl3->PlaceButtons();
}
