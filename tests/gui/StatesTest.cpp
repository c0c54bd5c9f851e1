/*
 * Checks what each window state enables, shows and focuses, with a table of expectations as the
 * reference. SetState is called directly, so no folder or search is needed to reach a state. The
 * hourglass is the application's override cursor, shared by all windows and tests, so it is
 * cleared after each test.
 */
#include "WindowFixture.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QGuiApplication>
#include <QLineEdit>
#include <QTest>

#include <set>
#include <sstream>

namespace {

class StatesTest : public WindowFixture {
protected:
    void SetUp() override { ShowWindow(); }
    void TearDown() override
    {
        // Override cursors form a stack that outlives the window; one left behind would make the
        // next test see an hourglass. Each call takes one off.
        while (QGuiApplication::overrideCursor())
            QGuiApplication::restoreOverrideCursor();
    }

    [[nodiscard]] QString FocusName() const
    {
        // Asks the window, not the application, so the answer does not depend on the window being
        // the active one.
        return Form->focusWidget() ? Form->focusWidget()->objectName() : QString();
    }
    [[nodiscard]] bool Hourglass() const
    {
        // There may be no override cursor at all, so the pointer is tested before its shape.
        return QGuiApplication::overrideCursor() && QGuiApplication::overrideCursor()->shape() == Qt::WaitCursor;
    }
};

// What one state is expected to look like. A control of kInputs that Enabled does not name must be
// disabled.
struct StateCase {
    TWindowState State;
    const char* Enabled; // the input controls that work, by name
    bool ResultsShown;   // the key legend and the counters
    const char* Focus;   // "" where the state leaves the focus where it was
    bool Searching;      // the hourglass and the progress line
};

const StateCase kStates[] = {
    {TWindowState::stNoFolder, "edbtn edExt btnAbout", false, "edbtn", false},
    {TWindowState::stFolderReady, "btnSearch btnAbout cbRecursive cbSameMusic rbShowAll rbShowOnlyDuplicate", false,
     "btnSearch", false},
    {TWindowState::stSearching, "", false, "", true},
    {TWindowState::stResults, "edbtn edExt btnAbout gr", true, "gr", false},
};

// The full list against which Enabled is read: a control missing here would not be checked in any
// state.
const char* const kInputs[] = {"edbtn",       "edExt",     "btnSearch",           "btnAbout", "cbRecursive",
                               "cbSameMusic", "rbShowAll", "rbShowOnlyDuplicate", "gr"};
const char* const kResultsOnly[] = {"gb1", "Label1", "lblFoundedFiles", "Label2", "lblFoundedDuplicate"};

// Splits at white space. An empty text gives an empty set, so in stSearching every input is
// expected to be disabled.
std::set<std::string> Words(const char* text)
{
    std::istringstream in(text);
    return {std::istream_iterator<std::string>(in), std::istream_iterator<std::string>()};
}

TEST_F(StatesTest, EachStateSetsWhatWorksShowsAndHoldsTheFocus)
{
    EXPECT_EQ(FocusName(), QStringLiteral("edbtn")) << "the window starts with no folder";
    for (const StateCase& c : kStates) {
        // Every state is applied in full, whatever came before it.
        for (const StateCase& before : kStates) {
            // Each of the four states is entered from each of the four, itself included, 16 pairs
            // in all. A state that changed just part of the window would show what the one before
            // it left.
            Form->SetState(before.State);
            Form->SetState(c.State);
            const auto enabled = Words(c.Enabled);
            for (const char* name : kInputs) {
                EXPECT_EQ(Child<QWidget>(name)->isEnabled(), enabled.contains(name))
                    << name << " in state " << int(c.State) << " after " << int(before.State);
            }
            for (const char* name : kResultsOnly)
                EXPECT_EQ(Child<QWidget>(name)->isVisible(), c.ResultsShown) << name << " in state " << int(c.State);
            // An empty name makes no demand on the focus.
            if (*c.Focus) {
                EXPECT_EQ(FocusName(), QString::fromLatin1(c.Focus)) << "state " << int(c.State);
            }
            EXPECT_EQ(Hourglass(), c.Searching) << "state " << int(c.State);
            EXPECT_EQ(Child<QWidget>("lblProgress")->isVisible(), c.Searching) << "state " << int(c.State);
        }
    }
}

TEST_F(StatesTest, TheHourglassIsNeverLeftStacked)
{
    // Entering the state twice must not push a second cursor: a single change to another state has
    // to leave none, where two pushed cursors would need two restores.
    Form->SetState(TWindowState::stSearching);
    Form->SetState(TWindowState::stSearching);
    EXPECT_TRUE(Hourglass());
    Form->SetState(TWindowState::stNoFolder);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST_F(StatesTest, ComingBackToTheProgramReadiesTheFolderBox)
{
    auto* edbtn = Child<QLineEdit>("edbtn");
    edbtn->setText(QStringLiteral("/srv/music"));
    struct Case {
        TWindowState State;
        bool TakesFocus;
    };
    for (const Case& c : {Case{TWindowState::stNoFolder, true}, Case{TWindowState::stFolderReady, false},
                          Case{TWindowState::stSearching, false}, Case{TWindowState::stResults, true}}) {
        // The same result is expected for both changes, so the box is readied on leaving the
        // program as well as on coming back.
        for (const Qt::ApplicationState change : {Qt::ApplicationActive, Qt::ApplicationInactive}) {
            Form->SetState(c.State);
            // A selection left from the round before would hide that the signal made none.
            edbtn->deselect();
            const QString focusBefore = FocusName();
            // Emitting the signal stands for a real switch between programs, which would depend on
            // the window system.
            Q_EMIT qApp->applicationStateChanged(change);
            // In stResults the grid has the focus beforehand, so the move to the folder box is
            // visible; in the states that do not take it, the focus must stay where it was.
            EXPECT_EQ(FocusName(), c.TakesFocus ? QStringLiteral("edbtn") : focusBefore) << int(c.State);
            EXPECT_EQ(edbtn->selectedText(), c.TakesFocus ? edbtn->text() : QString()) << int(c.State);
        }
    }
}

} // namespace
