/*
 * Runs whole searches from the window over small trees of files, then compares the grid's rows,
 * the messages shown and which controls are enabled. The folder has to be confirmed by Return in
 * edbtn before a search can start; ClickSearch or SearchBy then runs it, and the rows are read
 * afterwards. Tests step into a running search through two hooks: Prompts.OnShow, when a message
 * comes up, and PrepareScan, which sets callbacks on the scan. Those callbacks run apart from the
 * window's thread, so what they share with each other or with the test is guarded by a mutex.
 */
#include "Application.h"
#include "WindowFixture.h"

#include <QAbstractButton>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTableView>
#include <QTest>

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <stdexcept>

namespace {

using Rows = std::vector<std::string>;

class SearchTest : public WindowFixture {
protected:
    void SetUp() override { ShowWindow(); }

    // Confirms the folder as a user does, sets the options and presses Search.
    void Search(const QString& folder, bool recursive, bool showAll)
    {
        auto* edbtn = Child<QLineEdit>("edbtn");
        edbtn->setText(folder);
        // Has to come before ClickSearch: the Search button stays disabled until an existing
        // folder is confirmed.
        QTest::keyClick(edbtn, Qt::Key_Return);
        Child<QAbstractButton>("cbRecursive")->setChecked(recursive);
        Child<QAbstractButton>(showAll ? "rbShowAll" : "rbShowOnlyDuplicate")->setChecked(true);
        ClickSearch();
    }

    void SearchMusic(bool recursive, bool showAll)
    {
        Search(QString::fromStdString(Tree.Path("Music")), recursive, showAll);
    }

    // Every row of the grid as "mark|name|folder below the tree", or "" for the empty row.
    [[nodiscard]] std::vector<std::string> GridRows() const
    {
        std::vector<std::string> rows;
        const QAbstractItemModel* model = Child<QTableView>("gr")->model();
        for (int r = 0; r < model->rowCount(); ++r) {
            const QString folder = model->index(r, 2).data().toString();
            // A row without a folder is the grid's empty row. It is left out, so a grid without
            // results gives an empty list.
            if (folder.isEmpty())
                continue;
            // The tree's root is cut off the folder, which keeps the expected rows free of where
            // the tree lies: the duplicate in Music/Old/ reads "=|b.mp3|Music/Old/".
            rows.push_back((model->index(r, 0).data().toString() + QLatin1Char('|') +
                            model->index(r, 1).data().toString() + QLatin1Char('|') +
                            folder.mid(static_cast<qsizetype>(Tree.Root().size())))
                               .toStdString());
        }
        return rows;
    }

    [[nodiscard]] bool Enabled(const char* name) const { return Child<QWidget>(name)->isEnabled(); }

    void MakeMusic() const
    {
        // Both files have the same contents. The outer folder is searched first, so a.mp3 is the
        // original and b.mp3 the one marked "=".
        Tree.File("Music/a.mp3", "hello");
        Tree.File("Music/Old/b.mp3", "hello");
    }
};

TEST_F(SearchTest, TheFolderIsSearchedBeforeItsSubfolders)
{
    MakeMusic();
    struct Case {
        bool Recursive;
        bool ShowAll;
        Rows Expected;
    };
    // Duplicates only leaves out a.mp3, the original; showing all lists both; without subfolders
    // b.mp3 is not found, and a.mp3 stands alone without a mark.
    for (const Case& c :
         {Case{true, false, {"=|b.mp3|Music/Old/"}}, Case{true, true, {"|a.mp3|Music/", "=|b.mp3|Music/Old/"}},
          Case{false, true, {"|a.mp3|Music/"}}}) {
        // The same window serves all three searches, so each has to replace the rows of the one
        // before.
        SearchMusic(c.Recursive, c.ShowAll);
        EXPECT_EQ(GridRows(), c.Expected) << c.Recursive << c.ShowAll;
        EXPECT_TRUE(Enabled("gr"));
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    }
}

TEST_F(SearchTest, NothingToShowEndsWithNoFolder)
{
    MakeMusic();
    // Only a.mp3 is looked at, and with no copy in sight there is no duplicate to list.
    SearchMusic(false, false);
    EXPECT_EQ(GridRows(), Rows{});
    EXPECT_FALSE(Enabled("gr"));
    EXPECT_TRUE(Enabled("edbtn"));
    // The folder has to be confirmed anew after such a search, so the box is open and the button
    // is not.
    EXPECT_FALSE(Enabled("btnSearch"));
}

TEST_F(SearchTest, HiddenFilesAndFoldersAreNotSearched)
{
    MakeMusic();
    // Both hidden files hold the same "hello" as a.mp3, so either of them, if searched, would show
    // as one more "=" row.
    Tree.File("Music/.hidden.mp3", "hello");
    Tree.File("Music/.Trash/c.mp3", "hello");
    SearchMusic(true, true);
    EXPECT_EQ(GridRows(), (Rows{"|a.mp3|Music/", "=|b.mp3|Music/Old/"}));
}

TEST_F(SearchTest, TheExtensionIsTypedInLowerCaseAndAtMostFourLetters)
{
    Tree.File("Music/a.flac", "x");
    Tree.File("Music/b.FLAC", "x");
    auto* edExt = Child<QLineEdit>("edExt");
    edExt->clear();
    // Five capitals are typed: they arrive in lower case, and the fifth is not taken.
    QTest::keyClicks(edExt, QStringLiteral("FLACS"));
    EXPECT_EQ(edExt->text(), QStringLiteral("flac"));
    SearchMusic(false, true);
    // The file's own extension may be in either case: "flac" finds b.FLAC too and compares it with
    // a.flac.
    EXPECT_EQ(GridRows(), (Rows{"|a.flac|Music/", "=|b.FLAC|Music/"}));

    edExt->setText(QStringLiteral("mp3 "));
    // Has the same contents as the two flac files and still gets no mark, since only files with
    // the extension searched for are compared.
    Tree.File("Music/c.mp3", "x");
    SearchMusic(false, true);
    EXPECT_EQ(GridRows(), (Rows{"|c.mp3|Music/"})) << "a trailing blank is no part of the extension";
}

TEST_F(SearchTest, AnEmptyExtensionFindsNamesWithoutOne)
{
    Tree.File("Music/README", "x");
    Tree.File("Music/a.mp3", "x");
    Child<QLineEdit>("edExt")->clear();
    SearchMusic(false, true);
    // a.mp3 has the same contents but is left out: an empty extension means names without one, not
    // every name.
    EXPECT_EQ(GridRows(), (Rows{"|README|Music/"}));
}

TEST_F(SearchTest, OnlyAnExistingFolderCanBeConfirmed)
{
    auto* edbtn = Child<QLineEdit>("edbtn");
    auto* status = Child<QLabel>("lblMatch");
    const QString nowhere = QString::fromStdString(Tree.Path("Nowhere"));
    // This path exists but is a file, so it must be refused just like one that does not exist.
    const QString file = QString::fromStdString(Tree.File("file.mp3"));
    for (const auto& [text, said] :
         {std::pair{QString(), QString()}, std::pair{nowhere, QStringLiteral("No such folder: ") + nowhere},
          std::pair{file, QStringLiteral("No such folder: ") + file}}) {
        edbtn->setText(text);
        // Each text is tried in three ways: Return in the box, the box's own button, and Return in
        // the extension box. None of them may enable Search.
        QTest::keyClick(edbtn, Qt::Key_Return);
        Child<TButtonEdit>("edbtn")->Button()->trigger();
        QTest::keyClick(Child<QWidget>("edExt"), Qt::Key_Return);
        EXPECT_FALSE(Enabled("btnSearch")) << text.toStdString();
        EXPECT_EQ(status->toolTip(), said) << "the status line says why";
    }
    // A refused folder is reported on the status line alone, without a message box.
    EXPECT_TRUE(Prompts.Shown.empty());
}

TEST_F(SearchTest, ATildeIsTheHomeFolderAndADotBeforeTheExtensionIsDropped)
{
    MakeMusic();
    // HOME belongs to the whole process, so it is kept here and put back as soon as the search is
    // over.
    const QByteArray home = qgetenv("HOME");
    qputenv("HOME", QByteArray::fromStdString(Tree.Root()));
    auto* edExt = Child<QLineEdit>("edExt");
    edExt->clear();
    // The dot is dropped and the letters are lowered, so ".MP3" becomes "mp3".
    QTest::keyClicks(edExt, QStringLiteral(".MP3"));
    EXPECT_EQ(edExt->text(), QStringLiteral("mp3"));
    Search(QStringLiteral("~/Music"), true, false);
    qputenv("HOME", home);
    EXPECT_EQ(GridRows(), (Rows{"=|b.mp3|Music/Old/"}));
}

TEST_F(SearchTest, CountsOfProgressAreGroupedInTheUsersLocale)
{
    // A default-constructed QLocale copies the default in force, which is what gets restored at
    // the end.
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_EQ(GroupedNumber(43026), QStringLiteral("43,026"));
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(GroupedNumber(43026), QStringLiteral("43.026"));
    // The C locale writes numbers without group separators, so the commas expected here have to
    // come from GroupedNumber.
    QLocale::setDefault(QLocale::c());
    EXPECT_EQ(GroupedNumber(1234567), QStringLiteral("1,234,567")) << "grouped even where the locale would not";
    QLocale::setDefault(before);
}

TEST_F(SearchTest, ARelativeFolderIsTakenFromTheCurrentFolder)
{
    MakeMusic();
    const auto before = std::filesystem::current_path();
    // "Music" lies directly below the tree's root, so the bare name leads there only while that is
    // the current folder.
    std::filesystem::current_path(Tree.Root());
    Search(QStringLiteral("Music"), true, false);
    std::filesystem::current_path(before);
    EXPECT_EQ(GridRows(), (Rows{"=|b.mp3|Music/Old/"}));
}

TEST_F(SearchTest, EnterInAnOptionStartsTheSearch)
{
    MakeMusic();
    auto* edbtn = Child<QLineEdit>("edbtn");
    edbtn->setText(QString::fromStdString(Tree.Path("Music")));
    QTest::keyClick(edbtn, Qt::Key_Return);
    // SearchBy takes the action that starts the search, here a key press in place of a click on
    // the button.
    SearchBy([this] { QTest::keyClick(Child<QWidget>("rbShowAll"), Qt::Key_Enter); });
    // Enter on rbShowAll starts the search without choosing that option, so a.mp3 is not listed.
    EXPECT_EQ(GridRows(), (Rows{"=|b.mp3|Music/Old/"}));
}

TEST_F(SearchTest, EnterTwiceInTheFolderBoxConfirmsAndSearches)
{
    MakeMusic();
    auto* edbtn = Child<QLineEdit>("edbtn");
    edbtn->setText(QString::fromStdString(Tree.Path("Music")));
    QTest::keyClick(edbtn, Qt::Key_Return);
    // Confirming moves the focus to the Search button, which is why a second Return starts the
    // search.
    ASSERT_EQ(Form->focusWidget(), Child<QWidget>("btnSearch"));
    SearchBy([this] { QTest::keyClick(Form->focusWidget(), Qt::Key_Return); });
    EXPECT_EQ(GridRows(), (Rows{"=|b.mp3|Music/Old/"}));
}

TEST_F(SearchTest, AFileThatCannotBeOpenedIsNamedAndStillListed)
{
    MakeMusic();
    const std::string locked = Tree.File("Music/Old/c.mp3", "hello");
    TFileLock lock(locked);
    SearchMusic(true, true);
    ASSERT_EQ(Prompts.Shown.size(), 1U);
    EXPECT_EQ(Prompts.Shown[0].Caption, ApplicationTitle());
    EXPECT_EQ(Prompts.Shown[0].Text,
              QString::fromStdString("fisierul \"" + locked + "\" nu poate fi deschis\r\ntrecem peste el ?"));
    EXPECT_EQ(Prompts.Shown[0].Icon, TMsgIcon::None);
    EXPECT_EQ(Prompts.Shown[0].Buttons, TMsgButtons::Ok);
    // c.mp3 holds the same "hello" as the others, but its contents could not be read, so it is
    // listed without a mark.
    EXPECT_EQ(GridRows(), (Rows{"|a.mp3|Music/", "=|b.mp3|Music/Old/", "|c.mp3|Music/Old/"}));
}

TEST_F(SearchTest, AFirstFileThatCannotBeReadAgainIsNamedOnTheStatusLine)
{
    // Both files are three bytes long, so finding the second sends the search back to read the
    // first, which is gone by then.
    const std::string first = Tree.File("Music/A/first.mp3", "abc");
    Tree.File("Music/B/second.mp3", "xbz");
    std::mutex mutex;
    std::condition_variable located;
    bool firstReported = false;
    PrepareScan = [&](TVrDirScan& scan) {
        scan.ReadCachedAtOnce = false; // its byte is read only once a second file of its size comes
        // The callback already set is kept and called first, so the search still learns of each
        // file. It is captured by value because this local ends with the PrepareScan lambda, while
        // the new callback is called later.
        const auto locate = scan.OnLocate;
        scan.OnLocate = [&, locate](const std::string& path, const TSearchRec& rec, bool& cancel) {
            locate(path, rec, cancel);
            const std::lock_guard lock(mutex);
            firstReported = true;
            located.notify_all();
        };
        // Removed behind the search's back once it was reported, before the second is found.
        scan.BeforeEnterFolder = [&](const std::string& path) {
            // Other folders must pass without waiting: first.mp3 is reported only after Music/A/
            // is entered, so a wait there would never end.
            if (path != Tree.Path("Music/B/"))
                return;
            std::unique_lock lock(mutex);
            // The flag covers a report that came before this wait began, when the notification
            // alone would have been missed.
            located.wait(lock, [&] { return firstReported; });
            std::filesystem::remove(first);
        };
    };
    SearchMusic(true, true);
    auto* status = Child<QLabel>("lblMatch");
    const QString said = QStringLiteral("1 file could not be read again: ") + QString::fromStdString(first);
    EXPECT_TRUE(QTest::qWaitFor([&] { return status->toolTip() == said; })) << status->toolTip().toStdString();
    // The pair could not be compared, so second.mp3 is listed without a mark.
    EXPECT_EQ(GridRows(), (Rows{"|first.mp3|Music/A/", "|second.mp3|Music/B/"}));
}

TEST_F(SearchTest, TheProgressShowsWhileTheSearchRuns)
{
    MakeMusic();
    // The locked file brings up a message in the middle of the search, a moment at which the
    // progress label can be read while it still runs.
    TFileLock lock(Tree.File("Music/Old/c.mp3", "hello"));
    QString progress;
    Prompts.OnShow = [&](const TMessage&) {
        auto* label = Child<QLabel>("lblProgress");
        progress = label->isVisible() ? label->text() : QStringLiteral("hidden");
    };
    SearchMusic(true, true);
    // The digits may be grouped by a comma or a point, depending on the locale.
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral("^Scanning: [\\d,.]+ files, [\\d,.]+ folders$")).match(progress).hasMatch())
        << progress.toStdString();
    EXPECT_FALSE(Child<QWidget>("lblProgress")->isVisible());
}

TEST_F(SearchTest, AFailedSearchLeavesAUsableWindow)
{
    MakeMusic();
    TFileLock lock(Tree.File("Music/Old/c.mp3", "hello"));
    Prompts.OnShow = [](const TMessage& message) {
        // Only the message about the locked file has no icon. The error message that follows has
        // to get through, so the hook must not throw for that one.
        if (message.Icon == TMsgIcon::None)
            throw std::runtime_error("Input/output error");
    };
    SearchMusic(true, true);
    ASSERT_EQ(Prompts.Shown.size(), 2U);
    // The exception's text is shown with a full stop added.
    EXPECT_EQ(Prompts.Shown[1].Text, QStringLiteral("Input/output error."));
    EXPECT_EQ(Prompts.Shown[1].Icon, TMsgIcon::Error);
    EXPECT_EQ(GridRows(), Rows{});
    EXPECT_TRUE(Enabled("btnSearch"));
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST_F(SearchTest, EscStopsTheSearchAndTheOptionsCanBeChanged)
{
    MakeMusic();
    TFileLock first(Tree.File("Music/Old/c.mp3", "x"));
    TFileLock second(Tree.File("Music/Old/d.mp3", "x"));
    // The first locked file brings up the message in which Esc is sent to the window; the second
    // would bring up another if the search went on.
    Prompts.OnShow = [this](const TMessage&) { QTest::keyClick(Form.get(), Qt::Key_Escape); };
    SearchMusic(true, true);
    EXPECT_EQ(Prompts.Shown.size(), 1U) << "the search stopped at Esc in the window";
    EXPECT_EQ(GridRows(), Rows{});
    EXPECT_EQ(Form->Files().Count(), 0);
    for (const char* name : {"btnSearch", "cbRecursive", "rbShowAll", "rbShowOnlyDuplicate"})
        EXPECT_TRUE(Enabled(name)) << name;
    EXPECT_FALSE(Enabled("gr"));
    // Unlike after a search without results, the folder stays confirmed: its box is closed and
    // Search can be pressed again at once.
    EXPECT_FALSE(Enabled("edbtn"));
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);

    // Without this the next search would be stopped by Esc at its first message as well.
    Prompts.OnShow = {};
    // Pressed while nothing runs, this Esc must not be remembered and stop the search started
    // next.
    QTest::keyClick(Child<QWidget>("btnSearch"), Qt::Key_Escape);
    ClickSearch();
    EXPECT_EQ(GridRows(), (Rows{"|a.mp3|Music/", "=|b.mp3|Music/Old/", "|c.mp3|Music/Old/", "|d.mp3|Music/Old/"}))
        << "Esc outside a search stops nothing";
}

TEST_F(SearchTest, TheWindowAnswersWhileTheSearchWaitsAndEscStopsIt)
{
    MakeMusic();
    std::mutex mutex;
    std::condition_variable releasing;
    bool released = false;
    PrepareScan = [&](TVrDirScan& scan) {
        // The walk waits before the subfolder until the test lets it go.
        scan.BeforeEnterFolder = [&](const std::string&) {
            std::unique_lock lock(mutex);
            releasing.wait(lock, [&] { return released; });
        };
    };
    auto* edbtn = Child<QLineEdit>("edbtn");
    edbtn->setText(QString::fromStdString(Tree.Path("Music")));
    QTest::keyClick(edbtn, Qt::Key_Return);
    Child<QAbstractButton>("cbRecursive")->setChecked(true);
    // All that happens in here happens while the walk cannot get past BeforeEnterFolder, so the
    // search cannot end before the checks are made.
    SearchBy([&] {
        QTest::mouseClick(Child<QWidget>("btnSearch"), Qt::LeftButton);
        EXPECT_TRUE(Child<QWidget>("lblProgress")->isVisible());
        ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
        EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor) << "the hourglass while it runs";
        // Esc comes before the release; the other way round, the walk could finish before it was
        // told to stop.
        QTest::keyClick(Form.get(), Qt::Key_Escape);
        const std::lock_guard lock(mutex);
        released = true;
        releasing.notify_all();
    });
    EXPECT_EQ(GridRows(), Rows{}) << "stopped before the subfolder's file";
    EXPECT_TRUE(Enabled("btnSearch"));
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST_F(SearchTest, EscInTheBoxOfAFileThatCannotBeOpenedStopsTheSearch)
{
    MakeMusic();
    TFileLock first(Tree.File("Music/Old/c.mp3", "x"));
    TFileLock second(Tree.File("Music/Old/d.mp3", "x"));
    // This time Esc is given to the message and not to the window, and it has to stop the search
    // all the same.
    Prompts.Answers = {TMsgAnswer::Cancel}; // Esc, in the box
    SearchMusic(true, true);
    EXPECT_EQ(Prompts.Shown.size(), 1U) << "no box for the next file";
    EXPECT_EQ(GridRows(), Rows{});
    EXPECT_TRUE(Enabled("btnSearch"));
}

TEST_F(SearchTest, ClosingTheWindowAbandonsTheSearch)
{
    MakeMusic();
    TFileLock first(Tree.File("Music/Old/c.mp3", "x"));
    TFileLock second(Tree.File("Music/Old/d.mp3", "x"));
    // The window is closed from within the message, with the search still under way. Form itself
    // lives on, so the grid can be read afterwards.
    Prompts.OnShow = [this](const TMessage&) { Form->close(); };
    SearchMusic(true, true);
    EXPECT_EQ(Prompts.Shown.size(), 1U) << "the search stopped after the window closed";
    EXPECT_EQ(GridRows(), Rows{});
}

} // namespace
