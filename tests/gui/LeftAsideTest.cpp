/*
 * Searches a Music folder that holds files named .quillon-deleting.*, and checks that the window
 * names them and can give them their own names back. Each test begins with Search, which writes
 * the files, confirms the folder and waits for the status line, read from the tooltip of lblMatch.
 * Putting back is then asked for by Enter on that line or by the mnPutBack action, and the files
 * on disk are read to see what became of them.
 */
#include "WindowFixture.h"

#include <QAbstractButton>
#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>
#include <QTest>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Files a Delete stopped at its last moment left under hidden names, found by the next search.
class LeftAsideTest : public WindowFixture {
protected:
    void SetUp() override
    {
        ShowWindow();
        gr = Child<QTableView>("gr");
        lblMatch = Child<QLabel>("lblMatch");
        mnPutBack = Child<QAction>("mnPutBack");
    }

    // Searches Music/ holding these files, and waits until the status line says `status`.
    void Search(const std::vector<std::pair<std::string, std::string>>& files, const std::string& status)
    {
        for (const auto& [name, contents] : files)
            Tree.File("Music/" + name, contents);
        auto* edbtn = Child<QLineEdit>("edbtn");
        edbtn->setText(QString::fromStdString(Tree.Path("Music")));
        // Return confirms the folder, and the Search button is of no use before that.
        QTest::keyClick(edbtn, Qt::Key_Return);
        QTest::mouseClick(Child<QWidget>("btnSearch"), Qt::LeftButton);
        // The search goes on after the click returns, so the line is polled for up to ten seconds.
        // A failed ASSERT leaves only this helper, not the test that called it.
        ASSERT_TRUE(QTest::qWaitFor([&] { return Status() == status; }, 10000)) << Status();
    }
    [[nodiscard]] std::string Status() const { return lblMatch->toolTip().toStdString(); }
    [[nodiscard]] std::string Music(const std::string& name) const { return Tree.Path("Music/" + name); }
    [[nodiscard]] bool Offered() const
    {
        // An offer needs all three: Tab reaches the line, the menu's action is enabled, and a
        // screen reader has something to read.
        return (lblMatch->focusPolicy() & Qt::TabFocus) != 0 && mnPutBack->isEnabled() &&
               !lblMatch->accessibleDescription().isEmpty();
    }

    QTableView* gr = nullptr;
    QLabel* lblMatch = nullptr;
    QAction* mnPutBack = nullptr;
};

TEST_F(LeftAsideTest, TheStatusLineNamesThemAndEnterThereMovesThemBack)
{
    // The two equal files give the grid a result to show. Of the hidden names,
    // .quillon-deleting.c.mp3 goes back to c.mp3, and .quillon-deleting.#2.d.mp3 to d.mp3, losing
    // its "#2." too.
    Search({{"a.mp3", "x"}, {"b.mp3", "x"}, {".quillon-deleting.c.mp3", "c"}, {"Sub/.quillon-deleting.#2.d.mp3", "d"}},
           "2 files left aside by an interrupted Delete: " + Music(".quillon-deleting.c.mp3") + ", " +
               Music("Sub/.quillon-deleting.#2.d.mp3") + "; Enter on this line puts them back");
    EXPECT_TRUE(gr->isEnabled());
    EXPECT_TRUE(Offered());
    EXPECT_EQ(lblMatch->accessibleDescription().toStdString(), Status()) << "what a screen reader reads";

    const std::string named = Status();
    gr->setCurrentIndex(gr->model()->index(0, 2)); // the current row's match takes the line
    // The line must really have changed, or finding the names there again after Tab would prove
    // nothing.
    ASSERT_NE(Status(), named);
    QTest::keyClick(gr, Qt::Key_Tab);
    ASSERT_EQ(Form->focusWidget(), lblMatch) << "the grid's next stop";
    EXPECT_EQ(Status(), named) << "named again where Enter puts them back";
    QTest::keyClick(lblMatch, Qt::Key_Return);
    EXPECT_EQ(Status(), "Put back 2 files");
    EXPECT_EQ(ReadAll(Music("c.mp3")), "c");
    EXPECT_EQ(ReadAll(Music("Sub/d.mp3")), "d");
    EXPECT_FALSE(fs::exists(Music(".quillon-deleting.c.mp3")));
    EXPECT_FALSE(fs::exists(Music("Sub/.quillon-deleting.#2.d.mp3")));
    // Once nothing is left aside, the line is no stop for Tab any more and the action is off.
    EXPECT_EQ(lblMatch->focusPolicy(), Qt::NoFocus);
    EXPECT_FALSE(mnPutBack->isEnabled());
}

TEST_F(LeftAsideTest, AFileWhoseNameIsTakenStaysAsideAndIsNamed)
{
    // The hidden file belongs to a.mp3, a name that another file with other contents already has.
    Search({{"a.mp3", "x"}, {"b.mp3", "x"}, {".quillon-deleting.a.mp3", "left"}},
           "1 file left aside by an interrupted Delete: " + Music(".quillon-deleting.a.mp3") +
               "; Enter on this line puts it back");
    ASSERT_TRUE(Offered());
    mnPutBack->trigger(); // the grid's menu
    EXPECT_EQ(Status(),
              "1 file could not be put back: " + Music("a.mp3") + " is taken; it is kept as .quillon-deleting.a.mp3");
    EXPECT_EQ(ReadAll(Music("a.mp3")), "x") << "never over a file";
    EXPECT_EQ(ReadAll(Music(".quillon-deleting.a.mp3")), "left");
    EXPECT_TRUE(Offered()) << "still there to put back once its name is free";
}

TEST_F(LeftAsideTest, ASearchThatFindsNoCopyStillNamesThem)
{
    // With one visible file there is no duplicate to list, so the offer has to hold without any
    // results.
    Search({{"a.mp3", "x"}, {".quillon-deleting.b.mp3", "b"}},
           "1 file left aside by an interrupted Delete: " + Music(".quillon-deleting.b.mp3") +
               "; Enter on this line puts it back");
    EXPECT_FALSE(gr->isEnabled()) << "no results";
    EXPECT_TRUE(lblMatch->isVisible());
    EXPECT_FALSE(lblMatch->text().isEmpty());
    ASSERT_TRUE(Offered());
    auto* edExt = Child<QLineEdit>("edExt");
    edExt->setFocus();
    // A disabled grid cannot take the focus, so here the line is reached backwards from edExt and
    // not by Tab from the grid.
    QTest::keyClick(edExt, Qt::Key_Backtab);
    ASSERT_EQ(Form->focusWidget(), lblMatch) << "reached from the top panel";
    QTest::keyClick(lblMatch, Qt::Key_Enter);
    EXPECT_EQ(Status(), "Put back 1 file");
    EXPECT_EQ(ReadAll(Music("b.mp3")), "b");
}

} // namespace
