/*
 * Drives the real main window with clicks and key presses over a temporary folder, and checks what
 * it says about files that share a size and middle byte once their contents have been read. A test
 * writes its files, calls Search, then waits in WaitForVerifying before it looks at rows, since
 * the verdicts arrive while the event loop runs. What is read back is the status line, the row
 * colours, the summary label and the text of the delete confirmation, which is answered with
 * Cancel. Rows are numbered from 1 in file name order, so the names chosen decide which file is
 * found first and which one is matched to it.
 */
#include "MusicFiles.h"
#include "WindowFixture.h"
#include "uQuillonAux.h"

#include <QAbstractButton>
#include <QColor>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>
#include <QTest>

#include <filesystem>

namespace {

class VerifyTest : public WindowFixture {
protected:
    // The window must exist before the first Child call, which looks inside Form. Showing all
    // files gives those without a match a row too, so row numbers follow from the file names
    // alone.
    void SetUp() override
    {
        ShowWindow();
        gr = Child<QTableView>("gr");
        Child<QAbstractButton>("rbShowAll")->setChecked(true);
    }

    // Confirms the folder and searches it, listing every file.
    void Search(const std::string& folder)
    {
        auto* edbtn = Child<QLineEdit>("edbtn");
        edbtn->setText(QString::fromStdString(Tree.Path(folder)));
        QTest::keyClick(edbtn, Qt::Key_Return);
        ClickSearch();
        // A failed ASSERT returns from this helper only; the calling test goes on with its next
        // line.
        ASSERT_TRUE(gr->isEnabled());
    }

    // Handles events until nothing is being verified and at least one file is flagged, or gives
    // false after ten seconds. A test that waits here therefore needs at least one pair of
    // matching files.
    [[nodiscard]] bool WaitForVerifying() const
    {
        return QTest::qWaitFor([this] { return !Form->Verifying() && Form->Matches().Flagged() > 0; }, 10000);
    }

    // The status line's full text on a grid row.
    [[nodiscard]] std::string StatusOn(int row) const
    {
        // Rows count from 1 here and from 0 in the model, so StatusOn(3) selects index 2. The row
        // stays current afterwards, and a later Delete with nothing marked acts on it.
        gr->setCurrentIndex(gr->model()->index(row - 1, 1));
        return Child<QLabel>("lblMatch")->toolTip().toStdString();
    }

    // True for a row with a text colour of its own; without one the variant converts to an invalid
    // QColor. It does not tell which colour: look-alikes and same-audio rows both give true.
    [[nodiscard]] bool DrawnApart(int row) const
    {
        return gr->model()->index(row - 1, 1).data(Qt::ForegroundRole).value<QColor>().isValid();
    }

    // Belongs to the window; set in SetUp, once Form exists.
    QTableView* gr = nullptr;
};

TEST_F(VerifyTest, TheStatusLineNamesTheMatchAndWhatIsKnownOfIt)
{
    // Five files of five bytes, one row each. The first four have 'l' in the middle and match;
    // "other" has 'h' there, so row 5 matches nothing and its status is empty.
    Tree.File("Music/a.mp3", "hello");
    Tree.File("Music/b.mp3", "hello");
    Tree.File("Music/c.mp3", "xxlxx"); // the size and middle byte of "hello", not its bytes
    Tree.File("Music/d.mp3", "hello");
    Tree.File("Music/e.mp3", "other");
    Search("Music");
    // No event is handled between the end of Search and WaitForVerifying, so the file goes while
    // it is still listed as a match.
    std::filesystem::remove(Tree.Path("Music/d.mp3")); // gone before it could be read
    ASSERT_TRUE(WaitForVerifying());

    const std::string a = Tree.Path("Music/a.mp3");
    EXPECT_EQ(StatusOn(1), "") << "the first found is nobody's copy";
    EXPECT_EQ(StatusOn(2), "Copy of " + a);
    EXPECT_EQ(StatusOn(3), "Looks like " + a + ", but the contents differ");
    EXPECT_EQ(StatusOn(4), "Changed since the search: search again to delete it") << "never read: not unreadable";
    EXPECT_EQ(StatusOn(5), "");
    // A colour marks only the look-alike: neither the copy in row 2 nor the vanished file in row 4
    // has one.
    for (int row = 1; row <= 5; ++row)
        EXPECT_EQ(DrawnApart(row), row == 3) << row;
    // Column 0 holds the mark, and its tool tip repeats the status line's verdict.
    EXPECT_EQ(gr->model()->index(2, 0).data().toString(), QStringLiteral("=")) << "the look-alike keeps its mark";
    EXPECT_EQ(gr->model()->index(2, 0).data(Qt::ToolTipRole).toString().toStdString(),
              "Looks like " + a + ", but the contents differ");
    // Row 2 is the copy and row 3 the look-alike. Row 1 is what they are matched to, and row 5 has
    // no match.
    EXPECT_EQ(Child<QLabel>("lblVerify")->text(),
              QStringLiteral("Verified: 1 copy, 0 same audio, 1 only looks alike, 0 unreadable"))
        << "no progress once done: what it found, the file never read not counted";
}

TEST_F(VerifyTest, TheStatusLineHasARowOfItsOwnAndALongMessageKeepsEveryWord)
{
    // The folder name goes into the message checked below, and its length is what makes that
    // message too wide for one line.
    const std::string kept = "Music kept from the old laptop, the one with the broken hinge, the stickers on its lid "
                             "and the sticky space bar";
    Tree.File(kept + "/a.mp3", "hello");
    Tree.File("Other/a.mp3", "hello");
    Tree.File("Other/c.mp3", "other");
    // An empty name searches the temporary folder itself. The long folder sorts before Other, so
    // the rows are its a.mp3, then Other/a.mp3 and Other/c.mp3.
    Search("");
    ASSERT_TRUE(WaitForVerifying());
    auto* lblMatch = Child<QLabel>("lblMatch");
    for (const char* beside : {"lblVerify", "lblMarked"})
        EXPECT_LT(lblMatch->geometry().bottom(), Child<QLabel>(beside)->geometry().top()) << beside;
    EXPECT_GE(lblMatch->width(), gr->width() - 20) << "as wide as the grid";

    gr->setCurrentIndex(gr->model()->index(2, 1)); // Other/c.mp3
    // Marks a file that copies nothing. The message below still says 1 copy: that is Other/a.mp3,
    // the only file outside the kept folder with a copy inside it.
    QTest::keyClick(gr, Qt::Key_Insert);
    // The answer to the folder dialog has to be in place before the key that opens it.
    Prompts.Folders = {QString::fromStdString(Tree.Path(kept))};
    QTest::keyClick(gr, Qt::Key_Slash, Qt::KeypadModifier);
    const QString said = lblMatch->toolTip();
    ASSERT_TRUE(said.startsWith(QStringLiteral("Marked 1 copy outside Music kept"))) << said.toStdString();
    // Checks the premise: a message that fitted on one line would say nothing about wrapping.
    ASSERT_GT(lblMatch->fontMetrics().horizontalAdvance(said), lblMatch->contentsRect().width()) << "a long one";
    EXPECT_TRUE(lblMatch->wordWrap());
    EXPECT_EQ(lblMatch->text(), said) << "not a word given up";
}

TEST_F(VerifyTest, TheColoursLegendIsDrawnInTheRowsColoursAndTabReachesIt)
{
    Tree.File("Music/a.mp3", "hello");
    Tree.File("Music/b.mp3", "xxlxx");
    auto* lookAlike = Child<QLabel>("lblLookAlikeKey");
    auto* sameAudio = Child<QLabel>("lblSameAudioKey");
    EXPECT_FALSE(lookAlike->isVisible() || sameAudio->isVisible()) << "no rows, nothing to explain";
    Search("Music");
    ASSERT_TRUE(WaitForVerifying());
    ASSERT_TRUE(lookAlike->isVisible() && sameAudio->isVisible());
    // Row 2, the look-alike. The legend is compared with the colour the model gives and not with a
    // fixed one, so both may change together but not apart.
    const QColor drawn = gr->model()->index(1, 1).data(Qt::ForegroundRole).value<QColor>();
    EXPECT_EQ(lookAlike->palette().color(QPalette::WindowText), drawn) << "the look-alike row's own colour";
    EXPECT_EQ(lookAlike->text(), QStringLiteral("Dark red: only looks like its match"));
    EXPECT_EQ(sameAudio->text(), QStringLiteral("Purple: same audio, other tags"));
    EXPECT_FALSE(lookAlike->accessibleName().isEmpty() || sameAudio->accessibleName().isEmpty());

    gr->setFocus();
    QTest::keyClick(gr, Qt::Key_Tab);
    // Asks the window for its own focus widget, which Qt keeps even while the window is not the
    // active one.
    EXPECT_EQ(Form->focusWidget(), lookAlike);
    QTest::keyClick(lookAlike, Qt::Key_Tab);
    EXPECT_EQ(Form->focusWidget(), sameAudio);
}

TEST_F(VerifyTest, ANewSearchStopsTheVerifyingAndNothingOfItIsShown)
{
    // Large enough that reading them takes a while: the first search is left unverified.
    Tree.SparseFile("Big/a.mp3", 4LL << 30, 'l');
    // 4LL << 30 is 4,294,967,296 bytes; the LL is needed because the shift would overflow a 32-bit
    // int.
    Tree.SparseFile("Big/b.mp3", 4LL << 30, 'l');
    Tree.File("Small/a.mp3", "hello");
    Tree.File("Small/b.mp3", "xxlxx");
    Search("Big");
    ASSERT_TRUE(QTest::qWaitFor([this] { return Form->Verifying(); }));
    // The wording for a match whose contents have not been compared yet: it claims only what the
    // search itself saw.
    EXPECT_EQ(StatusOn(2), "Same size and middle byte as " + Tree.Path("Big/a.mp3"));
    // One of the two files is a match to verify, the second; the first is what it is compared
    // with.
    EXPECT_EQ(Child<QLabel>("lblVerify")->text(), QStringLiteral("Verifying: 0 of 1"));
    Prompts.Answers = {TMsgAnswer::Cancel};
    // Nothing is marked, so Delete acts on row 2, which StatusOn has just made current.
    QTest::keyClick(gr, Qt::Key_Delete);
    ASSERT_EQ(Prompts.Shown.size(), 1U);
    EXPECT_EQ(Prompts.Shown[0].Informative, QStringLiteral("This file is not verified yet."))
        << "a file that may hold its bytes stays: no last copy";

    // Searches again while the first verifying still runs. Row 2 now stands for Small/b.mp3, and a
    // verdict meant for Big/b.mp3 must not land on it.
    Search("Small");
    ASSERT_TRUE(WaitForVerifying());
    EXPECT_EQ(StatusOn(2), "Looks like " + Tree.Path("Small/a.mp3") + ", but the contents differ");
    EXPECT_TRUE(DrawnApart(2));
    QTest::qWait(50); // a late report of the first search would land now
    EXPECT_EQ(StatusOn(2), "Looks like " + Tree.Path("Small/a.mp3") + ", but the contents differ");
}

TEST_F(VerifyTest, TheConfirmationWarnsOnlyOfFilesNotKnownToBeCopies)
{
    // Rows 1 and 2 hold the same bytes. Row 3 shares their size and middle byte only, so it is the
    // look-alike and the only file with its contents.
    Tree.File("Music/a.mp3", "hello");
    Tree.File("Music/b.mp3", "hello");
    Tree.File("Music/c.mp3", "xxlxx");
    Search("Music");
    ASSERT_TRUE(WaitForVerifying());
    struct Case {
        std::vector<int> Marked; // rows; none: the current row, 3
        QString Warning;
    };
    // A file is warned of when its match is only a look-alike, or when no file with its contents
    // stays. With {1} or {2} the other "hello" stays, so there is no warning; with {1, 2} both go
    // and one content is lost; with {1, 2, 3} both "hello" and "xxlxx" are lost, hence 2 contents.
    const Case cases[] = {
        {{2}, {}},
        {{1}, {}},
        {{2, 3},
         QStringLiteral("1 of the 2 files only looks like its match: its contents differ.\n"
                        "1 of these files is the last copy of its contents: nothing like it stays.")},
        {{},
         QStringLiteral("This file only looks like its match: its contents differ.\n"
                        "This file is the last copy of its contents: nothing like it stays.")},
        // Two files of one content: counted as what is lost, one content.
        {{1, 2}, QStringLiteral("2 of these files hold the only copies of 1 content: nothing like it stays.")},
        // Every row marked, as keypad * does in ShowAll: nothing of any content stays.
        {{1, 2, 3},
         QStringLiteral("1 of the 3 files only looks like its match: its contents differ.\n"
                        "3 of these files hold the only copies of 2 contents: nothing like them stays.")},
    };
    for (const Case& c : cases) {
        // The expected counts hold only if no mark of the previous case is left.
        Form->ShowFiles();
        for (const int row : c.Marked) {
            gr->setCurrentIndex(gr->model()->index(row - 1, 1));
            QTest::keyClick(gr, Qt::Key_Insert);
        }
        // Row 3 is current in every case, but counts only when nothing is marked: {2} expects no
        // warning although the current row is the look-alike.
        gr->setCurrentIndex(gr->model()->index(2, 1));
        // Shown gathers the boxes of all cases; emptied here, its one entry belongs to this case.
        Prompts.Shown.clear();
        Prompts.Answers = {TMsgAnswer::Cancel};
        QTest::keyClick(gr, Qt::Key_Delete);
        ASSERT_EQ(Prompts.Shown.size(), 1U);
        // The question is the same for one file or several; only the informative text below it
        // varies.
        EXPECT_EQ(Prompts.Shown[0].Text, QStringLiteral("stergeti fisierul/fisierele selectate ?"));
        EXPECT_EQ(Prompts.Shown[0].Informative, c.Warning) << c.Marked.size();
    }
}

TEST_F(VerifyTest, AReTaggedCopyHasTheSameAudioAndSaysSo)
{
    // All four files hold the same frames and differ only in the tags around them, except b and c,
    // which are equal byte for byte.
    Tree.File("Music/a.mp3", Id3v2("Song") + MpegFrames() + Id3v1("Song"));
    Tree.File("Music/b.mp3", Id3v2("Another Song") + MpegFrames() + Id3v1("Another"));
    Tree.File("Music/c.mp3", Id3v2("Another Song") + MpegFrames() + Id3v1("Another")); // b's very bytes
    Tree.File("Music/d.mp3", Id3v2("Third Song") + MpegFrames() + Id3v1("Third"));
    Search("Music");
    ASSERT_TRUE(WaitForVerifying());
    const std::string a = Tree.Path("Music/a.mp3");
    // Row 2 shares its audio with a.mp3, which was found first, yet it is named a copy of c.mp3:
    // equal bytes are the stronger verdict.
    EXPECT_EQ(StatusOn(2), "Copy of " + Tree.Path("Music/c.mp3")) << "the same bytes come before the same audio";
    EXPECT_EQ(StatusOn(3), "Copy of " + Tree.Path("Music/b.mp3"));
    EXPECT_EQ(StatusOn(4), "Same audio as " + a + "; only the tags differ");
    const QColor sameAudio = gr->model()->index(3, 1).data(Qt::ForegroundRole).value<QColor>();
    EXPECT_TRUE(sameAudio.isValid()) << "drawn apart";
    EXPECT_FALSE(DrawnApart(2)) << "a copy is drawn as one";
    EXPECT_FALSE(DrawnApart(3)) << "a copy is drawn as one";
    // Says in words what the colour shows, for readers that cannot see it.
    EXPECT_EQ(gr->model()->index(3, 0).data(Qt::AccessibleTextRole).toString(),
              QStringLiteral("same audio, other tags"));
    // b and c are the 2 copies, of each other, and d is the 1 with the same audio. a.mp3 is in
    // none of the counts.
    EXPECT_EQ(Child<QLabel>("lblVerify")->text(),
              QStringLiteral("Verified: 2 copies, 1 same audio, 0 only look alike, 0 unreadable"));

    gr->setCurrentIndex(gr->model()->index(3, 1));
    Prompts.Answers = {TMsgAnswer::Cancel};
    QTest::keyClick(gr, Qt::Key_Delete);
    ASSERT_EQ(Prompts.Shown.size(), 1U);
    EXPECT_EQ(
        Prompts.Shown[0].Informative,
        QStringLiteral("This file has the same music in a file that stays, under other tags: its tags go with it."))
        << "a.mp3 keeps its audio";
}

TEST_F(VerifyTest, TheConfirmationCountsTheMusicThatStaysAndSaysEachLineInItsNumber)
{
    // Rows 1 to 3 hold the same music under three sets of tags. Rows 4 to 6 share five bytes of
    // size and the middle 'c', but no two have the same contents.
    Tree.File("Music/a.mp3", Id3v2("Song") + MpegFrames() + Id3v1("Song"));
    Tree.File("Music/b.mp3", Id3v2("Another Song") + MpegFrames() + Id3v1("Another"));
    Tree.File("Music/c.mp3", Id3v2("Third Song") + MpegFrames() + Id3v1("Third"));
    Tree.File("Music/x.mp3", "abcde");
    Tree.File("Music/y.mp3", "xxcyy"); // only looks like x.mp3
    Tree.File("Music/z.mp3", "zzczz"); // and so does this one
    Search("Music");
    ASSERT_TRUE(WaitForVerifying());
    struct Case {
        std::vector<int> Going; // rows; one alone is the current row, not marked
        QString Warning;
    };
    // Each line of the warning counts on its own, with singular or plural to suit. For {2, 3, 5,
    // 6}, rows 5 and 6 are the look-alikes and also the last copies, while the music of rows 2 and
    // 3 stays in row 1. For {1, 2, 3} no file of the music stays: rows 2 and 3 are counted against
    // their match, row 1, and all three count as last copies.
    const Case cases[] = {
        {{3},
         QStringLiteral("This file has the same music in a file that stays, under other tags: its tags go with it.")},
        {{1},
         QStringLiteral("This file has the same music in a file that stays, under other tags: its tags go with it.")},
        {{5},
         QStringLiteral("This file only looks like its match: its contents differ.\n"
                        "This file is the last copy of its contents: nothing like it stays.")},
        {{3, 5},
         QStringLiteral("1 of the 2 files only looks like its match: its contents differ.\n"
                        "1 of these files has the same music in a file that stays, under other tags: its tags go with "
                        "it.\n"
                        "1 of these files is the last copy of its contents: nothing like it stays.")},
        {{2, 3, 5, 6},
         QStringLiteral("2 of the 4 files only look like their match: their contents differ.\n"
                        "2 of these files have the same music in files that stay, under other tags: their tags go "
                        "with them.\n"
                        "2 of these files are the last copy of their contents: nothing like them stays.")},
        // Every file of the music goes: nothing of it stays.
        {{1, 2, 3},
         QStringLiteral("2 of the 3 files have the same audio as their match, but other tags: their tags go with "
                        "them.\n"
                        "3 of these files are the last copy of their contents: nothing like them stays.")},
    };
    for (const Case& c : cases) {
        Form->ShowFiles();
        // A case of one row leaves it unmarked, which tests the wording for the current file;
        // several rows have to be marked.
        if (c.Going.size() > 1) {
            for (const int row : c.Going) {
                gr->setCurrentIndex(gr->model()->index(row - 1, 1));
                QTest::keyClick(gr, Qt::Key_Insert);
            }
        }
        // For a single row this picks the file to delete. For several the marks decide, and the
        // current row is merely one of them.
        gr->setCurrentIndex(gr->model()->index(c.Going.front() - 1, 1));
        Prompts.Shown.clear();
        Prompts.Answers = {TMsgAnswer::Cancel};
        QTest::keyClick(gr, Qt::Key_Delete);
        ASSERT_EQ(Prompts.Shown.size(), 1U);
        EXPECT_EQ(Prompts.Shown[0].Informative, c.Warning) << c.Going.size() << " from row " << c.Going.front();
    }
}

TEST_F(VerifyTest, ARowHoldingTheBytesOfALaterFileIsItsCopy)
{
    // All three are five bytes with 'c' in the middle, so the search alone would match b.mp3 to
    // a.mp3, the first found.
    Tree.File("Music/a.mp3", "abcde");
    Tree.File("Music/b.mp3", "xxcyy"); // looks like a.mp3, holds c.mp3's bytes
    Tree.File("Music/c.mp3", "xxcyy");
    Search("Music");
    ASSERT_TRUE(WaitForVerifying());
    EXPECT_EQ(StatusOn(2), "Copy of " + Tree.Path("Music/c.mp3"));
    EXPECT_FALSE(DrawnApart(2)) << "drawn as a copy";
    gr->setCurrentIndex(gr->model()->index(1, 1));
    Prompts.Answers = {TMsgAnswer::Cancel};
    QTest::keyClick(gr, Qt::Key_Delete);
    ASSERT_EQ(Prompts.Shown.size(), 1U);
    EXPECT_EQ(Prompts.Shown[0].Informative, QString()) << "c.mp3 holds its bytes and stays";
}

TEST_F(VerifyTest, AMatchChangedSinceItWasVerifiedIsNoLongerTakenForACopy)
{
    Tree.File("Music/a.mp3", "hello");
    Tree.File("Music/b.mp3", "hello");
    Search("Music");
    ASSERT_TRUE(WaitForVerifying());
    const std::string a = Tree.Path("Music/a.mp3");
    ASSERT_EQ(StatusOn(2), "Copy of " + a);
    // The verdict on b.mp3 is already on the screen when its match goes, so only a new look at the
    // files can tell that it no longer holds.
    std::filesystem::remove(a); // from a terminal, say
    gr->setCurrentIndex(gr->model()->index(1, 1));
    Prompts.Answers = {TMsgAnswer::Cancel};
    QTest::keyClick(gr, Qt::Key_Delete);
    ASSERT_EQ(Prompts.Shown.size(), 1U);
    // Two separate findings: the old verdict is withdrawn, and with a.mp3 gone no other file has
    // these bytes. The unverified pair of large files above gets only the first line, because its
    // match still exists.
    EXPECT_EQ(Prompts.Shown[0].Informative,
              QStringLiteral("This file is not verified yet.\n"
                             "This file is the last copy of its contents: nothing like it stays."));
    EXPECT_EQ(StatusOn(2), "Same size and middle byte as " + a) << "unverified again, as the status line says";
    // The wait succeeds although no verdict is reached: it asks that verifying has stopped and a
    // match is still flagged, not that the match was confirmed.
    ASSERT_TRUE(WaitForVerifying());
    EXPECT_EQ(StatusOn(2), "Same size and middle byte as " + a) << "and for good: it was never read";
    EXPECT_TRUE(std::filesystem::exists(Tree.Path("Music/b.mp3")));
}

} // namespace
