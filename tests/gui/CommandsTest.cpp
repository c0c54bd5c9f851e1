/*
 * Sends keys, clicks and menu commands to the window and checks the marks, the rows, the boxes
 * shown and the files on disk. SearchFiles writes numbered files, searches their folder and lists
 * them; Press plays a sequence of keys, and Marks, Names and CurrentRow turn the grid into short
 * strings and numbers. Tables of removals give each case a folder of its own, so that one case's
 * deletions do not reach the next. Some tests change files behind the window's back, after the
 * search or, through Prompts.OnShow, while the question is on the screen.
 */
#include "Application.h"
#include "Mirror.h"
#include "WindowFixture.h"
#include "uQuillonAux.h"

#include <QAbstractButton>
#include <QApplication>
#include <QContextMenuEvent>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include <filesystem>
#include <functional>

namespace {

// {Qt::Key_Insert, {}} is the bare key. A Symbol other than 0 makes Press build the events itself,
// since QTest::keyClick takes no native symbol.
struct KeyPress {
    Qt::Key Key;
    Qt::KeyboardModifiers Modifiers;
    quint32 Symbol = 0; // the platform's own key symbol, as Qt's Wayland plugin gives it; 0: none
};

// MakeCurrent and CurrentRow count rows from 1 while the files count from 0: right after a search,
// row 1 is 0.mp3.
class CommandsTest : public WindowFixture {
protected:
    void SetUp() override
    {
        ShowWindow();
        gr = Child<QTableView>("gr");
    }

    // Searches a folder of files named 0.mp3, 1.mp3 ... with these contents and lists them all.
    void SearchFiles(const std::vector<std::string>& contents, const std::string& folder = "Music/")
    {
        // Equal contents make copies: {"a", "a", "b"} gives 0.mp3, its copy 1.mp3, and 2.mp3.
        // Files already in the folder are not cleared away, so a shorter list written to the same
        // place would be found together with the old files. Names() shows a single character per
        // row, which tells ten files apart at most.
        for (std::size_t i = 0; i < contents.size(); ++i)
            Tree.File(folder + std::to_string(i) + ".mp3", contents[i]);
        auto* edbtn = Child<QLineEdit>("edbtn");
        edbtn->setText(QString::fromStdString(Tree.Path(folder)));
        QTest::keyClick(edbtn, Qt::Key_Return);
        Child<QAbstractButton>("rbShowAll")->setChecked(true);
        ClickSearch();
        // There is no wait for verdicts here: a test that depends on which files are alike waits
        // for Flagged() after this call.
        ASSERT_TRUE(gr->isEnabled());
    }

    void Press(const std::vector<KeyPress>& keys) const
    {
        for (const KeyPress& k : keys) {
            if (k.Symbol == 0) {
                QTest::keyClick(gr, k.Key, k.Modifiers);
                continue;
            }
            // The numbers after the modifiers are the scan code, the native symbol and the native
            // modifiers. Sent this way the event goes straight to the grid and past Qt's shortcut
            // handling, so the key has to be recognised from the event itself.
            QKeyEvent press(QEvent::KeyPress, k.Key, k.Modifiers, 0, k.Symbol, 0, QStringLiteral("*"));
            QKeyEvent release(QEvent::KeyRelease, k.Key, k.Modifiers, 0, k.Symbol, 0, QStringLiteral("*"));
            QApplication::sendEvent(gr, &press);
            QApplication::sendEvent(gr, &release);
        }
    }

    // The mark column read as one string, "-" for an empty cell.
    [[nodiscard]] std::string Marks() const
    {
        std::string marks;
        for (int r = 0; r < gr->model()->rowCount(); ++r) {
            const QString mark = gr->model()->index(r, 0).data().toString();
            // One character a row: "*" is marked, "=" flagged and not marked. The mark hides the
            // flag: "-=-" with every row marked reads "***".
            marks += mark.isEmpty() ? '-' : mark.toStdString()[0];
        }
        return marks;
    }

    // The names of the rows, by their first letter.
    [[nodiscard]] std::string Names() const
    {
        std::string names;
        for (int r = 0; r < gr->model()->rowCount(); ++r)
            names += gr->model()->index(r, 1).data().toString().left(1).toStdString();
        return names;
    }

    // Gives 0 when there is no current cell.
    [[nodiscard]] int CurrentRow() const { return gr->currentIndex().row() + 1; }
    void MakeCurrent(int row) const { gr->setCurrentIndex(gr->model()->index(row - 1, 1)); }
    // Looks in Music/ only: a test that gave SearchFiles another folder has to check the disk by
    // itself.
    [[nodiscard]] bool OnDisk(int n) const
    {
        return std::filesystem::exists(Tree.Path("Music/" + std::to_string(n) + ".mp3"));
    }

    QTableView* gr = nullptr;
};

// Keys are played from row 1 of an unmarked list that reads "-=-", and Marks is what the list
// reads after the last of them.
struct KeyCase {
    const char* Title;
    std::vector<KeyPress> Keys;
    const char* Marks;
};

// The keypad's star turns marks over and does not just set them: Insert gives "*=-" and the star
// then "-**". With Shift it touches the flagged rows alone, and with Ctrl added it takes them all
// again. Insert moves down after marking, so unmarking the same row needs an Up in between.
const KeyCase kGridKeys[] = {
    {"InsertMarksCurrentAndMovesDown", {{Qt::Key_Insert, {}}, {Qt::Key_Insert, {}}}, "**-"},
    {"InsertTwiceOnTheSameRowUnmarks", {{Qt::Key_Insert, {}}, {Qt::Key_Up, {}}, {Qt::Key_Insert, {}}}, "-=-"},
    {"KeypadStarTogglesAll", {{Qt::Key_Asterisk, Qt::KeypadModifier}}, "***"},
    {"KeypadStarTwiceUndoes", {{Qt::Key_Asterisk, Qt::KeypadModifier}, {Qt::Key_Asterisk, Qt::KeypadModifier}}, "-=-"},
    {"KeypadStarUnmarksHandMarks", {{Qt::Key_Insert, {}}, {Qt::Key_Asterisk, Qt::KeypadModifier}}, "-**"},
    {"ShiftStarTogglesFlagged", {{Qt::Key_Asterisk, Qt::KeypadModifier | Qt::ShiftModifier}}, "-*-"},
    {"ShiftStarUnmarksHandMarkedFlagged",
     {{Qt::Key_Down, {}}, {Qt::Key_Insert, {}}, {Qt::Key_Asterisk, Qt::KeypadModifier | Qt::ShiftModifier}},
     "-=-"},
    {"CtrlShiftStarTogglesAll",
     {{Qt::Key_Asterisk, Qt::KeypadModifier | Qt::ShiftModifier | Qt::ControlModifier}},
     "***"},
    {"MainKeyboardStarIgnored", {{Qt::Key_Asterisk, {}}, {Qt::Key_Asterisk, Qt::ShiftModifier}}, "-=-"},
    // Qt's Wayland plugin sends the keypad's asterisk without the keypad modifier; its own key
    // symbol (KP_Multiply) tells it from the main keyboard's (asterisk).
    {"KeypadStarWithoutTheModifier", {{Qt::Key_Asterisk, {}, 0xFFAA}}, "***"},
    {"ShiftKeypadStarWithoutTheModifier", {{Qt::Key_Asterisk, Qt::ShiftModifier, 0xFFAA}}, "-*-"},
    {"MainKeyboardStarWithItsSymbolIgnored", {{Qt::Key_Asterisk, Qt::ShiftModifier, 0x2A}}, "-=-"},
};

TEST_F(CommandsTest, MarkingKeys)
{
    SearchFiles({"a", "a", "b"}); // rows 0, 1 (flagged), 2
    for (const KeyCase& c : kGridKeys) {
        Form->ShowFiles(); // drops every mark
        MakeCurrent(1);
        Press(c.Keys);
        EXPECT_EQ(Marks(), c.Marks) << c.Title;
        // Hiding a widget that has the focus makes Qt pass the focus on. These two checks catch a
        // command that hides the grid for its redraw and does not put things back.
        EXPECT_TRUE(gr->isVisible()) << c.Title;
        EXPECT_EQ(Form->focusWidget(), gr) << c.Title;
    }
}

TEST_F(CommandsTest, InsertOnTheLastRowStaysThere)
{
    SearchFiles({"a", "b"});
    MakeCurrent(2);
    // Insert moves down where it can. On the last row it sets the mark and stays, and does not
    // wrap round to the first row.
    Press({{Qt::Key_Insert, {}}});
    EXPECT_EQ(Marks(), "-*");
    EXPECT_EQ(CurrentRow(), 2);
}

TEST_F(CommandsTest, KeypadStarKeepsTheCurrentRow)
{
    SearchFiles({"a", "b", "c"});
    MakeCurrent(2);
    Press({{Qt::Key_Asterisk, Qt::KeypadModifier}});
    EXPECT_EQ(CurrentRow(), 2);
}

TEST_F(CommandsTest, TheFocusNeverLeavesTheGridWhileTheMarksOrTheRowsChange)
{
    // Each focus change is what a screen reader announces: another control must not come up.
    SearchFiles({"a", "a", "b", "c"});
    // The grid gets the focus only in an active window, and a headless run has nobody to activate
    // it, so the test does it and waits for it to take effect.
    QApplication::setActiveWindow(Form.get());
    gr->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([this] { return gr->hasFocus(); }, 1000));
    QStringList moves;
    // Notes the name of every widget that receives the focus from here on. An empty list at the
    // end proves more than the focus being back on the grid: it was not away in between.
    const auto watch = QObject::connect(qApp, &QApplication::focusChanged, [&moves](QWidget*, QWidget* now) {
        moves << (now ? now->objectName() : QStringLiteral("nothing"));
    });
    Press({{Qt::Key_Asterisk, Qt::KeypadModifier},
           {Qt::Key_Asterisk, Qt::KeypadModifier | Qt::ShiftModifier},
           {Qt::Key_Delete, {}}});
    // qApp outlives this test: left connected, a later change of focus would write to a list that
    // is gone.
    QObject::disconnect(watch);
    EXPECT_EQ(moves.join(QLatin1Char(' ')).toStdString(), "") << "the focus went through other controls";
    EXPECT_TRUE(gr->hasFocus());
    // The list read "-=--". The star gives "****", Shift and star take the mark off the flagged
    // row, "*=**", and Delete removes 0, 2 and 3.
    EXPECT_EQ(Names(), "1") << "the rows marked by the two keys were deleted";
}

TEST_F(CommandsTest, DeleteAsksFirstAndCancelTouchesNothing)
{
    SearchFiles({"a", "b"});
    Press({{Qt::Key_Insert, {}}});
    Prompts.Answers = {TMsgAnswer::Cancel};
    Press({{Qt::Key_Delete, {}}});
    ASSERT_EQ(Prompts.Shown.size(), 1U);
    EXPECT_EQ(Prompts.Shown[0].Caption, QStringLiteral("Confirm"));
    EXPECT_EQ(Prompts.Shown[0].Text, QStringLiteral("stergeti fisierul/fisierele selectate ?"));
    EXPECT_EQ(Prompts.Shown[0].Icon, TMsgIcon::Question);
    EXPECT_EQ(Prompts.Shown[0].Buttons, TMsgButtons::OkCancel);
    // Cancel leaves the mark too, so the same selection can be deleted later without marking it
    // again.
    EXPECT_EQ(Marks(), "*-");
    EXPECT_TRUE(OnDisk(0) && OnDisk(1));
}

TEST_F(CommandsTest, DeleteRemovesTheMarkedFiles)
{
    SearchFiles({"a", "b", "c", "d"});
    MakeCurrent(1);
    // The two Inserts mark 0.mp3 and 1.mp3 and leave the third row current. Delete takes the
    // marked rows and not that one.
    Press({{Qt::Key_Insert, {}}, {Qt::Key_Insert, {}}, {Qt::Key_Delete, {}}});
    EXPECT_EQ(Names(), "23");
    EXPECT_EQ(Marks(), "--");
    EXPECT_FALSE(OnDisk(0) || OnDisk(1));
    EXPECT_TRUE(OnDisk(2) && OnDisk(3));
}

TEST_F(CommandsTest, TheStatusLineSaysWhatARemovalTookAndWhatStayed)
{
    // Files of 1,500 bytes each; 1.mp3 changed since the search stays wherever it is asked to go.
    struct Case {
        const char* Title;
        std::vector<KeyPress> Keys;
        const char* Said;
        const char* Left;
    };
    // Sizes are added up first and rounded to thousands after: one file of 1,500 bytes is told as
    // 2 kB, two of them as 3 kB and not 4. The first case steps over 1.mp3 with Down. The second
    // marks it as well, but it stays, and only the two that went are in the size.
    const Case cases[] = {
        {"TwoMarkedDeleted",
         {{Qt::Key_Insert, {}}, {Qt::Key_Down, {}}, {Qt::Key_Insert, {}}, {Qt::Key_Delete, {}}},
         "Deleted 2 files (3 kB)",
         "13"},
        {"ThreeMarkedToTheTrashOneChanged",
         {{Qt::Key_Insert, {}}, {Qt::Key_Insert, {}}, {Qt::Key_Insert, {}}, {Qt::Key_Delete, Qt::ControlModifier}},
         "Moved 2 files to the Trash (3 kB): restore them from the Trash; 1 stayed: changed since the search",
         "13"},
        {"TheCurrentRowToTheTrash",
         {{Qt::Key_Delete, Qt::ControlModifier}},
         "Moved 1 file to the Trash (2 kB): restore it from the Trash",
         "123"},
        {"TheChangedCurrentRow",
         {{Qt::Key_Down, {}}, {Qt::Key_Delete, {}}},
         "Nothing was deleted; 1 stayed: changed since the search",
         "0123"},
    };
    for (const Case& c : cases) {
        const std::string music = c.Title + std::string("/Music/");
        SearchFiles({std::string(1500, 'a'), std::string(1500, 'b'), std::string(1500, 'c'), std::string(1500, 'd')},
                    music);
        // Done between the search and the keys, so the file on disk no longer agrees with what the
        // search noted of it.
        Tree.ChangeAttributes(music + "1.mp3");
        MakeCurrent(1);
        // One answer is enough: a file known to have changed is left out of the removal and brings
        // up no second box.
        Prompts.Answers = {TMsgAnswer::Ok};
        Press(c.Keys);
        EXPECT_EQ(Child<QLabel>("lblMatch")->toolTip(), QString::fromLatin1(c.Said)) << c.Title;
        EXPECT_EQ(Names(), c.Left) << c.Title;
    }
}

TEST_F(CommandsTest, TheMarkedFilesAreCountedAndSizedOnEveryChangeOfAMark)
{
    SearchFiles({std::string(1500, 'a'), std::string(2500, 'b'), "c"});
    auto* marked = Child<QLabel>("lblMarked");
    EXPECT_EQ(marked->text(), QString()) << "none marked";
    MakeCurrent(1);
    Press({{Qt::Key_Insert, {}}});
    EXPECT_EQ(marked->text(), QStringLiteral("Marked: 1 file, 2 kB"));
    Press({{Qt::Key_Insert, {}}});
    // 1,500 and 2,500 bytes make 4,000; rounding each first would have given 5 kB.
    EXPECT_EQ(marked->text(), QStringLiteral("Marked: 2 files, 4 kB"));
    // Turning over the marks of the first two rows leaves the third alone marked, a file of one
    // byte.
    Press({{Qt::Key_Asterisk, Qt::KeypadModifier}});
    EXPECT_EQ(marked->text(), QStringLiteral("Marked: 1 file, 1 B")) << "every mark turned over";
    // The two earlier Inserts left the third row current, so this one takes off the only mark
    // there is, and the label becomes empty instead of saying 0 files.
    Press({{Qt::Key_Insert, {}}});
    EXPECT_EQ(marked->text(), QString()) << "the last mark taken off";
}

TEST_F(CommandsTest, WithNoMarkDeleteRemovesTheCurrentFileAndKeepsTheRowNumber)
{
    SearchFiles({"a", "b", "c", "d"});
    MakeCurrent(2);
    Press({{Qt::Key_Delete, {}}});
    EXPECT_EQ(Names(), "023");
    // The number of the row is kept and not its file: 2.mp3 has moved up into the second row.
    EXPECT_EQ(CurrentRow(), 2);
    EXPECT_FALSE(OnDisk(1));

    MakeCurrent(3);
    // The third row is 3.mp3, the last. Its number no longer exists afterwards, so the current row
    // becomes the one above.
    Press({{Qt::Key_Delete, {}}});
    EXPECT_EQ(Names(), "02");
    EXPECT_EQ(CurrentRow(), 2) << "the new last row";
    EXPECT_TRUE(OnDisk(0) && OnDisk(2));
    EXPECT_EQ(Child<QLabel>("lblFoundedFiles")->text(), QStringLiteral("2"));
}

TEST_F(CommandsTest, TheCurrentFileThatCannotBeDeletedIsNamed)
{
    SearchFiles({"a", "b"});
    // Gone while the box asks: after it was looked at, before it goes.
    Prompts.OnShow = [&](const TMessage& box) {
        // OnShow runs for each box. The buttons single out the question, so the file is removed
        // once and not again when the error is shown.
        if (box.Buttons == TMsgButtons::OkCancel)
            std::filesystem::remove(Tree.Path("Music/0.mp3"));
    };
    MakeCurrent(1);
    Press({{Qt::Key_Delete, {}}});
    // The callback captures by reference, so it must not outlive this test's body.
    Prompts.OnShow = {};
    ASSERT_EQ(Prompts.Shown.size(), 2U);
    EXPECT_EQ(Prompts.Shown[1].Caption, ApplicationTitle());
    EXPECT_EQ(Prompts.Shown[1].Text, QString::fromStdString("eroare la stergerea fisierului : " +
                                                            Tree.Path("Music/0.mp3") + "\nIt is gone already"));
    EXPECT_EQ(Prompts.Shown[1].Icon, TMsgIcon::None);
    // The row stays when the attempt to delete fails, even though the file is gone. A file already
    // missing when Delete is pressed is handled otherwise: it is not tried, and its row goes.
    EXPECT_EQ(Names(), "01");
}

TEST_F(CommandsTest, AMarkedFileThatCannotBeDeletedOffersAbortAndIgnore)
{
    SearchFiles({"a", "b", "c"});
    Press({{Qt::Key_Asterisk, Qt::KeypadModifier}});
    Prompts.OnShow = [&](const TMessage& box) {
        if (box.Buttons == TMsgButtons::OkCancel)
            std::filesystem::remove(Tree.Path("Music/1.mp3"));
    };
    // Answers are used in order: Ok to the question, then Ignore to the failure of 1.mp3, after
    // which the deletion goes on to 2.mp3.
    Prompts.Answers = {TMsgAnswer::Ok, TMsgAnswer::Ignore};
    Press({{Qt::Key_Delete, {}}});
    Prompts.OnShow = {};
    ASSERT_EQ(Prompts.Shown.size(), 2U);
    EXPECT_EQ(Prompts.Shown[1].Caption, QStringLiteral("Error"));
    EXPECT_EQ(Prompts.Shown[1].Icon, TMsgIcon::Error);
    EXPECT_EQ(Prompts.Shown[1].Buttons, TMsgButtons::AbortIgnore);
    EXPECT_EQ(Names(), "1");
    // 1.mp3 was still marked when its deletion failed.
    EXPECT_EQ(Marks(), "-") << "the redraw drops the marks left";
    EXPECT_FALSE(OnDisk(0) || OnDisk(2));
}

TEST_F(CommandsTest, AFileThatIsNoLongerTheOneFoundIsNotDeletedOrTrashed)
{
    // Which changes of the tree make a file no longer the one found, the deletion's own tests
    // tell; here, what the window does with such a file, marked or on the current row.
    auto* edbtn = Child<QLineEdit>("edbtn");
    Child<QAbstractButton>("rbShowAll")->setChecked(true);
    struct Removal {
        const char* Title;
        KeyPress Key;
        std::string Failure; // what the box says, after the file's full name
    };
    const Removal removals[] = {{"Delete", {Qt::Key_Delete, {}}, "eroare la stergerea fisierului : "},
                                {"Trash", {Qt::Key_Delete, Qt::ControlModifier}, " cannot be moved to the Trash"}};
    // Four rounds in all, Delete and Trash each with a marked row and with the current one, each
    // in its own folder, such as Trash/Current/Music/.
    for (const Removal& removal : removals) {
        for (const bool marked : {true, false}) {
            const std::string music = removal.Title + std::string(marked ? "/Marked" : "/Current") + "/Music/";
            Tree.File(music + "0.mp3", "a");
            Tree.File(music + "1.mp3", "b");
            edbtn->setText(QString::fromStdString(Tree.Path(music)));
            QTest::keyClick(edbtn, Qt::Key_Return);
            ClickSearch();
            ASSERT_EQ(Names(), "01");

            MakeCurrent(1);
            // Insert also moves the current row to 1.mp3, so in this round only the mark can point
            // the command at 0.mp3. Without it, 0.mp3 is the current row.
            if (marked)
                Press({{Qt::Key_Insert, {}}});
            Prompts.Shown.clear();
            Prompts.Answers = {TMsgAnswer::Ok, TMsgAnswer::Ignore};
            // Replaced while the box asks: after it was looked at, before it goes.
            Prompts.OnShow = [&](const TMessage& box) {
                // The new file has the same contents, "a", and takes over the same name. Comparing
                // names or bytes would not tell the two apart: it has to be noticed that this is
                // another file.
                if (box.Buttons == TMsgButtons::OkCancel)
                    std::filesystem::rename(Tree.File(music + "new.part", "a"), Tree.Path(music + "0.mp3"));
            };
            Press({removal.Key});
            Prompts.OnShow = {};

            const std::string what = removal.Title + std::string(marked ? ", marked" : ", current row");
            const std::string fullName = Tree.Path(music + "0.mp3");
            ASSERT_EQ(Prompts.Shown.size(), 2U) << what;
            // A Failure that begins with a space follows the file's name, as in "0.mp3 cannot be
            // moved to the Trash"; the other one comes before it.
            EXPECT_EQ(Prompts.Shown[1].Text.toStdString(),
                      (removal.Failure.starts_with(' ') ? fullName + removal.Failure : removal.Failure + fullName) +
                          "\nAnother file took its name")
                << what;
            // With marked files there may be more to do, so the user can stop or go on. For the
            // current row alone there is nothing left to choose.
            EXPECT_EQ(Prompts.Shown[1].Buttons, marked ? TMsgButtons::AbortIgnore : TMsgButtons::Ok) << what;
            EXPECT_EQ(Names(), "01") << what << ": the entry stays";
            EXPECT_TRUE(std::filesystem::exists(fullName)) << what << ": the other file stays";
        }
    }
    // The trash keeps a .trashinfo beside each file it takes. A move that was refused must not
    // leave one behind for a file that is not there.
    EXPECT_FALSE(std::filesystem::exists(Trash().Home + "/info/0.mp3.trashinfo"));
}

TEST_F(CommandsTest, FilesChangedSinceTheSearchAreNamedOnceAndStay)
{
    // A desktop indexer set an attribute on some files after the search: the box says so in one
    // line, they are not tried (no box for each), and no line counts them as lost.
    struct Case {
        const char* Title;
        std::vector<KeyPress> Keys;
        QString Informative;
        const char* Left; // the names of the rows afterwards
    };
    const Case cases[] = {
        {"ThreeMarked",
         {{Qt::Key_Insert, {}}, {Qt::Key_Insert, {}}, {Qt::Key_Insert, {}}, {Qt::Key_Delete, {}}},
         QStringLiteral("3 of these files changed since the search: they stay; search again to delete them."),
         "01234"},
        {"ThreeMarkedToTheTrash",
         {{Qt::Key_Insert, {}}, {Qt::Key_Insert, {}}, {Qt::Key_Insert, {}}, {Qt::Key_Delete, Qt::ControlModifier}},
         QStringLiteral("3 of these files changed since the search: they stay; search again to delete them."),
         "01234"},
        {"TheCurrentRow",
         {{Qt::Key_Delete, {}}},
         QStringLiteral("This file changed since the search: it stays; search again to delete it."),
         "01234"},
        // 4.mp3 was not touched: it goes, and is the last copy of its contents.
        {"FourMarked",
         {{Qt::Key_Insert, {}}, {Qt::Key_Insert, {}}, {Qt::Key_Insert, {}}, {Qt::Key_Insert, {}}, {Qt::Key_Delete, {}}},
         QStringLiteral("3 of these files changed since the search: they stay; search again to delete them.\n"
                        "1 of these files is the last copy of its contents: nothing like it stays."),
         "0123"},
    };
    for (const Case& c : cases) {
        const std::string music = c.Title + std::string("/Music/");
        SearchFiles({"a", "a", "a", "a", "b"}, music);
        // The lines of the box depend on which files are alike, so the groups have to be known
        // before Delete asks.
        ASSERT_TRUE(QTest::qWaitFor([this] { return Form->Matches().Flagged() > 0; })) << "the look-alikes grouped";
        for (const char* name : {"1.mp3", "2.mp3", "3.mp3"})
            Tree.ChangeAttributes(music + name);
        // Row 2 is 1.mp3: three Inserts from there mark just the three changed files, and a fourth
        // adds 4.mp3, the only one that holds "b".
        MakeCurrent(2);
        Prompts.Shown.clear();
        Prompts.Answers = {TMsgAnswer::Ok};
        Press(c.Keys);
        ASSERT_EQ(Prompts.Shown.size(), 1U) << c.Title << ": no box for each";
        EXPECT_EQ(Prompts.Shown[0].Informative, c.Informative) << c.Title;
        EXPECT_EQ(Names(), c.Left) << c.Title;
        for (const char* name : {"1.mp3", "2.mp3", "3.mp3"})
            EXPECT_TRUE(std::filesystem::exists(Tree.Path(music + name))) << c.Title << ": " << name;
        // Row 3 is 2.mp3 in all the cases, since the rows above it stay. It is one of the changed
        // files, so its line in the window must say so.
        MakeCurrent(3);
        EXPECT_EQ(Child<QLabel>("lblMatch")->toolTip(),
                  QStringLiteral("Changed since the search: search again to delete it"))
            << c.Title;
    }
}

TEST_F(CommandsTest, TheSameFileSeenThroughAMirrorIsNeitherDeletedNorTrashed)
{
    struct Removal {
        const char* Title;
        KeyPress Key;
        const char* Failure; // the box's first line, after the file's full name or before it
    };
    const Removal removals[] = {{"Delete", {Qt::Key_Delete, {}}, "eroare la stergerea fisierului : "},
                                {"Trash", {Qt::Key_Delete, Qt::ControlModifier}, " cannot be moved to the Trash"}};
    auto* edbtn = Child<QLineEdit>("edbtn");
    Child<QAbstractButton>("rbShowAll")->setChecked(true);
    for (const Removal& removal : removals) {
        // Backup shows Music again: its file is one file under two names, a verified copy of
        // itself to the search.
        const std::string lib = removal.Title + std::string("/Lib/");
        Tree.File(lib + "Music/only.mp3", "music");
        // Kept for the whole round: the search, the removal and the reading at the end all go
        // through both names.
        const TMirror mirror(Tree.Path(lib + "Music"), Tree.Folder(lib + "Backup"));
        // Whether a mirror can be mounted depends on the machine and the rights of the run. Where
        // it cannot, the test is skipped and not failed.
        if (!mirror.Mounted())
            GTEST_SKIP() << NoMirror;
        edbtn->setText(QString::fromStdString(Tree.Path(lib)));
        QTest::keyClick(edbtn, Qt::Key_Return);
        QTest::mouseClick(Child<QWidget>("btnSearch"), Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor([this] { return Form->Matches().Flagged() > 0; })) << "the look-alikes grouped";
        Prompts.Shown.clear();
        Prompts.Answers = {TMsgAnswer::Ok, TMsgAnswer::Ignore};
        // Shift with the keypad's star marks the flagged one of the two names, and the second key
        // then tries to remove it.
        Press({{Qt::Key_Asterisk, Qt::KeypadModifier | Qt::ShiftModifier}, removal.Key});
        ASSERT_EQ(Prompts.Shown.size(), 2U) << removal.Title;
        // The match is no second copy but the file itself, so the question already counts it as
        // the last one, although the search flagged it.
        EXPECT_TRUE(Prompts.Shown[0].Informative.contains(
            QStringLiteral("This file is the last copy of its contents: nothing like it stays.")))
            << removal.Title << ": " << Prompts.Shown[0].Informative.toStdString();
        const std::string text = Prompts.Shown[1].Text.toStdString();
        // Either name may be the flagged one, depending on which the search came to first, so the
        // message is compared with both.
        const std::string names[] = {Tree.Path(lib + "Backup/only.mp3"), Tree.Path(lib + "Music/only.mp3")};
        bool said = false;
        for (const std::string& name : names) {
            const std::string first =
                std::string(removal.Failure).starts_with(' ') ? name + removal.Failure : removal.Failure + name;
            said = said ||
                   text == first + "\n" + name + " and its match are the same file seen through two folders: it stays";
        }
        EXPECT_TRUE(said) << removal.Title << ": " << text;
        // Both names lead to one file: had either been deleted, the contents would be gone under
        // both.
        for (const std::string& name : names)
            EXPECT_EQ(ReadAll(name), "music") << removal.Title << ": " << name << " stays";
    }
}

TEST_F(CommandsTest, FilesGoneSinceTheSearchAreCountedNotTriedAndTheirRowsGo)
{
    struct Case {
        const char* Title;
        std::vector<KeyPress> Keys;
        QString Informative; // its first lines
        const char* Left;    // the names of the rows afterwards
    };
    // The keys start on 1.mp3. The first case marks 1, 2 and 3: two are gone, and 3.mp3 is
    // deleted. The second begins with Down and marks 2 and 3, so the row of 1.mp3 stays: its file
    // is gone too, but the command was not asked about it. For the same reason the last case keeps
    // the row of 2.mp3.
    const Case cases[] = {
        {"TwoOfThreeMarked",
         {{Qt::Key_Insert, {}}, {Qt::Key_Insert, {}}, {Qt::Key_Insert, {}}, {Qt::Key_Delete, {}}},
         QStringLiteral("2 of these files are gone already."),
         "04"},
        {"OneOfTwoMarkedToTheTrash",
         {{Qt::Key_Down, {}}, {Qt::Key_Insert, {}}, {Qt::Key_Insert, {}}, {Qt::Key_Delete, Qt::ControlModifier}},
         QStringLiteral("1 file goes to the Trash: it can be restored from there.\n"
                        "1 of these files is gone already."),
         "014"},
        {"TheCurrentRow", {{Qt::Key_Delete, {}}}, QStringLiteral("This file is gone already."), "0234"},
    };
    for (const Case& c : cases) {
        const std::string music = c.Title + std::string("/Music/");
        SearchFiles({"a", "b", "c", "d", "e"}, music);
        // The files go before the key is pressed, so the command finds out when it looks at them
        // for the question and not while deleting.
        for (const char* name : {"1.mp3", "2.mp3"})
            std::filesystem::remove(Tree.Path(music + name));
        MakeCurrent(2);
        Prompts.Shown.clear();
        Prompts.Answers = {TMsgAnswer::Ok};
        Press(c.Keys);
        ASSERT_EQ(Prompts.Shown.size(), 1U) << c.Title << ": no box for a file gone";
        // Only the beginning is compared, as other lines, such as the one about last copies, may
        // follow.
        EXPECT_TRUE(Prompts.Shown[0].Informative.startsWith(c.Informative))
            << c.Title << ": " << Prompts.Shown[0].Informative.toStdString();
        EXPECT_EQ(Names(), c.Left) << c.Title;
    }
}

TEST_F(CommandsTest, AFileADeleteLeftAsideWhenItWasStoppedIsNamed)
{
    SearchFiles({"a", "b"});
    // Written after the search, which therefore cannot have seen it: the command has to look in
    // the folder when it asks. Tree.File returns the full name, and the box must show that.
    const std::string aside = Tree.File("Music/.quillon-deleting.2.mp3", "killed before it was deleted");
    Prompts.Answers = {TMsgAnswer::Cancel};
    Press({{Qt::Key_Delete, {}}});
    ASSERT_EQ(Prompts.Shown.size(), 1U);
    EXPECT_EQ(Prompts.Shown[0].Informative.toStdString(),
              "This file is the last copy of its contents: nothing like it stays.\n"
              "A Delete that was stopped left a file under a hidden name: " +
                  aside);
}

TEST_F(CommandsTest, MoveToTrashAsksInABoxOfItsOwnWithTheConfirmBoxsLines)
{
    SearchFiles({"a", "a", "b"});
    MakeCurrent(2);
    Press({{Qt::Key_Insert, {}}, {Qt::Key_Insert, {}}});
    // One Cancel for each of the two questions. The first leaves the marks, so the second is asked
    // about the same files.
    Prompts.Answers = {TMsgAnswer::Cancel, TMsgAnswer::Cancel};
    Press({{Qt::Key_Delete, {}}, {Qt::Key_Delete, Qt::ControlModifier}});
    ASSERT_EQ(Prompts.Shown.size(), 2U);
    // A reference into the list of boxes: it is read before the next key, since adding a box could
    // move the others.
    const TMessage& trash = Prompts.Shown[1];
    EXPECT_EQ(trash.Caption, QStringLiteral("Move to Trash"));
    EXPECT_EQ(trash.Text, QStringLiteral("Move the marked file(s) to the Trash?"));
    EXPECT_EQ(trash.Icon, TMsgIcon::Question);
    EXPECT_EQ(trash.Buttons, TMsgButtons::OkCancel);
    const QString count = QStringLiteral("2 files go to the Trash: they can be restored from there.");
    // The Trash box puts its count first and then repeats what the Confirm box said. If that said
    // nothing, the count stands alone, without a line break after it.
    EXPECT_EQ(trash.Informative, Prompts.Shown[0].Informative.isEmpty()
                                     ? count
                                     : count + QLatin1Char('\n') + Prompts.Shown[0].Informative);
    EXPECT_EQ(Marks(), "-**");
    EXPECT_TRUE(OnDisk(0) && OnDisk(1) && OnDisk(2)) << "Cancel touches nothing";

    Prompts.Answers = {TMsgAnswer::Ok};
    // The marks outlasted both Cancels, so this takes the same two files, 1.mp3 and 2.mp3.
    Press({{Qt::Key_Delete, Qt::ControlModifier}});
    EXPECT_EQ(Names(), "0");
    EXPECT_EQ(Marks(), "-") << "the copy's flag went with the files";
    EXPECT_FALSE(OnDisk(1) || OnDisk(2));
    for (const char* name : {"1.mp3", "2.mp3"}) {
        EXPECT_TRUE(std::filesystem::exists(Trash().Home + "/files/" + name)) << name;
        EXPECT_TRUE(std::filesystem::exists(Trash().Home + "/info/" + name + ".trashinfo")) << name;
    }
}

TEST_F(CommandsTest, TypingALetterDoesNotMoveTheCurrentRow)
{
    SearchFiles({"a", "b", "c"});
    MakeCurrent(1);
    // By default Qt's item views jump to the row whose text begins with what is typed. The current
    // cell is in the column of names, where a 2 would lead to 2.mp3.
    for (const Qt::Key key : {Qt::Key_2, Qt::Key_1, Qt::Key_M, Qt::Key_Asterisk})
        QTest::keyClick(gr, key);
    EXPECT_EQ(CurrentRow(), 1);
    Press({{Qt::Key_Down, {}}});
    EXPECT_EQ(CurrentRow(), 2) << "navigation keys still move it";
    Press({{Qt::Key_End, Qt::ControlModifier}});
    EXPECT_EQ(CurrentRow(), 3);
}

TEST_F(CommandsTest, DeletingEverythingEndsWithNoFolder)
{
    SearchFiles({"a", "a", "b"});
    Press({{Qt::Key_Asterisk, Qt::KeypadModifier}, {Qt::Key_Delete, {}}});
    EXPECT_EQ(Form->Files().Count(), 0);
    EXPECT_FALSE(gr->isEnabled());
    EXPECT_FALSE(OnDisk(0) || OnDisk(1) || OnDisk(2));
    // The emptied grid is disabled and cannot hold the focus, which goes to the field for the
    // folder.
    EXPECT_EQ(Form->focusWidget()->objectName(), QStringLiteral("edbtn"));
}

TEST_F(CommandsTest, DeletingTheFileACopyMatchedClearsTheCopysFlag)
{
    SearchFiles({"same", "same", "other"});
    EXPECT_EQ(Marks(), "-=-");
    MakeCurrent(1);
    Press({{Qt::Key_Delete, {}}});
    EXPECT_EQ(Names(), "12");
    // 1.mp3 was flagged as a copy of 0.mp3. With that gone nothing like it is left, so its "="
    // goes and the counter falls from 1 to 0.
    EXPECT_EQ(Marks(), "--");
    EXPECT_EQ(Child<QLabel>("lblFoundedDuplicate")->text(), QStringLiteral("0"));
}

TEST_F(CommandsTest, F1OpensAboutAndCtrlQClosesTheWindow)
{
    EXPECT_EQ(Child<QWidget>("btnAbout")->focusPolicy(), Qt::NoFocus) << "the button stays out of the Tab order";
    // Sent to the folder field and not to the grid: this key and Ctrl+Q must work where the user
    // happens to be typing.
    QTest::keyClick(Child<QWidget>("edbtn"), Qt::Key_F1);
    ASSERT_EQ(Prompts.Shown.size(), 1U);
    EXPECT_EQ(Prompts.Shown[0].Caption, QStringLiteral("              Quillon  v 1.1"));
    QTest::keyClick(Child<QWidget>("edbtn"), Qt::Key_Q, Qt::ControlModifier);
    EXPECT_FALSE(Form->isVisible());
}

TEST_F(CommandsTest, EveryCommandOfTheMenuHasAMnemonicOfItsOwn)
{
    QList<QKeySequence> mnemonics;
    for (const QAction* action : Child<QMenu>("gridMenu")->actions()) {
        if (action->isSeparator())
            continue;
        // The mnemonic is Alt with the letter after the "&" in the text, and empty if there is
        // none. Where two entries share a letter, Qt's menu only moves between them and runs
        // neither.
        const QKeySequence mnemonic = QKeySequence::mnemonic(action->text());
        EXPECT_FALSE(mnemonic.isEmpty()) << action->objectName().toStdString();
        EXPECT_FALSE(mnemonics.contains(mnemonic))
            << action->objectName().toStdString() << " shares " << mnemonic.toString().toStdString();
        mnemonics << mnemonic;
    }
    // Adding or removing a command changes this number, and the table in the README has to follow.
    EXPECT_EQ(mnemonics.size(), 11);
}

// The README's table of the grid's commands: a row for each, in the menu's order, with its letter
// and its key as the menu shows it.
TEST_F(CommandsTest, TheReadmeListsEveryCommandWithItsLetterAndKey)
{
    QFile readme(QStringLiteral(QUILLON_README));
    ASSERT_TRUE(readme.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(readme.readAll()).split(QLatin1Char('\n'));
    const qsizetype header = lines.indexOf(QStringLiteral("| Letter | Command | Key |"));
    ASSERT_GE(header, 0) << "the table's header";
    std::vector<std::string> listed;
    // Starts two lines below the header, past the row of dashes, and ends at the first line that
    // does not begin with "|".
    for (qsizetype i = header + 2; i < lines.size() && lines[i].startsWith(QLatin1Char('|')); ++i) {
        QStringList cells = lines[i].split(QLatin1Char('|'));
        // A line begins and ends with "|", so splitting gives an empty piece at either end: three
        // columns make five pieces, of which the middle three are kept.
        cells = cells.mid(1, cells.size() - 2);
        for (QString& cell : cells)
            cell = cell.trimmed();
        listed.push_back(cells.join(QStringLiteral(" | ")).toStdString());
    }
    std::vector<std::string> commands;
    for (const TFmMain::TGridCommand& command : TFmMain::GridCommands()) {
        const QString text = QString::fromUtf8(command.Text);
        // The letter is the one after the "&" in capitals, and the command is the text without the
        // "&". Without an "&" indexOf gives -1, and the first character would be taken as the
        // letter.
        const QStringList cells{text.mid(text.indexOf(QLatin1Char('&')) + 1, 1).toUpper(),
                                QString(text).remove(QLatin1Char('&')), command.Key.toString(QKeySequence::NativeText)};
        commands.push_back(cells.join(QStringLiteral(" | ")).toStdString());
    }
    // Compared as whole lists, so the order of the rows counts as well as their contents.
    EXPECT_EQ(listed, commands);
}

TEST_F(CommandsTest, AfterASearchTheGridHoldsTheFocusOnACurrentCellReadWithItsVerdict)
{
    // What a screen reader is told of the current cell once the grid has the focus; the telling
    // itself needs the desktop's accessibility bus, which a headless run has not.
    SearchFiles({"a", "a", "b"});
    EXPECT_EQ(Form->focusWidget(), gr);
    const QModelIndex current = gr->currentIndex();
    ASSERT_TRUE(current.isValid());
    EXPECT_EQ(current.row(), 0);
    ASSERT_TRUE(QTest::qWaitFor([this] { return Form->Matches().Flagged() > 0; })) << "the look-alikes grouped";
    // Row 2 is the copy. Moving there once the groups are known makes the window write the line
    // for it.
    MakeCurrent(2);
    EXPECT_EQ(gr->currentIndex().data(Qt::AccessibleDescriptionRole).toString(), Child<QLabel>("lblMatch")->toolTip())
        << "a row is read with its verdict";
    // Two empty strings are equal as well: without this, the comparison above could pass with no
    // verdict at all.
    EXPECT_FALSE(Child<QLabel>("lblMatch")->toolTip().isEmpty());
}

TEST_F(CommandsTest, AboutShowsTheProgramsBox)
{
    QTest::mouseClick(Child<QWidget>("btnAbout"), Qt::LeftButton);
    ASSERT_EQ(Prompts.Shown.size(), 1U);
    const TMessage& about = Prompts.Shown[0];
    EXPECT_EQ(about.Caption, QStringLiteral("              Quillon  v 1.1"));
    EXPECT_EQ(about.Icon, TMsgIcon::Information);
    const QStringList lines = about.Text.split(QStringLiteral("\r\n"));
    // Blank lines count. The first eleven are compared word for word and the last three by a
    // phrase each, so the rest of their wording can change.
    ASSERT_EQ(lines.size(), 14);
    EXPECT_EQ(
        lines.mid(0, 11),
        (QStringList{QStringLiteral("Quillon  v 1.1 "), QString(),
                     QStringLiteral("Program de gasire a fisierelor identice"),
                     QStringLiteral("(dar cu nume diferite) , care ocupa inutil"), QStringLiteral("spatiu pe hard"),
                     QString(), QStringLiteral("Proiectat initial pt. mp3-uri , este "),
                     QStringLiteral("functional acum pt orice fel de extensii"), QString(), QString(), QString()}));
    EXPECT_TRUE(lines[11].contains(QStringLiteral("GPL-3.0-or-later"))) << lines[11].toStdString();
    EXPECT_TRUE(lines[12].contains(QStringLiteral("README"))) << lines[12].toStdString();
    EXPECT_TRUE(lines[13].contains(QStringLiteral("man quillon"))) << lines[13].toStdString();
}

// Keys must have the same effect as Action, and need not be the key that the menu shows:
// Shift+Delete runs mnDelete too, whose text says Del.
struct MenuCase {
    const char* Action;
    const char* KeyText; // as the menu shows the key
    std::vector<KeyPress> Keys;
};

// Nothing is queued for the commands that ask for a folder or a file name. The test only needs the
// key and the menu to end in the same state.
const MenuCase kGridMenu[] = {
    {"mnMark", "Ins", {{Qt::Key_Insert, {}}}},
    {"mnMarkAll", "Num+*", {{Qt::Key_Asterisk, Qt::KeypadModifier}}},
    {"mnMarkFlagged", "Shift+Num+*", {{Qt::Key_Asterisk, Qt::KeypadModifier | Qt::ShiftModifier}}},
    {"mnTrash", "Ctrl+Del", {{Qt::Key_Delete, Qt::ControlModifier}}},
    {"mnDelete", "Del", {{Qt::Key_Delete, {}}}},
    {"mnDelete", "Del", {{Qt::Key_Delete, Qt::ShiftModifier}}},
    {"mnMark", "Ins", {{Qt::Key_Insert, Qt::ControlModifier}}}, // not Copy, which desktops also give it
    {"mnKeepFolder", "Num+/", {{Qt::Key_Slash, Qt::KeypadModifier}}},
    {"mnGoToMatch", "Num+-", {{Qt::Key_Minus, Qt::KeypadModifier}}},
    {"mnCopyPaths", "Ctrl+C", {{Qt::Key_C, Qt::ControlModifier}}},
    {"mnSaveList", "Ctrl+S", {{Qt::Key_S, Qt::ControlModifier}}},
};

TEST_F(CommandsTest, AMenuOpenedFromTheKeyboardStartsOnItsFirstCommand)
{
    SearchFiles({"a", "a", "b"});
    // Opens a menu and returns the name of the action it starts on. A timer set beforehand does
    // the looking, because open() is expected to return only once the menu is closed: after 100 ms
    // it reads the active action and closes the menu. "no menu" comes back if none was open by
    // then. The timer writes to a local variable, so open() must not return while the menu is
    // still up.
    const auto openedOn = [](const std::function<void()>& open) {
        QString active = QStringLiteral("no menu");
        QTimer::singleShot(100, [&active] {
            if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
                active = menu->activeAction() ? menu->activeAction()->objectName() : QStringLiteral("nothing");
                menu->close();
            }
        });
        open();
        return active.toStdString();
    };
    const QPoint row = gr->visualRect(gr->model()->index(1, 1)).center();
    EXPECT_EQ(openedOn([this] { QTest::keyClick(gr, Qt::Key_F10, Qt::ShiftModifier); }), "mnMark") << "Shift+F10";
    EXPECT_EQ(openedOn([this] {
                  QContextMenuEvent menuKey(QContextMenuEvent::Keyboard, QPoint(), QPoint());
                  QApplication::sendEvent(gr, &menuKey);
              }),
              "mnMark")
        << "the Menu key";
    // A mouse event goes to the viewport, the part of the grid that holds the cells, with the
    // point given both there and on the screen. Opened by the mouse, the menu has no action chosen
    // until one is pointed at.
    EXPECT_EQ(openedOn([this, row] {
                  QContextMenuEvent click(QContextMenuEvent::Mouse, row, gr->viewport()->mapToGlobal(row));
                  QApplication::sendEvent(gr->viewport(), &click);
              }),
              "nothing")
        << "a right click";
}

TEST_F(CommandsTest, EachCommandOfTheMenuDoesWhatItsKeyDoes)
{
    auto* menu = Child<QMenu>("gridMenu");
    for (const MenuCase& c : kGridMenu) {
        auto* action = menu->findChild<QAction*>(QString::fromLatin1(c.Action));
        ASSERT_NE(action, nullptr) << c.Action;
        // Qt shows what follows a tab in a menu's text in the column for keys, so the key's name
        // is part of the text here.
        EXPECT_TRUE(action->text().endsWith(QStringLiteral("\t") + QString::fromLatin1(c.KeyText))) << c.Action;
        // The same list, the same row, the same answers: once by the key, once by the menu.
        std::string after[2];
        // byMenu is also the index: after[0] holds the outcome of the key, after[1] that of the
        // menu.
        for (const bool byMenu : {false, true}) {
            // Files and list are made anew for each round, as the round before may have deleted
            // some of them.
            SearchFiles({"a", "a", "b"});
            MakeCurrent(2);
            Prompts.Shown.clear();
            if (byMenu)
                action->trigger();
            else
                Press(c.Keys);
            // Puts rows, marks, current row, number of boxes, visibility and files on disk into
            // one string. Deleting row 2 of the three files gives "02 -- 2 1 shown+-+": rows 0 and
            // 2 left, no flag, row 2 current, one box, and 1.mp3 gone.
            after[byMenu] = Names() + " " + Marks() + " " + std::to_string(CurrentRow()) + " " +
                            std::to_string(Prompts.Shown.size()) + (gr->isVisible() ? " shown" : " hidden");
            for (int n = 0; n < 3; ++n)
                after[byMenu] += OnDisk(n) ? "+" : "-";
        }
        EXPECT_EQ(after[1], after[0]) << c.Action;
    }
}

} // namespace
