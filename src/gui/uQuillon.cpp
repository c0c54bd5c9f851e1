#include "uQuillon.h"

#include "Application.h"
#include "ButtonEdit.h"
#include "ProfileFile.h"
#include "ResultsModel.h"
#include "uQuillonAux.h"

#include <QCheckBox>
#include <QFile>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QTableView>
#include <QToolButton>

TFmMain* FmMain = nullptr;

TFmMain::TFmMain(TFmMainEnv env, QWidget* parent) : QWidget(parent), FEnv(std::move(env))
{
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
    pnl3->installEventFilter(this);
    pnl1->installEventFilter(this);
    gr->viewport()->installEventFilter(this);
    gr->horizontalHeader()->viewport()->installEventFilter(this);
    connect(qApp, &QGuiApplication::applicationStateChanged, this, &TFmMain::WMActivateApp);
}

bool TFmMain::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::Resize:
        if (watched == pnl3)
            pnl3Resize();
        else if (watched == pnl1)
            pnl1Resize();
        break;
    case QEvent::MouseButtonRelease:
        if (watched == gr->viewport() || watched == gr->horizontalHeader()->viewport())
            grMouseUp();
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

// ---- creation and destruction ----

void TFmMain::FormCreate()
{
    FIni = std::make_unique<TProfileFile>(FEnv.SettingsFileName);
    ApplyDefaults();
    FFiles = std::make_unique<TListFindedFiles>(TListPrompts{[this](const std::string& text) {
        FEnv.Prompts.MessageBox(
            {ApplicationTitle(), QFile::decodeName(QByteArray::fromStdString(text)), TMsgIcon::None, TMsgButtons::Ok});
    }});
    FModel->SetHeader({QStringLiteral("D"), QStringLiteral("File Name"), QStringLiteral("Path")});
}

void TFmMain::ApplyDefaults()
{
    resize(MinWidth, MinHeight);
    move(100, 100);
    // The grid's width is needed before the window is first shown.
    layout()->activate();
    pnl1->layout()->activate();
    const int nameWidth = (gr->width() - gr->columnWidth(0)) / 2;
    gr->setColumnWidth(1, nameWidth);
    gr->setColumnWidth(2, nameWidth);
    cbRecursive->setChecked(true);
    rbShowAll->setChecked(false);
    rbShowOnlyDuplicate->setChecked(true);
}

void TFmMain::FormDestroy()
{
    FModel->Rebuild(2, {}); // the grid lets go of the entries before they go
    FFiles.reset();
    FIni.reset();
}

// ---- states ----

void TFmMain::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A restore from the task bar is a spontaneous show; only the program's own show starts over.
    if (!event->spontaneous())
        FormShow();
}

void TFmMain::FormShow()
{
    SetState(TWindowState::stNoFolder);
}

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
                            static_cast<QWidget*>(cbRecursive)})
        option->setEnabled(ready);
    for (QLabel* counter : {Label1, lblFoundedFiles, Label2, lblFoundedDuplicate})
        counter->setVisible(results);
    while (QGuiApplication::overrideCursor())
        QGuiApplication::restoreOverrideCursor();

    switch (state) {
    case stNoFolder:
        edbtn->setFocus();
        break;
    case stFolderReady:
        btnSearch->setFocus();
        break;
    case stSearching:
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        FModel->Rebuild(2, {});
        break;
    case stResults:
        gr->setFocus();
        break;
    }
}

void TFmMain::WMActivateApp()
{
    // Whether the program gains or loses the foreground, the folder box is ready for typing.
    if (edbtn->isVisible() && edbtn->isEnabled()) {
        edbtn->setFocus();
        edbtn->selectAll();
    }
}
