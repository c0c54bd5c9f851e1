/*
 * Reads the main window the way a screen reader and a desktop palette meet it: names, roles and
 * press actions go through Qt's accessibility interfaces, and colours are measured against light
 * and dark palettes. The tests have the fixture show the window and find controls by object name,
 * except the contrast test, which works on palettes alone. The application palette is shared by
 * the whole process, so the test that changes it puts the old one back.
 */
#include "ButtonEdit.h"
#include "DarkPalette.h"
#include "SignalColors.h"
#include "WindowFixture.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QStyleFactory>
#include <QTableView>
#include <QToolButton>

namespace {

class DesktopTest : public WindowFixture {};

// The name a screen reader says for a control.
QString AccessibleName(QWidget* control)
{
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(control);
    // A control without an accessible interface gives an empty name, so a comparison fails instead
    // of dereferencing null.
    return accessible ? accessible->text(QAccessible::Name) : QString();
}

// The folder box's buttons, as the box shows them.
QList<QToolButton*> FolderButtons(QWidget* edbtn)
{
    return edbtn->findChildren<QToolButton*>();
}

TEST_F(DesktopTest, EveryControlHasANameAScreenReaderSays)
{
    ShowWindow();
    Form->SetState(TWindowState::stResults);
    // Object name first, spoken name second. Spoken names carry no mnemonic mark: the text "Same
    // music with &other tags" is expected as "Same music with other tags".
    const std::pair<const char*, const char*> named[] = {
        {"edbtn", "Folder"},
        {"edExt", "Extension"},
        {"btnSearch", "Search"},
        {"btnAbout", "About"},
        {"cbRecursive", "Recursive Search"},
        {"cbSameMusic", "Same music with other tags"},
        {"rbShowOnlyDuplicate", "ShowOnlyDuplicates"},
        {"rbShowAll", "ShowAll"},
        {"gr", "Files found"},
        {"lblMatch", "Status"},
    };
    for (const auto& [name, spoken] : named)
        EXPECT_EQ(AccessibleName(Child<QWidget>(name)), QString::fromUtf8(spoken)) << name;
    QStringList buttons;
    for (QToolButton* button : FolderButtons(Child<QWidget>("edbtn")))
        buttons << AccessibleName(button);
    // Sorting takes the order of the child tree out of the comparison; a third button or an
    // unnamed one still fails it.
    buttons.sort();
    EXPECT_EQ(buttons, (QStringList{QStringLiteral("Browse for a folder"), QStringLiteral("Confirm the folder")}));
}

TEST_F(DesktopTest, TheWindowIsAWindowAndItsPanelsArePanelsToAScreenReader)
{
    // A screen reader speaks for the focus only when it is inside the active window: every
    // control's nearest window-like ancestor must be the main window itself.
    ShowWindow();
    const auto roleOf = [](QObject* object) { return QAccessible::queryAccessibleInterface(object)->role(); };
    EXPECT_EQ(roleOf(Form.get()), QAccessible::Window);
    for (const char* name : {"edbtn", "edExt", "btnSearch", "cbRecursive", "gr", "lblMatch"}) {
        QAccessibleInterface* part = QAccessible::queryAccessibleInterface(Child<QWidget>(name));
        QStringList windows;
        // The walk goes from the nearest ancestor outwards, so the first entry is the one that
        // counts. With no match the list is empty and value(0) gives an empty string, not an
        // out-of-range access.
        for (QAccessibleInterface* up = part->parent(); up; up = up->parent())
            if (up->role() == QAccessible::Window || up->role() == QAccessible::Border)
                windows << up->text(QAccessible::Name);
        EXPECT_EQ(windows.value(0), Form->windowTitle()) << name;
    }
    for (const char* panel : {"pnl3", "pnl1"})
        EXPECT_EQ(roleOf(Child<QWidget>(panel)), QAccessible::Pane) << panel;
}

TEST_F(DesktopTest, TheButtonsThatTakeNoFocusArePressedThroughAScreenReader)
{
    ShowWindow();
    auto* edbtn = Child<TButtonEdit>("edbtn");
    edbtn->setText(QString::fromStdString(Tree.Root()));
    // An ASSERT here leaves only the lambda, so a failed press is recorded and the test goes on.
    const auto press = [](QWidget* button) {
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(button);
        ASSERT_NE(accessible, nullptr);
        ASSERT_NE(accessible->actionInterface(), nullptr);
        accessible->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    };
    for (QToolButton* button : FolderButtons(edbtn)) {
        EXPECT_EQ(button->focusPolicy(), Qt::NoFocus);
        if (AccessibleName(button) == QStringLiteral("Confirm the folder"))
            press(button);
    }
    // A press may take effect only once the event loop runs, so the result is polled for up to a
    // second.
    EXPECT_TRUE(QTest::qWaitFor([this] { return Child<QWidget>("btnSearch")->isEnabled(); }, 1000))
        << "the folder was confirmed";
    auto* about = Child<QWidget>("btnAbout");
    EXPECT_EQ(about->focusPolicy(), Qt::NoFocus);
    press(about);
    EXPECT_TRUE(QTest::qWaitFor([this] { return !Prompts.Shown.empty(); }, 1000));
    EXPECT_EQ(Prompts.Shown.at(0).Icon, TMsgIcon::Information) << "the About box";
}

TEST_F(DesktopTest, EveryColourThatTellsSomethingReadsOnLightAndDark)
{
    for (const auto& [title, palette] :
         {std::pair{"light", QStyleFactory::create(QStringLiteral("Fusion"))->standardPalette()},
          std::pair{"dark", DarkPalette()}}) {
        const TSignalColors colors = TSignalColors::For(palette);
        // LookAlike and SameAudio are judged on Button because the grid takes that as its base, as
        // the next test checks; key names stand on Window.
        const QColor grid = palette.color(QPalette::Button), window = palette.color(QPalette::Window);
        EXPECT_GE(ContrastRatio(colors.LookAlike, grid), 4.5) << title;
        EXPECT_GE(ContrastRatio(colors.SameAudio, grid), 4.5) << title;
        EXPECT_GE(ContrastRatio(colors.KeyName, window), 4.5) << title;
        // Two equal colours could both pass the contrast checks and still tell nothing apart.
        EXPECT_NE(colors.LookAlike, colors.SameAudio) << title;
    }
}

TEST_F(DesktopTest, TheColoursFollowAPaletteChosenWhileRunning)
{
    ShowWindow();
    const QPalette before = QApplication::palette();
    QApplication::setPalette(DarkPalette());
    QCoreApplication::processEvents();
    auto* gr = Child<QTableView>("gr");
    const QColor grid = gr->palette().color(QPalette::Base);
    EXPECT_EQ(grid, DarkPalette().color(QPalette::Button)) << "the grid takes the button face";
    const QColor keyName = TSignalColors::For(DarkPalette()).KeyName;
    for (const char* key : {"Label7", "Label8", "Label9", "Label10"})
        EXPECT_EQ(Child<QLabel>(key)->palette().color(QPalette::WindowText), keyName) << key;
    QApplication::setPalette(before);
    QCoreApplication::processEvents();
    EXPECT_EQ(gr->palette().color(QPalette::Base), before.color(QPalette::Button));
    for (const char* key : {"Label7", "Label8", "Label9", "Label10"})
        EXPECT_EQ(Child<QLabel>(key)->palette().color(QPalette::WindowText), TSignalColors::For(before).KeyName) << key;

    // A palette that reaches the legend and not the window: the key names follow what they are on.
    Child<QWidget>("gb1")->setPalette(DarkPalette());
    // The application palette is back to the old one, yet the dark key colour is expected, so it
    // must come from the palette the labels inherit from gb1. No events are processed in between:
    // the change has to arrive during setPalette.
    for (const char* key : {"Label7", "Label8", "Label9", "Label10"})
        EXPECT_EQ(Child<QLabel>(key)->palette().color(QPalette::WindowText), keyName) << key;
}

} // namespace
