/*
 * Drives the window through searching a small library, marking copies by folder or by verdict,
 * jumping to a match, copying paths, saving the list and deleting, then checks the rows, the
 * status line, the disk and the record of removals. SearchLibrary comes first in a test or case:
 * it writes the files, searches them and waits for the verdicts. MakeCurrent and Press then act as
 * the user would, and Rows, Current, Status and Removed read the outcome as plain strings. Folders
 * and file names for the dialogs are queued in Prompts before the key that asks for them.
 */
#include "Application.h"
#include "WindowFixture.h"
#include "uQuillonAux.h"

#include <QAbstractButton>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QTableView>
#include <QTest>

#include <filesystem>
#include <map>
#include <sstream>
#include <sys/stat.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// A library whose Downloads/ holds copies of files in Music/, and a file of its own.
const std::pair<const char*, const char*> kLibrary[] = {
    {"Downloads/a.mp3", "first"},     {"Downloads/b.mp3", "other"}, {"Downloads/c.mp3", "third"},
    {"Downloads/Old/a.mp3", "first"}, {"Music/a.mp3", "first"},     {"Music/Album/c.mp3", "third"},
};

class CleanupTest : public WindowFixture {
protected:
    void SetUp() override
    {
        // The window has to be there before its grid can be looked up by name.
        ShowWindow();
        gr = Child<QTableView>("gr");
    }

    // Searches the library, every file listed or only the copies, and waits for the verifying.
    void SearchLibrary(bool all)
    {
        // The whole library is written on each call, which brings back what an earlier round
        // deleted. Three files hold "first" and two hold "third", while Downloads/b.mp3 has no
        // copy.
        for (const auto& [name, contents] : kLibrary)
            Tree.File(name, contents);
        auto* edbtn = Child<QLineEdit>("edbtn");
        edbtn->setText(QString::fromStdString(Tree.Path("")));
        QTest::keyClick(edbtn, Qt::Key_Return);
        Child<QAbstractButton>(all ? "rbShowAll" : "rbShowOnlyDuplicate")->setChecked(true);
        ClickSearch();
        // A failed ASSERT leaves this helper only: the test that called it goes on, so later
        // failures may just follow from this one.
        ASSERT_TRUE(gr->isEnabled());
        // Both counts are 0 until something is flagged, and equality alone would end the wait at
        // once: hence the check for more than 0. qWaitFor keeps the event loop running meanwhile,
        // for ten seconds at most.
        ASSERT_TRUE(QTest::qWaitFor(
            [this] { return Form->Matches().Flagged() > 0 && Form->Matches().Verified() == Form->Matches().Flagged(); },
            10000));
    }

    // The rows as "folder/name" below the tree, marked ones with a "*" before.
    [[nodiscard]] std::string Rows() const
    {
        std::string rows;
        for (int r = 0; r < Form->Files().Count(); ++r) {
            const TFindedFile& entry = Form->Files().Items(r);
            rows += rows.empty() ? "" : " ";
            if (entry.Selected)
                rows += '*';
            // Cutting the root's length off the full name works because Root() ends in a slash.
            // Two rows, the second marked, read "Downloads/b.mp3 *Downloads/c.mp3".
            rows += entry.Info.FullName().substr(Tree.Root().size());
        }
        return rows;
    }
    // Relies on entry r of the list being row r of the grid. A name that is not listed leaves the
    // current row where it was and reports nothing, so a wrong name shows up only in a later
    // check.
    void MakeCurrent(const std::string& name) const
    {
        for (int r = 0; r < Form->Files().Count(); ++r) {
            if (Form->Files().Items(r).Info.FullName() == Tree.Path(name))
                gr->setCurrentIndex(gr->model()->index(r, 1));
        }
    }
    // Needs a valid current cell: without one the row is -1, which is no entry of the list.
    [[nodiscard]] std::string Current() const
    {
        return Form->Files().Items(gr->currentIndex().row()).Info.FullName().substr(Tree.Root().size());
    }
    // The message is read from the label's tooltip, which the tests compare whole.
    [[nodiscard]] std::string Status() const { return Child<QLabel>("lblMatch")->toolTip().toStdString(); }
    // The key is handled before the call returns, with the boxes it brings up, so what the dialogs
    // are to answer must be queued earlier.
    void Press(Qt::Key key, Qt::KeyboardModifiers modifiers = {}) const { QTest::keyClick(gr, key, modifiers); }
    // The record of removed files, a line each, its fields split.
    [[nodiscard]] std::vector<std::vector<std::string>> Removed() const
    {
        std::vector<std::vector<std::string>> lines;
        std::istringstream log(ReadAll(RemovalLogName()));
        for (std::string line; std::getline(log, line);) {
            std::vector<std::string> fields;
            std::istringstream split(line);
            // The tests read field 1 as what was done, 2 as the size in bytes, 3 as the file, 4 as
            // the verdict and 5 as the file it matched. An empty last field gives no entry: a line
            // that ends in a tab comes out one field shorter.
            for (std::string field; std::getline(split, field, '\t');)
                fields.push_back(field);
            lines.push_back(fields);
        }
        return lines;
    }

    QTableView* gr = nullptr;
};

TEST_F(CleanupTest, KeepingMusicThenDeleteRemovesEveryCopyOutsideItAndRecordsEach)
{
    SearchLibrary(true);
    ASSERT_EQ(Rows(), "Downloads/a.mp3 Downloads/Old/a.mp3 Music/a.mp3 Downloads/b.mp3 Downloads/c.mp3 "
                      "Music/Album/c.mp3");
    // The current row matters here: the folder dialog starts in the folder of its file.
    MakeCurrent("Downloads/Old/a.mp3");
    Prompts.Folders = {QString::fromStdString(Tree.Path("Music"))};
    Press(Qt::Key_Slash, Qt::KeypadModifier);
    ASSERT_EQ(Prompts.FolderRequests.size(), 1U);
    EXPECT_EQ(Prompts.FolderRequests[0].StartFolder.toStdString(), Tree.Path("Downloads/Old/")) << "the row's folder";
    EXPECT_EQ(Rows(), "*Downloads/a.mp3 *Downloads/Old/a.mp3 Music/a.mp3 Downloads/b.mp3 *Downloads/c.mp3 "
                      "Music/Album/c.mp3");
    EXPECT_EQ(Status(), "Marked 3 copies outside Music/");
    // Each copy names the file that stays, not another that goes.
    MakeCurrent("Music/a.mp3");
    // Downloads/Old/a.mp3 is still the current row after the marking, and choosing it again would
    // change nothing: the status line would go on saying "Marked 3 copies". Going to Music/a.mp3
    // and back makes the window write the line of this row.
    MakeCurrent("Downloads/Old/a.mp3");
    EXPECT_EQ(Status(), "Copy of " + Tree.Path("Music/a.mp3"));
    EXPECT_EQ(gr->model()->index(gr->currentIndex().row(), 0).data(Qt::ToolTipRole).toString().toStdString(),
              "Copy of " + Tree.Path("Music/a.mp3"));

    // No answer is queued, and the Confirm box then counts as accepted.
    Press(Qt::Key_Delete);
    EXPECT_EQ(Rows(), "Music/a.mp3 Downloads/b.mp3 Music/Album/c.mp3");
    for (const char* gone : {"Downloads/a.mp3", "Downloads/Old/a.mp3", "Downloads/c.mp3"})
        EXPECT_FALSE(fs::exists(Tree.Path(gone))) << gone;

    const auto removed = Removed();
    ASSERT_EQ(removed.size(), 3U);
    // Field 0 is left out and the rest is compared whole. The 5 is the length of the contents
    // "first".
    const std::vector<std::string> first(removed[0].begin() + 1, removed[0].end());
    EXPECT_EQ(first, (std::vector<std::string>{"deleted", "5", Tree.Path("Downloads/a.mp3"), "copy",
                                               Tree.Path("Music/a.mp3")}));
    // The record follows the order of the rows, so the third line is that of Downloads/c.mp3, the
    // last marked one.
    EXPECT_EQ(removed[2][3], Tree.Path("Downloads/c.mp3"));
    EXPECT_EQ(removed[2][5], Tree.Path("Music/Album/c.mp3"));
}

TEST_F(CleanupTest, AFileMovedToTheTrashIsRecordedWithItsNameThere)
{
    SearchLibrary(false);
    MakeCurrent("Music/a.mp3");
    // Nothing is marked, so the command takes the current row.
    Press(Qt::Key_Delete, Qt::ControlModifier);
    ASSERT_FALSE(fs::exists(Tree.Path("Music/a.mp3")));
    const auto removed = Removed();
    ASSERT_EQ(removed.size(), 1U);
    // The field holds the action and, after a space, the file's full name in the trash; a deletion
    // has the bare word "deleted" there.
    EXPECT_EQ(removed[0][1], "trashed " + Trash().Home + "/files/a.mp3");
    EXPECT_EQ(removed[0][3], Tree.Path("Music/a.mp3"));
    EXPECT_EQ(removed[0][4], "copy");
}

TEST_F(CleanupTest, ARecordThatCannotBeWrittenStopsNoDeletionAndIsToldOnce)
{
    // No folder can be made below a plain file, whoever runs the test. Taking away write
    // permission would not do: root may write all the same.
    Tree.File("state", "a file where the record's folder would be");
    SearchLibrary(false);
    Press(Qt::Key_Asterisk, Qt::KeypadModifier);
    Press(Qt::Key_Delete);
    EXPECT_EQ(Form->Files().Count(), 0);
    EXPECT_FALSE(fs::exists(Tree.Path("Music/a.mp3")));
    // Three files go and none of them can be recorded, yet no box tells of it: the message is left
    // to the status line.
    EXPECT_EQ(Prompts.Shown.size(), 1U) << "the Confirm box alone";
    EXPECT_EQ(Status(), "The files removed could not be recorded in " + RemovalLogName());
}

TEST_F(CleanupTest, AFifoInTheRecordsPlaceHoldsNoDeletionAndIsToldOnce)
{
    Tree.Folder("state/quillon");
    // Opening a FIFO for writing normally waits until someone opens it for reading, and nobody
    // does here: a plain open would hang the deletion and this test with it. The owner may read
    // and write it, so it is the kind of file that stands in the way and not its permissions.
    ASSERT_EQ(::mkfifo(RemovalLogName().c_str(), 0600), 0);
    SearchLibrary(false);
    Press(Qt::Key_Asterisk, Qt::KeypadModifier);
    Press(Qt::Key_Delete);
    EXPECT_EQ(Form->Files().Count(), 0);
    EXPECT_FALSE(fs::exists(Tree.Path("Music/a.mp3")));
    EXPECT_EQ(Prompts.Shown.size(), 1U) << "the Confirm box alone";
    EXPECT_EQ(Status(), "The files removed could not be recorded in " + RemovalLogName());
}

TEST_F(CleanupTest, GoToTheMatch)
{
    struct Case {
        const char* Title;
        bool All;
        const char* From;
        const char* To;     // the row made current; nullptr: it stays
        std::string Status; // afterwards: the new current row's match, or what the command says
    };
    const Case cases[] = {
        {"ListedMatch", true, "Music/a.mp3", "Downloads/a.mp3", ""},
        // The first found has a match too once a later file is known to hold its bytes.
        {"FromTheFirstFound", true, "Downloads/a.mp3", "Downloads/Old/a.mp3",
         "Copy of " + Tree.Path("Downloads/a.mp3")},
        {"NoMatch", true, "Downloads/b.mp3", nullptr, "No match is known for this file"},
        {"UnlistedMatch", false, "Music/a.mp3", nullptr, "The match is not listed: " + Tree.Path("Downloads/a.mp3")},
    };
    for (const Case& c : cases) {
        // Empties the list between the cases, so the row and the verdicts checked belong to this
        // case's search.
        Form->ClearResults();
        SearchLibrary(c.All);
        MakeCurrent(c.From);
        Press(Qt::Key_Minus, Qt::KeypadModifier);
        EXPECT_EQ(Current(), c.To ? c.To : c.From) << c.Title;
        // The first found of its contents shows no match in the status line, hence the empty text
        // where the command lands on Downloads/a.mp3. In the view of copies that file has no row,
        // so the command names it and stays.
        EXPECT_EQ(Status(), c.Status) << c.Title;
    }
}

TEST_F(CleanupTest, CopyThePathsOfTheMarkedRowsElseOfTheCurrentOne)
{
    SearchLibrary(true);
    MakeCurrent("Music/a.mp3");
    Press(Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), Tree.Path("Music/a.mp3"));
    // Insert marks the current row and moves down one, so two presses mark Music/a.mp3 and the row
    // after it, Downloads/b.mp3.
    Press(Qt::Key_Insert);
    Press(Qt::Key_Insert);
    Press(Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(),
              Tree.Path("Music/a.mp3") + "\n" + Tree.Path("Downloads/b.mp3"));
    EXPECT_EQ(Status(), "Copied 2 paths");
}

TEST_F(CleanupTest, CopyThePathsGivesTheExactBytesAsFileUrisAndEscapesWhatCannotBePasted)
{
    // A line break would split one name into two lines of text, and the byte E9 by itself is not
    // valid UTF-8, so it cannot become text without loss. When changing these names, mind that a
    // letter from a to f right after \xe9 would be read as part of the escape.
    const std::string odd[] = {"Music/line\nbreak.mp3", "Music/\xe9t\xe9.mp3"};
    for (const std::string& name : odd)
        Tree.File(name, "first");
    SearchLibrary(true);
    for (const std::string& name : {odd[0], std::string("Music/a.mp3"), odd[1]}) {
        // Each row is looked up by name, as Insert moves the current row on and the three need not
        // be neighbours.
        MakeCurrent(name);
        Press(Qt::Key_Insert);
    }
    Press(Qt::Key_C, Qt::ControlModifier);

    const QMimeData* clip = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(clip, nullptr);
    std::vector<std::string> exact;
    // Lines of a text/uri-list end in CR LF: splitting at the line feed leaves the carriage return
    // on each piece and an empty piece after the last.
    for (const QByteArray& uri : clip->data(QStringLiteral("text/uri-list")).split('\n')) {
        if (uri.isEmpty())
            continue;
        ASSERT_TRUE(uri.startsWith("file://") && uri.endsWith('\r')) << uri.toStdString();
        exact.push_back(QByteArray::fromPercentEncoding(uri.mid(7).chopped(1)).toStdString());
    }
    // Read in the order of the rows, so the URIs must come in that order too and not in the order
    // of marking.
    std::vector<std::string> marked;
    for (int r = 0; r < Form->Files().Count(); ++r) {
        if (Form->Files().Items(r).Selected)
            marked.push_back(Form->Files().Items(r).Info.FullName());
    }
    EXPECT_EQ(exact, marked) << "every byte of every marked name";
    ASSERT_EQ(marked.size(), 3U);

    // A line a name: none of them split, none of them turned into another.
    const QStringList lines = clip->text().split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 3);
    // In the text a byte that cannot be pasted becomes a backslash, an x and two hexadecimal
    // digits: the line feed turns into \x0A. The map is keyed by full name, so line i can be
    // looked up through marked[i].
    const std::map<std::string, std::string> shown = {
        {Tree.Path(odd[0]), Tree.Path("Music/line\\x0Abreak.mp3")},
        {Tree.Path("Music/a.mp3"), Tree.Path("Music/a.mp3")},
        {Tree.Path(odd[1]), Tree.Path("Music/\\xE9t\\xE9.mp3")},
    };
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(lines[i].toStdString(), shown.at(marked[i]));
    EXPECT_EQ(Status(), "Copied 3 paths; 2 names hold characters that cannot be pasted as they are: they are written "
                        "escaped");

    // Insert takes these two marks off again, which leaves the name with the line break alone and
    // brings up the singular wording.
    MakeCurrent(odd[1]);
    Press(Qt::Key_Insert);
    MakeCurrent("Music/a.mp3");
    Press(Qt::Key_Insert);
    Press(Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(Status(), "Copied 1 path; 1 name holds characters that cannot be pasted as it is: it is written escaped");
}

TEST_F(CleanupTest, SaveTheListAndAWriteThatFailsSaysSo)
{
    SearchLibrary(false);
    const std::string saved = Tree.Path("list.csv");
    // Two saves, two names: the first can be written, the second lies in a folder that does not
    // exist.
    Prompts.SaveNames = {QString::fromStdString(saved), QString::fromStdString(Tree.Path("missing/list.csv"))};
    Press(Qt::Key_S, Qt::ControlModifier);
    EXPECT_TRUE(ReadAll(saved).starts_with("Mark,Flagged,Verdict,File Name,Folder,Size,Match\r\n"));
    // The header has 48 characters and its CR LF two more, so the first row starts at 50. It is
    // Downloads/Old/a.mp3, since the view of copies leaves out Downloads/a.mp3.
    EXPECT_EQ(ReadAll(saved).find("no,yes,copy,a.mp3," + Tree.Path("Downloads/Old/")), 50U);
    EXPECT_TRUE(Prompts.Shown.empty());

    Press(Qt::Key_S, Qt::ControlModifier);
    ASSERT_EQ(Prompts.Shown.size(), 1U);
    EXPECT_EQ(Prompts.Shown[0].Caption, ApplicationTitle());
    EXPECT_EQ(Prompts.Shown[0].Text.toStdString(), "Unable to write to " + Tree.Path("missing/list.csv") + ".");
    EXPECT_EQ(Prompts.Shown[0].Icon, TMsgIcon::Error);
    EXPECT_EQ(Prompts.SaveRequests[1].StartName.toStdString(), saved) << "the dialog opens where the list went";
}

TEST_F(CleanupTest, MarkTheVerifiedCopies)
{
    SearchLibrary(true);
    // A mark set by hand on a file without a copy has to go: this command replaces the marks that
    // are there and does not add to them.
    MakeCurrent("Downloads/b.mp3");
    Press(Qt::Key_Insert);
    Child<QMenu>("gridMenu")->findChild<QAction*>(QStringLiteral("mnMarkVerified"))->trigger();
    EXPECT_EQ(Rows(), "Downloads/a.mp3 *Downloads/Old/a.mp3 *Music/a.mp3 Downloads/b.mp3 Downloads/c.mp3 "
                      "*Music/Album/c.mp3");
    EXPECT_EQ(Status(), "Marked 3 verified copies; the first-found files stay");
}

// Kept also chooses the command: with a folder it is the keypad's slash, answered with that
// folder, and with nullptr the menu's mnMarkVerified.
struct CleanupCase {
    const char* Title;
    bool All;                 // every file listed, else only the copies
    const char* MarkedBefore; // a row the user marked first, or nothing
    const char* Kept;         // the folder kept, or nothing: Mark the Verified Copies
    const char* Rows;         // after the command
    const char* Status;
    // The view of copies starts with 3. Keeping Music/ also lists Downloads/a.mp3 and
    // Downloads/c.mp3, which then count as copies: 5. With every file listed no row is added and
    // it stays 3.
    int Duplicates; // the counter's
};

// What becomes of an earlier mark when a folder is kept depends on its place: Downloads/b.mp3,
// outside Music/ and without a copy, keeps it and is counted in the message, while Music/a.mp3,
// inside, loses it.
const CleanupCase kCleanupCases[] = {
    // Downloads/a.mp3 and Downloads/c.mp3, the first found of their contents, are not listed:
    // keeping Music/ lists them, marked.
    {"CopiesNotListed", false, nullptr, "Music",
     "*Downloads/a.mp3 *Downloads/Old/a.mp3 Music/a.mp3 *Downloads/c.mp3 Music/Album/c.mp3",
     "Marked 3 copies outside Music/ (2 were not listed: they are shown now)", 5},
    {"CopiesListed", true, nullptr, "Music",
     "*Downloads/a.mp3 *Downloads/Old/a.mp3 Music/a.mp3 Downloads/b.mp3 *Downloads/c.mp3 Music/Album/c.mp3",
     "Marked 3 copies outside Music/", 3},
    {"MarksOfBeforeOutsideTheRule", true, "Downloads/b.mp3", "Music",
     "*Downloads/a.mp3 *Downloads/Old/a.mp3 Music/a.mp3 *Downloads/b.mp3 *Downloads/c.mp3 Music/Album/c.mp3",
     "Marked 3 copies outside Music/; 1 row keeps its mark from before", 3},
    {"MarkOfBeforeInside", false, "Music/a.mp3", "Music",
     "*Downloads/a.mp3 *Downloads/Old/a.mp3 Music/a.mp3 *Downloads/c.mp3 Music/Album/c.mp3",
     "Marked 3 copies outside Music/ (2 were not listed: they are shown now)", 5},
    // The kept folder holds the first found files.
    {"KeptHoldsTheFirstFoundOnlyCopies", false, "Downloads/Old/a.mp3", "Downloads",
     "Downloads/Old/a.mp3 *Music/a.mp3 *Music/Album/c.mp3", "Marked 2 copies outside Downloads/", 3},
    {"KeptHoldsTheFirstFoundAll", true, nullptr, "Downloads",
     "Downloads/a.mp3 Downloads/Old/a.mp3 *Music/a.mp3 Downloads/b.mp3 Downloads/c.mp3 *Music/Album/c.mp3",
     "Marked 2 copies outside Downloads/", 3},
    // Mark the Verified Copies: the first found stay, listed or not, and a mark of before goes.
    {"VerifiedOnlyCopies", false, "Music/a.mp3", nullptr, "*Downloads/Old/a.mp3 *Music/a.mp3 *Music/Album/c.mp3",
     "Marked 3 verified copies; the first-found files stay", 3},
    {"VerifiedAll", true, "Downloads/b.mp3", nullptr,
     "Downloads/a.mp3 *Downloads/Old/a.mp3 *Music/a.mp3 Downloads/b.mp3 Downloads/c.mp3 *Music/Album/c.mp3",
     "Marked 3 verified copies; the first-found files stay", 3},
};

TEST_F(CleanupTest, KeepAndMarkTheVerifiedCopiesInEitherView)
{
    for (const CleanupCase& c : kCleanupCases) {
        SCOPED_TRACE(c.Title);
        SearchLibrary(c.All); // a new search: no mark, no row of the case before

        if (c.MarkedBefore) {
            MakeCurrent(c.MarkedBefore);
            Press(Qt::Key_Insert);
        }
        if (c.Kept) {
            Prompts.Folders = {QString::fromStdString(Tree.Path(c.Kept))};
            Press(Qt::Key_Slash, Qt::KeypadModifier);
        } else {
            Child<QMenu>("gridMenu")->findChild<QAction*>(QStringLiteral("mnMarkVerified"))->trigger();
        }
        EXPECT_EQ(Rows(), c.Rows);
        EXPECT_EQ(Status(), c.Status);
        // Keeping a folder can add entries, and the model has to follow: otherwise row r and entry
        // r would be different files.
        EXPECT_EQ(gr->model()->rowCount(), Form->Files().Count()) << "a row for every entry";
        EXPECT_EQ(Child<QLabel>("lblFoundedFiles")->text().toInt(), Form->Files().Count());
        EXPECT_EQ(Child<QLabel>("lblFoundedDuplicate")->text().toInt(), c.Duplicates);
    }
}

// The first found files that keeping Music/ lists are copies too: the status line counts them.
TEST_F(CleanupTest, KeepingAFolderThatListsFilesCountsTheirVerdicts)
{
    // This needs the view of copies: with every file listed, keeping a folder adds no row and no
    // verdict.
    SearchLibrary(false);
    EXPECT_EQ(Child<QLabel>("lblVerify")->text(),
              QStringLiteral("Verified: 3 copies, 0 same audio, 0 only look alike, 0 unreadable"));
    Prompts.Folders = {QString::fromStdString(Tree.Path("Music"))};
    Press(Qt::Key_Slash, Qt::KeypadModifier);
    ASSERT_EQ(Form->Files().Count(), 5) << "Downloads/a.mp3 and Downloads/c.mp3 are shown now";
    EXPECT_EQ(Child<QLabel>("lblVerify")->text(),
              QStringLiteral("Verified: 5 copies, 0 same audio, 0 only look alike, 0 unreadable"));
}

TEST_F(CleanupTest, KeepingMusicInTheDefaultViewThenDeleteRemovesEveryCopyOutsideIt)
{
    SearchLibrary(false);
    MakeCurrent("Music/a.mp3");
    Prompts.Folders = {QString::fromStdString(Tree.Path("Music"))};
    Press(Qt::Key_Slash, Qt::KeypadModifier);
    // Music/a.mp3 was the second row. Downloads/a.mp3 is now listed above it and makes it the
    // third, so keeping the row number would have landed on another file.
    EXPECT_EQ(Current(), "Music/a.mp3") << "the current row stays on its file";
    // A first-found file listed to go is a copy of the file that stays, wherever it is told.
    MakeCurrent("Downloads/a.mp3");
    EXPECT_EQ(Status(), "Copy of " + Tree.Path("Music/a.mp3"));
    EXPECT_EQ(gr->model()->index(gr->currentIndex().row(), 0).data(Qt::ToolTipRole).toString().toStdString(),
              "Copy of " + Tree.Path("Music/a.mp3"));
    Press(Qt::Key_Delete);
    ASSERT_EQ(Prompts.Shown.size(), 1U);
    EXPECT_EQ(Prompts.Shown[0].Informative, QString()) << "every file going is a verified copy of one that stays";
    EXPECT_EQ(Rows(), "Music/a.mp3 Music/Album/c.mp3");
    for (const char* gone : {"Downloads/a.mp3", "Downloads/Old/a.mp3", "Downloads/c.mp3"})
        EXPECT_FALSE(fs::exists(Tree.Path(gone))) << gone;
    // Downloads/b.mp3 has no copy and no row in this view, so the deletion must leave it alone.
    for (const char* stays : {"Music/a.mp3", "Music/Album/c.mp3", "Downloads/b.mp3"})
        EXPECT_TRUE(fs::exists(Tree.Path(stays))) << stays;
    for (const auto& line : Removed()) {
        // Checked first, as the lines below read fields 4 and 5.
        ASSERT_EQ(line.size(), 6U);
        EXPECT_EQ(line[4], "copy") << line[3];
        EXPECT_TRUE(line[5].starts_with(Tree.Path("Music/"))) << line[3] << " names " << line[5];
    }
}

} // namespace
