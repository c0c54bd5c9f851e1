/*
 * Pins down how the main window starts, looks and closes: texts, default options, sizes, column
 * widths, mnemonics, tab order and a silent exit. Tests use ShowWindow, or CreateWindow when they
 * read the window before it is visible or show it themselves. Controls are looked up by object
 * name, so renaming one breaks the tests that ask for it. Destroying Form is a step of its own,
 * because the column widths are expected in the settings file afterwards.
 */
#include "ProfileFile.h"
#include "WindowFixture.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTableView>

#include <cstdlib>

namespace {

class FmMainTest : public WindowFixture {};

// Name is the object name to look up, Text the exact string TextOf must return for it.
struct ControlCase {
    const char* Name;
    const char* Text;
};

// Texts are compared raw, so double and trailing spaces count, and "&other" keeps the mnemonic
// mark that text() returns.
const ControlCase kControls[] = {
    {"edExt", "mp3"},
    {"edbtn", ""},
    {"btnSearch", "Search"},
    {"btnAbout", "About"},
    {"Label1", "Files Found  : "},
    {"lblFoundedFiles", ""},
    {"Label2", "Files Duplicate :"},
    {"lblFoundedDuplicate", ""},
    {"gb2", ""},
    {"cbRecursive", "Recursive Search"},
    {"cbSameMusic", "Same music with &other tags"},
    {"rbShowOnlyDuplicate", "ShowOnlyDuplicates"},
    {"rbShowAll", "ShowAll"},
    {"gb1", ""},
    {"Label5", "Select One File"},
    {"Label4", "Select OnlyDuplicates"},
    {"Label3", "Select All Files"},
    {"Label6", "Delete Files"},
    {"Label7", "Insert"},
    {"Label8", "Shift *"},
    {"Label9", "*"},
    {"Label10", "Delete"},
};

QString TextOf(QWidget* control)
{
    if (auto* edit = qobject_cast<QLineEdit*>(control))
        return edit->text();
    if (auto* button = qobject_cast<QAbstractButton*>(control))
        return button->text();
    if (auto* label = qobject_cast<QLabel*>(control))
        return label->text();
    if (auto* group = qobject_cast<QGroupBox*>(control))
        return group->title();
    // A control of no known kind gives "?" and not an empty string, so it fails even where the
    // table expects "", as for edbtn.
    return QStringLiteral("?");
}

TEST_F(FmMainTest, StartsWithEveryControl)
{
    ShowWindow();
    EXPECT_EQ(Form->windowTitle(), QStringLiteral(" Quillon  v 1.1   - Duplicate Files Finder"));
    EXPECT_EQ(Form->minimumSize(), QSize(780, 460));
    for (const ControlCase& c : kControls) {
        auto* control = Child<QWidget>(c.Name);
        ASSERT_NE(control, nullptr);
        EXPECT_EQ(TextOf(control), QString::fromLatin1(c.Text)) << c.Name;
        // geometry() is in the parent's coordinates and the parent's rect() starts at 0,0, so the
        // two compare directly.
        EXPECT_TRUE(control->parentWidget()->rect().contains(control->geometry())) << c.Name << " inside its parent";
    }
    EXPECT_EQ(Child<QLineEdit>("edExt")->maxLength(), 4);
    EXPECT_EQ(Child<QWidget>("btnAbout")->focusPolicy(), Qt::NoFocus);
    for (const char* name : {"pnl3", "pnl1", "gr"})
        EXPECT_NE(Child<QWidget>(name), nullptr);
}

TEST_F(FmMainTest, StartsWithTheDefaultsWhenThereIsNoSettingsFile)
{
    CreateWindow();
    // Size and position are read before show(), since a window manager may change them once the
    // window is on screen.
    EXPECT_EQ(Form->size(), QSize(780, 460));
    EXPECT_EQ(Form->pos(), QPoint(100, 100));
    EXPECT_TRUE(Child<QAbstractButton>("cbRecursive")->isChecked());
    EXPECT_TRUE(Child<QAbstractButton>("rbShowOnlyDuplicate")->isChecked());
    EXPECT_FALSE(Child<QAbstractButton>("rbShowAll")->isChecked());

    auto* gr = Child<QTableView>("gr");
    EXPECT_EQ(gr->width(), 770) << "as drawn";
    Form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Form.get()));
    EXPECT_EQ(gr->columnWidth(0), 20);
    // What the grid shows of its 770 pixels, split evenly: as 375 and 375 were, where the
    // grid's frame and scrollbar took 8 pixels.
    EXPECT_EQ(gr->columnWidth(0) + gr->columnWidth(1) + gr->columnWidth(2), gr->viewport()->width());
    // An odd number of pixels cannot be halved: a viewport of 765 less the 20 of column 0 leaves
    // 745, which splits into 372 and 373.
    EXPECT_LE(std::abs(gr->columnWidth(1) - gr->columnWidth(2)), 1);
    // Copied now because gr dies with Form below.
    const int name = gr->columnWidth(1), folder = gr->columnWidth(2);

    // The window must be gone before the file is read, so that widths saved on the way out are
    // there to find.
    Form.reset();
    const TProfileFile ini(IniName());
    EXPECT_EQ(ini.ReadInteger("Controls", "ColWidths[1]", 0), name) << "and so stored when nothing changed";
    EXPECT_EQ(ini.ReadInteger("Controls", "ColWidths[2]", 0), folder);
}

TEST_F(FmMainTest, EveryTextShowsWholeInItsPlace)
{
    CreateWindow();
    Form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Form.get()));
    // An option's text has the room its box leaves beside the mark.
    for (const char* name : {"cbRecursive", "cbSameMusic", "rbShowOnlyDuplicate", "rbShowAll"}) {
        auto* option = Child<QAbstractButton>(name);
        QStyleOptionButton drawn;
        // initFrom takes over the widget's rectangle, state and font metrics but not its text,
        // which is set separately.
        drawn.initFrom(option);
        drawn.text = option->text();
        const auto contents =
            qobject_cast<QCheckBox*>(option) ? QStyle::SE_CheckBoxContents : QStyle::SE_RadioButtonContents;
        // The measured text includes any "&" as a character, though it is not drawn as one, so the
        // check errs on the strict side.
        EXPECT_LE(option->fontMetrics().horizontalAdvance(option->text()),
                  option->style()->subElementRect(contents, &drawn, option).width())
            << name;
    }
    for (const char* name : {"btnSearch", "btnAbout"}) {
        auto* button = Child<QAbstractButton>(name);
        // The bool turns the icon's width into 0 when there is no icon. A button 83 wide must hold
        // icon and text in 79 pixels.
        EXPECT_LE(button->fontMetrics().horizontalAdvance(button->text()) +
                      button->iconSize().width() * !button->icon().isNull(),
                  button->width() - 4)
            << name;
    }
    // A label ends before the one beside it begins; the keys end inside the legend.
    const std::pair<const char*, const char*> besides[] = {
        {"Label5", "Label7"},  {"Label4", "Label8"},          {"Label3", "Label9"},
        {"Label6", "Label10"}, {"Label1", "lblFoundedFiles"}, {"Label2", "lblFoundedDuplicate"}};
    for (const auto& [left, right] : besides) {
        auto* label = Child<QLabel>(left);
        // sizeHint() is the room the whole text needs; the label's own width would hide a clipped
        // text. The x() values compare only while both controls have the same parent.
        EXPECT_LT(label->x() + label->sizeHint().width(), Child<QWidget>(right)->x()) << left;
    }
    auto* legend = Child<QWidget>("gb1");
    for (const char* key : {"Label7", "Label8", "Label9", "Label10"}) {
        auto* label = Child<QLabel>(key);
        EXPECT_LE(label->x() + label->sizeHint().width(), legend->contentsRect().right()) << key;
    }
    auto* gr = Child<QTableView>("gr");
    EXPECT_EQ(gr->horizontalHeader()->font(), gr->font()) << "the header in the grid's bold font";
    EXPECT_EQ(gr->font().pixelSize(), 13);
    EXPECT_TRUE(gr->font().bold());
}

// A letter typed with Alt reaches one control only; Tab goes from Search through the options.
TEST_F(FmMainTest, TheOptionsHaveLettersOfTheirOwnAndFollowSearchInTheTabOrder)
{
    ShowWindow();
    QList<QKeySequence> mnemonics;
    for (const QAbstractButton* button : Form->findChildren<QAbstractButton*>()) {
        // Gives Alt plus the letter after "&", so "Same music with &other tags" yields Alt+O, and
        // an empty sequence for a text without a mark.
        const QKeySequence mnemonic = QKeySequence::mnemonic(button->text());
        if (mnemonic.isEmpty())
            continue;
        EXPECT_FALSE(mnemonics.contains(mnemonic))
            << button->objectName().toStdString() << " shares " << mnemonic.toString().toStdString();
        mnemonics << mnemonic;
    }
    // Without this the loop would also pass if no button had a mnemonic at all.
    EXPECT_TRUE(mnemonics.contains(QKeySequence(Qt::AltModifier | Qt::Key_O))) << "cbSameMusic";

    // The first Tab goes to whatever has the focus after this call, so the state has to leave it
    // on the control just before cbRecursive in the chain.
    Form->SetState(TWindowState::stFolderReady);
    std::string order;
    for (int i = 0; i < 3; ++i) {
        // The focus is asked for again each time because the previous Tab moved it.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        order += QApplication::focusWidget()->objectName().toStdString() + " ";
    }
    EXPECT_EQ(order, "cbRecursive cbSameMusic rbShowOnlyDuplicate ");
}

TEST_F(FmMainTest, TheGridsHeaderAndColumns)
{
    CreateWindow();
    const QAbstractItemModel* model = Child<QTableView>("gr")->model();
    ASSERT_EQ(model->columnCount(), 3);
    EXPECT_EQ(model->headerData(0, Qt::Horizontal).toString(), QStringLiteral("D"));
    EXPECT_EQ(model->headerData(1, Qt::Horizontal).toString(), QStringLiteral("File Name"));
    EXPECT_EQ(model->headerData(2, Qt::Horizontal).toString(), QStringLiteral("Path"));
    const QHeaderView* header = Child<QTableView>("gr")->horizontalHeader();
    // The user can drag the name and path columns but not the narrow first one.
    EXPECT_EQ(header->sectionResizeMode(0), QHeaderView::Fixed);
    EXPECT_EQ(header->sectionResizeMode(1), QHeaderView::Interactive);
    EXPECT_EQ(header->sectionResizeMode(2), QHeaderView::Interactive);
}

TEST_F(FmMainTest, SearchAndAboutStayAtTheTopRight)
{
    CreateWindow();
    Form->show();
    // Two widths tell anchoring to the right edge from a fixed place. With a panel 780 wide, right
    // is 776, so Search starts at 693 and About at 735, and both end at 776.
    for (const int width : {780, 1100}) {
        Form->resize(width, 500);
        auto* panel = Child<QWidget>("pnl3");
        const int right = panel->width() - 4;
        EXPECT_EQ(Child<QWidget>("btnSearch")->geometry(), QRect(right - 83, 6, 83, 27)) << width;
        EXPECT_EQ(Child<QWidget>("btnAbout")->geometry(), QRect(right - 41, 37, 41, 20)) << width;
    }
}

TEST_F(FmMainTest, ClosesCleanlyWithoutAWord)
{
    CreateWindow();
    Form->show();
    EXPECT_TRUE(Form->close());
    Form.reset();
    // Checked after both close() and destruction, so a message raised in either step is caught.
    EXPECT_TRUE(Prompts.Shown.empty());
}

} // namespace
