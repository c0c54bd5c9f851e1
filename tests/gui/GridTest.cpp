/*
 * Drives the results grid in a shown window: entries are put into the form's file list by hand
 * rather than found by a search, ShowFiles brings them into the grid, and the checks read back
 * cells, counters, focus and column widths. SetUp shows the window before it looks up the grid,
 * and a test that creates further windows has to look the grid up again. The helpers count grid
 * rows from 1, while the model under them counts from 0.
 */
#include "FolderBar.h"
#include "ResultsModel.h"
#include "ResultsView.h"
#include "WindowFixture.h"
#include "uQuillonAux.h"

#include <QAbstractItemModelTester>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QScrollBar>
#include <QTableView>
#include <QTest>

#include <cstdlib>
#include <functional>
#include <string_view>

namespace {

class GridTest : public WindowFixture {
protected:
    void SetUp() override
    {
        ShowWindow();
        gr = Child<QTableView>("gr");
    }

    // Fills only the list; the grid does not follow until ShowFiles is called. With `selected` the
    // entry goes in already marked.
    void Add(const std::string& name, const std::string& path, bool duplicate, bool selected = false) const
    {
        TFindedFile entry;
        entry.Duplicate = duplicate;
        entry.Selected = selected;
        Form->Files().Add(Form->Files().InternFolder(path, {}), name, entry);
    }

    [[nodiscard]] QString Cell(int gridRow, int col) const
    {
        // Grid row 1 is the model's row 0, so Cell(3, 1) reads index(2, 1).
        return gr->model()->index(gridRow - 1, col).data().toString();
    }

    // The mark column of every data row, "-" for an empty cell.
    [[nodiscard]] std::string Marks() const
    {
        // One character for each row, in order: four rows of which only the second is a duplicate
        // give "-=--".
        std::string marks;
        for (int row = 1; row <= gr->model()->rowCount(); ++row)
            marks += Cell(row, 0).isEmpty() ? '-' : Cell(row, 0).toStdString()[0];
        return marks;
    }

    // Counts from 1 as well: MakeCurrent(2) selects index(1, 1), and ToggleRowMark then acts on
    // that row.
    void MakeCurrent(int gridRow) const { gr->setCurrentIndex(gr->model()->index(gridRow - 1, 1)); }

    QTableView* gr = nullptr;
};

TEST_F(GridTest, ShowFilesListsEveryEntryWithItsMarkAndTheCounters)
{
    // Made before ShowFiles so that it watches the change from the empty row to the four entries;
    // in Fatal mode an inconsistent model ends the run at once.
    QAbstractItemModelTester tester(gr->model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    // Added already selected, so the "-" expected for row 1 shows that ShowFiles drops the mark.
    Add("a.mp3", "/m/", false, true);
    Add("b.mp3", "/m/Old/", true, true);
    // A lone 0xE9 or 0xFF byte is not valid UTF-8. The dot or slash after it also ends the hex
    // escape, which would otherwise swallow a following hex digit.
    Add("Caf\xe9.mp3", "/m/\xff/", false);
    Add("Caf\xe8.mp3", "/m/", false);
    Form->ShowFiles();

    ASSERT_EQ(gr->model()->rowCount(), 4);
    EXPECT_EQ(Marks(), "-=--") << "marks made before are dropped";
    EXPECT_EQ(Cell(2, 1), QStringLiteral("b.mp3"));
    EXPECT_EQ(Cell(2, 2), QStringLiteral("/m/Old/"));
    // Names that are not UTF-8 show every such byte, so that two of them never look alike.
    EXPECT_EQ(Cell(3, 1), QStringLiteral("Caf\\xE9.mp3"));
    EXPECT_EQ(Cell(3, 2), QStringLiteral("/m/\\xFF/"));
    EXPECT_EQ(Cell(4, 1), QStringLiteral("Caf\\xE8.mp3"));
    // Every entry counts as found, here 4, and of these only b.mp3 as a duplicate.
    EXPECT_EQ(Child<QLabel>("lblFoundedFiles")->text(), QStringLiteral("4"));
    EXPECT_EQ(Child<QLabel>("lblFoundedDuplicate")->text(), QStringLiteral("1"));
    EXPECT_EQ(gr->rowHeight(0), 17);
    EXPECT_TRUE(gr->isVisible());
    EXPECT_TRUE(gr->isEnabled());
    EXPECT_EQ(Form->focusWidget(), gr);
}

TEST_F(GridTest, WithNothingToShowTheGridHoldsOneEmptyRow)
{
    struct Case {
        const char* Title;
        std::function<void(TFmMain&)> Act;
        bool NoFolder; // and so the folder box has the focus
    };
    const Case cases[] = {
        {"AtStart", [](TFmMain&) {}, true},
        {"ResultsCleared", [](TFmMain& form) { form.ClearResults(); }, true},
        {"WhileSearching", [](TFmMain& form) { form.SetState(TWindowState::stSearching); }, false},
    };
    for (const Case& c : cases) {
        // Each case gets its own window, so gr is looked up again: the pointer from before belongs
        // to the previous window.
        CreateWindow();
        Form->show();
        gr = Child<QTableView>("gr");
        Add("a.mp3", "/m/", true);
        // At the start the list holds an entry that was not shown yet, and the grid must still
        // have its one empty row. The other cases show the entry first, so that there is something
        // to take away.
        if (std::string_view(c.Title) != "AtStart")
            Form->ShowFiles();
        c.Act(*Form);
        ASSERT_EQ(gr->model()->rowCount(), 1) << c.Title;
        EXPECT_EQ(Cell(1, 0) + Cell(1, 1) + Cell(1, 2), QString()) << c.Title;
        EXPECT_EQ(gr->model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("File Name")) << c.Title;
        EXPECT_FALSE(gr->isEnabled()) << c.Title;
        if (c.NoFolder) {
            EXPECT_EQ(Form->focusWidget()->objectName(), QStringLiteral("edbtn")) << c.Title;
        }
    }
    // Form is still the window of the last case, WhileSearching, so the entry added there is the
    // one counted.
    EXPECT_EQ(Form->Files().Count(), 1) << "searching shows nothing, and drops nothing yet";
    Form->ClearResults();
    EXPECT_EQ(Form->Files().Count(), 0);
    // Override cursors belong to the application and not to the window, so one left by the
    // searching state would reach the tests that follow. They are stacked, hence the loop.
    while (QGuiApplication::overrideCursor())
        QGuiApplication::restoreOverrideCursor();
}

TEST_F(GridTest, ToggleRowMarkSwitchesBetweenTheMarkAndWhatWasThere)
{
    Add("a.mp3", "/m/", false);
    Add("b.mp3", "/m/", true);
    Form->ShowFiles();
    MakeCurrent(2);
    Form->ToggleRowMark();
    EXPECT_EQ(Marks(), "-*");
    // Items counts from 0, so this is b.mp3, the row made current as 2.
    EXPECT_TRUE(Form->Files().Items(1).Selected);
    Form->ToggleRowMark();
    // Taking the mark off a duplicate brings back its "=", not an empty cell; a.mp3, which is no
    // duplicate, goes back to empty below.
    EXPECT_EQ(Marks(), "-=");
    MakeCurrent(1);
    Form->ToggleRowMark();
    EXPECT_EQ(Marks(), "*=");
    Form->ToggleRowMark();
    EXPECT_EQ(Marks(), "-=");
    EXPECT_EQ(Form->Files().CountSelected(), 0);
}

// The window is made of two parts, each holding its own controls: the folder bar above, the
// results below.
TEST_F(GridTest, TheFolderBarAndTheResultsAreEachAPartHoldingItsControls)
{
    const auto holds = [this](const char* part, const char* control) {
        return Child<QWidget>(part)->isAncestorOf(Child<QWidget>(control));
    };
    EXPECT_NE(qobject_cast<TFolderBar*>(Child<QWidget>("pnl3")), nullptr);
    for (const char* control : {"edbtn", "edExt", "btnSearch", "btnAbout", "cbRecursive", "cbSameMusic",
                                "rbShowOnlyDuplicate", "rbShowAll", "lblFoundedFiles", "lblFoundedDuplicate", "gb1"})
        EXPECT_TRUE(holds("pnl3", control)) << control;
    EXPECT_NE(qobject_cast<TResultsView*>(Child<QWidget>("pnl1")), nullptr);
    for (const char* control : {"gr", "lblMatch", "lblVerify", "lblMarked", "lblLookAlikeKey", "lblSameAudioKey"})
        EXPECT_TRUE(holds("pnl1", control)) << control;
    EXPECT_EQ(gr->model(), qobject_cast<TResultsView*>(Child<QWidget>("pnl1"))->Model);
}

TEST_F(GridTest, TheNameAndFolderColumnsFillWhatTheGridShows)
{
    const auto fills = [this] {
        // Pending layout has to be done before the widths are read. The sum must equal the
        // viewport's width exactly, so neither a gap nor an overflow passes.
        QCoreApplication::processEvents();
        return gr->columnWidth(0) + gr->columnWidth(1) + gr->columnWidth(2) == gr->viewport()->width() &&
               !gr->horizontalScrollBar()->isVisible();
    };
    EXPECT_TRUE(fills()) << "at the first start";
    // An odd width cannot be halved, so one pixel of difference is allowed: 401 gives 200 and 201.
    EXPECT_LE(std::abs(gr->columnWidth(1) - gr->columnWidth(2)), 1) << "split evenly";

    // The window resized: the folder column keeps its width, the name column takes the change.
    gr->setColumnWidth(2, 200);
    Form->resize(Form->width() + 150, Form->height());
    EXPECT_TRUE(fills()) << "after a resize";
    EXPECT_EQ(gr->columnWidth(2), 200);

    // Enough rows for the grid's scrollbar: the name column gives up its width.
    for (int i = 0; i < 200; ++i)
        Add("song " + std::to_string(i) + ".mp3", "/m/", false);
    Form->ShowFiles();
    ASSERT_TRUE(QTest::qWaitFor([this] { return gr->verticalScrollBar()->isVisible(); }, 1000)); // laid out when idle
    EXPECT_TRUE(fills()) << "with the scrollbar shown";

    // A border dragged and the mouse released: the name column keeps what it was given, the
    // folder column takes the rest, on the grid's inside or its header alike.
    for (QWidget* surface : {gr->viewport(), gr->horizontalHeader()->viewport()}) {
        // Setting the width stands in for the drag; the release that follows is what makes the
        // folder column take the rest.
        gr->setColumnWidth(1, 150);
        QTest::mouseRelease(surface, Qt::LeftButton, {}, QPoint(5, 5));
        EXPECT_EQ(gr->columnWidth(1), 150);
        EXPECT_TRUE(fills()) << "after a drag";
    }
    EXPECT_EQ(gr->horizontalHeader()->sectionResizeMode(0), QHeaderView::Fixed);

    // Neither is made narrower than its least.
    gr->setColumnWidth(1, 5000);
    QTest::mouseRelease(gr->viewport(), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(gr->columnWidth(2), TFmMain::MinColWidth);
    // The other way round: a resize is taken up by the name column, which has nothing left beside
    // a folder column of 5000 and so stops at its least width.
    gr->setColumnWidth(2, 5000);
    Form->resize(Form->width() + 10, Form->height());
    QCoreApplication::processEvents();
    EXPECT_EQ(gr->columnWidth(1), TFmMain::MinColWidth);
}

} // namespace
