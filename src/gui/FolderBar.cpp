/*
 * Builds the bar's controls at fixed pixel positions and moves the few whose place depends on the
 * bar's width or on the length of a count. The constructor creates them group by group; none of
 * their signals is connected here. PlaceButtons needs both of its buttons to exist, so
 * CreateFolderChoice calls it only after making them. ShowCounts likewise relies on the labels
 * that CreateCounters makes.
 */
#include "FolderBar.h"

#include "ButtonEdit.h"
#include "NamedChild.h"
#include "SignalColors.h"
#include "uQuillon.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QToolButton>
#include <QValidator>

#include <algorithm>

namespace {

// The right edge of the bar as the layout was drawn; the buttons keep their distance to it.
constexpr int DesignPanelWidth = 772;
// Pixels from the right edge of the file count to the left edge of Label2 once the count pushes
// it.
constexpr int CounterGap = 6;

// Letters typed into the extension box come out in lower case, and a dot typed before the
// extension is dropped: the extension is what follows the dot.
class TExtensionValidator : public QValidator {
public:
    using QValidator::QValidator;
    // Corrects the text in place instead of refusing it: the line edit takes over the changed
    // input and position, and the result is always Acceptable.
    State validate(QString& input, int& position) const override
    {
        const QString typed = TypedExtension(input);
        // The cursor moves left by as many characters as were dropped: ".M" with the cursor at 2
        // becomes "m" with the cursor at 1. The lower bound matters when the cursor stood before
        // the dropped dot, where the difference would be -1.
        position = std::max(0, position - static_cast<int>(input.size() - typed.size()));
        input = typed;
        return Acceptable;
    }
};

QLabel* CreateLabel(QWidget* parent, const char* name, const QString& text, QPoint at, bool bold)
{
    auto* label = CreateChild<QLabel>(parent, name, text);
    label->setFont(PixelFont(parent->font(), 11, bold));
    label->move(at);
    // Comes after setFont, because the size is measured with the label's current font.
    label->adjustSize();
    return label;
}

} // namespace

TFolderBar::TFolderBar(QWidget* parent) : TPanel(parent)
{
    setFixedHeight(76);
    CreateFolderChoice();
    CreateCounters();
    CreateOptions();
    CreateKeyLegend();
}

void TFolderBar::CreateFolderChoice()
{
    const QFont editFont = PixelFont(font(), 13, true);

    edExt = CreateChild<QLineEdit>(this, "edExt");
    edExt->setAccessibleName(QStringLiteral("Extension"));
    edExt->setGeometry(2, 34, 58, 21);
    edExt->setFont(editFont);
    edExt->setMaxLength(4);
    // QLineEdit does not take ownership of its validator, so the validator is made a child of the
    // box and goes with it.
    edExt->setValidator(CreateChild<TExtensionValidator>(edExt, "edExtAsTyped"));

    edbtn = CreateChild<TButtonEdit>(this, "edbtn", style()->standardIcon(QStyle::SP_DialogApplyButton),
                                     style()->standardIcon(QStyle::SP_DirOpenIcon));
    edbtn->setAccessibleName(QStringLiteral("Folder"));
    // What the buttons do, for a screen reader and a tool tip; they have no keyboard shortcut.
    edbtn->Button()->setText(QStringLiteral("Confirm the folder"));
    edbtn->AltBtn()->setText(QStringLiteral("Browse for a folder"));
    edbtn->setGeometry(2, 4, 343, 26); // the options' box beside it takes the rest
    edbtn->setFont(editFont);

    btnSearch = CreateChild<QPushButton>(this, "btnSearch", QIcon(QStringLiteral(":/icons/search.png")),
                                         QStringLiteral("Search"));
    btnSearch->resize(83, 27);
    btnAbout = CreateChild<QToolButton>(this, "btnAbout");
    btnAbout->setText(QStringLiteral("About"));
    // A click on About leaves the keyboard focus where it was, and Tab passes the button by.
    btnAbout->setFocusPolicy(Qt::NoFocus);
    btnAbout->resize(41, 20);
    // The two buttons have only a size so far; their positions follow from the bar's width.
    PlaceButtons();
}

void TFolderBar::CreateCounters()
{
    Label1 = CreateLabel(this, "Label1", QStringLiteral("Files Found  : "), {69, 42}, true);
    // Both counters start out empty and get their numbers from ShowCounts.
    lblFoundedFiles = CreateLabel(this, "lblFoundedFiles", QString(), {155, 42}, true);
    Label2 = CreateLabel(this, "Label2", QStringLiteral("Files Duplicate :"), {Label2Left, 42}, true);
    lblFoundedDuplicate = CreateLabel(this, "lblFoundedDuplicate", QString(), {DuplicateCountLeft, 42}, true);
    // Stands on the same spot as Label1 and therefore starts hidden; whoever shows it has to hide
    // the counters, or the texts overlap.
    lblProgress = CreateLabel(this, "lblProgress", QString(), {69, 42}, true);
    lblProgress->hide();
}

void TFolderBar::CreateOptions()
{
    auto* gb2 = CreateChild<QGroupBox>(this, "gb2");
    // The columns are fitted to each other: edbtn ends at 2 + 343 = 345, this box runs from 348 to
    // 348 + 168 = 516, and gb1 starts at 519. Widening one means moving the next.
    gb2->setGeometry(348, 1, 168, 73);
    cbRecursive = CreateChild<QCheckBox>(gb2, "cbRecursive", QStringLiteral("Recursive Search"));
    cbRecursive->setGeometry(6, 7, 109, 16);
    // How the search tells a copy, beside where it looks; the other controls have no mnemonic.
    cbSameMusic = CreateChild<QCheckBox>(gb2, "cbSameMusic", QStringLiteral("Same music with &other tags"));
    cbSameMusic->setGeometry(6, 23, 160, 16);
    // Radio buttons with the same parent exclude each other, so both must stay children of gb2.
    // Neither is checked here.
    rbShowOnlyDuplicate = CreateChild<QRadioButton>(gb2, "rbShowOnlyDuplicate", QStringLiteral("ShowOnlyDuplicates"));
    rbShowOnlyDuplicate->setGeometry(6, 39, 118, 16);
    rbShowAll = CreateChild<QRadioButton>(gb2, "rbShowAll", QStringLiteral("ShowAll"));
    rbShowAll->setGeometry(6, 55, 113, 16);
}

void TFolderBar::CreateKeyLegend()
{
    gb1 = CreateChild<QGroupBox>(this, "gb1");
    gb1->setGeometry(519, 1, 162, 57);
    CreateLabel(gb1, "Label5", QStringLiteral("Select One File"), {6, 7}, false);
    CreateLabel(gb1, "Label4", QStringLiteral("Select OnlyDuplicates"), {6, 19}, false);
    CreateLabel(gb1, "Label3", QStringLiteral("Select All Files"), {6, 31}, false);
    CreateLabel(gb1, "Label6", QStringLiteral("Delete Files"), {6, 42}, false);
    // The right-hand column: each key name has the same y as the action it belongs to, so a row
    // moved above must be moved here too.
    for (QLabel* key : {CreateLabel(gb1, "Label7", QStringLiteral("Insert"), {121, 7}, false),
                        CreateLabel(gb1, "Label8", QStringLiteral("Shift *"), {121, 19}, false),
                        CreateLabel(gb1, "Label9", QStringLiteral("*"), {121, 31}, false),
                        CreateLabel(gb1, "Label10", QStringLiteral("Delete"), {121, 42}, false)})
        ShowAsKeyName(key);
}

void TFolderBar::PlaceButtons()
{
    // In the drawn layout Search ends at 685 + 83 = 768, which leaves 772 - 768 = 4 pixels to the
    // edge. In a bar 900 wide, right is 896, so Search goes to 813 and About to 855.
    const int right = width() - (DesignPanelWidth - (685 + 83));
    btnSearch->move(right - btnSearch->width(), 6);
    btnAbout->move(right - btnAbout->width(), 37);
}

void TFolderBar::ShowCounts(int files, int duplicates)
{
    lblFoundedFiles->setText(QString::number(files));
    // The label must be fitted to its new text before the shift is taken from its right edge.
    lblFoundedFiles->adjustSize();
    lblFoundedDuplicate->setText(QString::number(duplicates));
    lblFoundedDuplicate->adjustSize();
    // A count of many digits pushes the second counter right rather than running into it.
    const int shift = std::max(0, lblFoundedFiles->geometry().right() + CounterGap - Label2Left);
    // If the file count ends at 200, shift is 200 + 6 - 195 = 11, which puts Label2 at 206 and its
    // counter at 308. Both positions start from the constants, not from where the labels are, so
    // repeated calls do not add up and a short count brings them back.
    Label2->move(Label2Left + shift, Label2->y());
    lblFoundedDuplicate->move(DuplicateCountLeft + shift, lblFoundedDuplicate->y());
}
