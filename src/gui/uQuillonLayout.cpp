#include "uQuillon.h"

#include "ButtonEdit.h"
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
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <QStyle>
#include <QTableView>
#include <QToolButton>
#include <QValidator>

namespace {

// The right edge of the top panel as the layout was drawn; the buttons keep their distance to it.
constexpr int DesignPanelWidth = 772;
constexpr int DefaultColWidth = 20;
constexpr int HeaderRowHeight = 22;

// Creates a control owned by its parent, named after its member so that tests can find it.
template <class T, class Parent, class... Args> T* CreateChild(Parent* parent, const char* name, Args&&... args)
{
    auto* child = new T(std::forward<Args>(args)..., parent);
    child->setObjectName(QString::fromLatin1(name));
    return child;
}

// Letters typed into the extension box come out in lower case, and a dot typed before the
// extension is dropped: the extension is what follows the dot.
class TExtensionValidator : public QValidator {
public:
    using QValidator::QValidator;
    State validate(QString& input, int& position) const override
    {
        const QString typed = TypedExtension(input);
        position = std::max(0, position - static_cast<int>(input.size() - typed.size()));
        input = typed;
        return Acceptable;
    }
};

QFont PixelFont(QFont font, int pixels, bool bold)
{
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

QLabel* CreateLabel(QWidget* parent, const char* name, const QString& text, QPoint at, bool bold)
{
    auto* label = CreateChild<QLabel>(parent, name, text);
    label->setFont(PixelFont(parent->font(), 11, bold));
    label->move(at);
    label->adjustSize();
    return label;
}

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
    pnl3 = CreateChild<TPanel>(this, "pnl3");
    pnl3->setFixedHeight(60);
    const QFont editFont = PixelFont(font(), 13, true);

    edExt = CreateChild<QLineEdit>(pnl3, "edExt", QStringLiteral("mp3"));
    edExt->setAccessibleName(QStringLiteral("Extension"));
    edExt->setGeometry(2, 34, 58, 21);
    edExt->setFont(editFont);
    edExt->setMaxLength(4);
    edExt->setValidator(CreateChild<TExtensionValidator>(edExt, "edExtAsTyped"));

    edbtn = CreateChild<TButtonEdit>(pnl3, "edbtn", style()->standardIcon(QStyle::SP_DialogApplyButton),
                                     style()->standardIcon(QStyle::SP_DirOpenIcon));
    edbtn->setAccessibleName(QStringLiteral("Folder"));
    // What the buttons do, for a screen reader and a tool tip; they have no keyboard shortcut.
    edbtn->Button()->setText(QStringLiteral("Confirm the folder"));
    edbtn->AltBtn()->setText(QStringLiteral("Browse for a folder"));
    edbtn->setGeometry(2, 4, 380, 26);
    edbtn->setFont(editFont);

    btnSearch = CreateChild<QPushButton>(pnl3, "btnSearch", QIcon(QStringLiteral(":/icons/search.png")),
                                         QStringLiteral("Search"));
    btnSearch->resize(83, 27);
    btnAbout = CreateChild<QToolButton>(pnl3, "btnAbout");
    btnAbout->setText(QStringLiteral("About"));
    btnAbout->setFocusPolicy(Qt::NoFocus);
    btnAbout->resize(41, 20);
    pnl3Resize();

    Label1 = CreateLabel(pnl3, "Label1", QStringLiteral("Files Found  : "), {69, 42}, true);
    lblFoundedFiles = CreateLabel(pnl3, "lblFoundedFiles", QString(), {155, 42}, true);
    Label2 = CreateLabel(pnl3, "Label2", QStringLiteral("Files Duplicate :"), {Label2Left, 42}, true);
    lblFoundedDuplicate = CreateLabel(pnl3, "lblFoundedDuplicate", QString(), {DuplicateCountLeft, 42}, true);
    lblProgress = CreateLabel(pnl3, "lblProgress", QString(), {69, 42}, true);
    lblProgress->hide();

    CreateOptions();
    CreateKeyLegend();
}

void TFmMain::CreateOptions()
{
    gb2 = CreateChild<QGroupBox>(pnl3, "gb2");
    gb2->setGeometry(385, 1, 131, 57);
    cbRecursive = CreateChild<QCheckBox>(gb2, "cbRecursive", QStringLiteral("Recursive Search"));
    cbRecursive->setGeometry(6, 7, 109, 16);
    cbRecursive->setChecked(true);
    rbShowOnlyDuplicate = CreateChild<QRadioButton>(gb2, "rbShowOnlyDuplicate", QStringLiteral("ShowOnlyDuplicates"));
    rbShowOnlyDuplicate->setGeometry(6, 23, 118, 16);
    rbShowOnlyDuplicate->setChecked(true);
    rbShowAll = CreateChild<QRadioButton>(gb2, "rbShowAll", QStringLiteral("ShowAll"));
    rbShowAll->setGeometry(6, 39, 113, 16);
}

void TFmMain::CreateKeyLegend()
{
    gb1 = CreateChild<QGroupBox>(pnl3, "gb1");
    gb1->setGeometry(519, 1, 162, 57);
    Label5 = CreateLabel(gb1, "Label5", QStringLiteral("Select One File"), {6, 7}, false);
    Label4 = CreateLabel(gb1, "Label4", QStringLiteral("Select OnlyDuplicates"), {6, 19}, false);
    Label3 = CreateLabel(gb1, "Label3", QStringLiteral("Select All Files"), {6, 31}, false);
    Label6 = CreateLabel(gb1, "Label6", QStringLiteral("Delete Files"), {6, 42}, false);
    Label7 = CreateLabel(gb1, "Label7", QStringLiteral("Insert"), {121, 7}, false);
    Label8 = CreateLabel(gb1, "Label8", QStringLiteral("Shift *"), {121, 19}, false);
    Label9 = CreateLabel(gb1, "Label9", QStringLiteral("*"), {121, 31}, false);
    Label10 = CreateLabel(gb1, "Label10", QStringLiteral("Delete"), {121, 42}, false);
    for (QLabel* key : {Label7, Label8, Label9, Label10})
        ShowAsKeyName(key);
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

    // The status line, a row of its own so that a long one is read whole: what the current row's
    // "=" matched, or what a command did. Under it how far the verifying is, and the marks.
    lblMatch = CreateChild<QLabel>(pnl1, "lblMatch");
    lblMatch->setAccessibleName(QStringLiteral("Status"));
    lblMatch->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Minimum);
    lblMatch->setTextFormat(Qt::PlainText);
    lblMatch->setContentsMargins(4, 1, 4, 0);
    layout->addWidget(lblMatch);
    auto* counts = new QHBoxLayout();
    counts->setContentsMargins(4, 0, 4, 1);
    lblVerify = CreateChild<QLabel>(pnl1, "lblVerify");
    lblVerify->setAccessibleName(QStringLiteral("Verification"));
    lblMarked = CreateChild<QLabel>(pnl1, "lblMarked");
    lblMarked->setAccessibleName(QStringLiteral("Marked"));
    counts->addWidget(lblVerify);
    counts->addStretch(1);
    counts->addWidget(lblMarked);
    layout->addLayout(counts);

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
    const auto add = [this](const char* name, const QString& text, const QKeySequence& key, TGridCommand command) {
        // The key is shown, not bound: the grid's key handling does what it names.
        QAction* action = gridMenu->addAction(
            key.isEmpty() ? text : text + QLatin1Char('\t') + key.toString(QKeySequence::NativeText));
        action->setObjectName(QString::fromLatin1(name));
        connect(action, &QAction::triggered, this, [this, command] { RunGridCommand(command); });
        return action;
    };
    add("mnMark", QStringLiteral("&Mark or Unmark This File"), QKeySequence(Qt::Key_Insert), TGridCommand::Mark);
    add("mnMarkAll", QStringLiteral("Mark or Unmark &All Files"), QKeySequence(Qt::KeypadModifier | Qt::Key_Asterisk),
        TGridCommand::MarkAll);
    add("mnMarkFlagged", QStringLiteral("Mark or Unmark the &Flagged Files"),
        QKeySequence(Qt::KeypadModifier | Qt::ShiftModifier | Qt::Key_Asterisk), TGridCommand::MarkFlagged);
    add("mnMarkVerified", QStringLiteral("Mark the &Verified Copies"), QKeySequence(), TGridCommand::MarkVerified);
    add("mnKeepFolder", QStringLiteral("&Keep the Copies in a Folder…"),
        QKeySequence(Qt::KeypadModifier | Qt::Key_Slash), TGridCommand::KeepFolder);
    gridMenu->addSeparator();
    add("mnGoToMatch", QStringLiteral("&Go to the Match"), QKeySequence(Qt::KeypadModifier | Qt::Key_Minus),
        TGridCommand::GoToMatch);
    add("mnCopyPaths", QStringLiteral("&Copy the Paths"), QKeySequence(QKeySequence::Copy), TGridCommand::CopyPaths);
    add("mnSaveList", QStringLiteral("&Save the List…"), QKeySequence(QKeySequence::Save), TGridCommand::SaveList);
    mnPutBack =
        add("mnPutBack", QStringLiteral("&Put Back the Files Left Aside"), QKeySequence(), TGridCommand::PutBack);
    mnPutBack->setEnabled(false); // until a search finds some
    gridMenu->addSeparator();
    add("mnTrash", QStringLiteral("Move to &Trash…"), QKeySequence(Qt::ControlModifier | Qt::Key_Delete),
        TGridCommand::Trash);
    add("mnDelete", QStringLiteral("&Delete Files…"), QKeySequence(Qt::Key_Delete), TGridCommand::Delete);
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
    // Search and About stay at the top right.
    const int right = pnl3->width() - (DesignPanelWidth - (685 + 83));
    btnSearch->move(right - btnSearch->width(), 6);
    btnAbout->move(right - btnAbout->width(), 37);
}
