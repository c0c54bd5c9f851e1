/*
 * Checks how the main window reads its settings file at the start and writes it while running and
 * at the exit. Tests put a file in place, create the window, act on its controls by name, and
 * destroy the window, which stores the layout and the options; a fresh TProfileFile or a second
 * window then shows what was kept. Several tests also count the writes of the file through
 * inotify, and read the recorded prompts to see which errors the user was shown.
 */
#include "ProfileFile.h"
#include "WindowFixture.h"
#include "WindowSettings.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QScreen>
#include <QTableView>
#include <QTest>
#include <QWindow>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>
#include <variant>

namespace {

// Counts the times a file is given new contents, from now on: each safe write renames a new file
// over it, or rewrites it in place.
class TWritesOf {
public:
    // The watch is on the folder, not on the file: a rename puts a new inode under the name, and a
    // watch on the old one would miss it. It also lets counting begin before the file exists.
    explicit TWritesOf(const std::string& fileName)
        : FName(std::filesystem::path(fileName).filename().string()), FNotify(::inotify_init1(IN_NONBLOCK))
    {
        ::inotify_add_watch(FNotify, std::filesystem::path(fileName).parent_path().c_str(),
                            IN_MOVED_TO | IN_CLOSE_WRITE);
    }
    ~TWritesOf() { ::close(FNotify); }
    // A copy would close the same descriptor a second time.
    TWritesOf(const TWritesOf&) = delete;
    TWritesOf& operator=(const TWritesOf&) = delete;

    // Reading takes the events off the queue, so a second call counts just what came after the
    // first.
    [[nodiscard]] int Count() const
    {
        int count = 0;
        alignas(inotify_event) char buffer[4096];
        // The descriptor does not block: once the queue is empty, read returns -1 and the loop
        // ends.
        for (ssize_t n; (n = ::read(FNotify, buffer, sizeof buffer)) > 0;) {
            for (ssize_t at = 0; at < n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                // Other files of the folder raise events too, such as a temporary file written
                // before the rename, so the name must match. The name field is padded with zeros
                // up to len, and comparing it as a C string ignores the padding.
                count += event->len > 0 && FName == event->name ? 1 : 0;
                // Events vary in length: each is the fixed header followed by len bytes of name,
                // and the next one starts right after.
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
        return count;
    }

private:
    std::string FName;
    int FNotify;
};

// Adds ways to prepare and inspect the settings file to the window fixture. WriteIni has to come
// before CreateWindow(true), which reads the file.
class SettingsTest : public WindowFixture {
protected:
    // The temporary stream closes at the end of the statement, so the contents are in the file
    // when this returns.
    void WriteIni(const std::string& contents) const { std::ofstream(IniName()) << contents; }

    [[nodiscard]] std::string IniText() const
    {
        std::ifstream in(IniName());
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // The key names of the file, in the order they stand.
    [[nodiscard]] std::vector<std::string> IniKeys() const
    {
        std::vector<std::string> keys;
        std::istringstream lines(IniText());
        for (std::string line; std::getline(lines, line);) {
            // Section lines hold no equals sign and are skipped. The cut is at the first one, so
            // "ColWidths[1]=300" gives "ColWidths[1]".
            if (const auto eq = line.find('='); eq != std::string::npos)
                keys.push_back(line.substr(0, eq));
        }
        return keys;
    }

    [[nodiscard]] bool Checked(const char* name) const { return Child<QAbstractButton>(name)->isChecked(); }
};

// Numbers may be hexadecimal: 0x400 is a width of 1024. The extension is shown in lower case, FLAC
// as flac, and Left and Top become x and y, hence the point (60, 50).
TEST_F(SettingsTest, AStoredFileSetsTheWindowUp)
{
    WriteIni("[Form]\nWidth=0x400\nHeight=500\nTop=50\nLeft=60\n"
             "[Controls]\nColWidths[1]=300\nColWidths[2]=250\nPath=/srv/music\nFileExt=FLAC\n"
             "cbRecursive=0\nrbShowAll=1\nrbShowOnlyDuplicate=0\n");
    CreateWindow(true);
    EXPECT_EQ(Form->size(), QSize(1024, 500));
    EXPECT_EQ(Form->pos(), QPoint(60, 50));
    EXPECT_EQ(Child<QTableView>("gr")->columnWidth(1), 300);
    EXPECT_EQ(Child<QTableView>("gr")->columnWidth(2), 250);
    EXPECT_EQ(Child<QLineEdit>("edbtn")->text(), QStringLiteral("/srv/music"));
    EXPECT_EQ(Child<QLineEdit>("edExt")->text(), QStringLiteral("flac"));
    EXPECT_FALSE(Checked("cbRecursive"));
    EXPECT_TRUE(Checked("rbShowAll"));
    EXPECT_FALSE(Checked("rbShowOnlyDuplicate"));
}

// Text that is no number counts as no value: "wide" and an empty Height give 780 x 460, and "yes"
// leaves cbRecursive at its default, on. An empty FileExt is a value of its own and does not turn
// into mp3.
TEST_F(SettingsTest, MissingOrMalformedValuesFallBack)
{
    WriteIni("[Form]\nWidth=wide\nHeight=\n[Controls]\nFileExt=\ncbRecursive=yes\nColWidths[1]=\n"
             "rbShowAll=0\nrbShowOnlyDuplicate=0\n");
    CreateWindow(true);
    auto* gr = Child<QTableView>("gr");
    EXPECT_EQ(Form->size(), QSize(780, 460));
    EXPECT_EQ(Form->pos(), QPoint(100, 100));
    // A column without a usable width takes half of the viewport after 20 pixels are set aside: a
    // viewport of 700 would give 340.
    EXPECT_EQ(gr->columnWidth(1), (gr->maximumViewportSize().width() - 20) / 2) << "half of what the grid shows";
    EXPECT_EQ(gr->columnWidth(2), gr->columnWidth(1));
    EXPECT_EQ(Child<QLineEdit>("edExt")->text(), QString()) << "an empty extension stays empty";
    EXPECT_TRUE(Checked("cbRecursive"));
    EXPECT_FALSE(Checked("rbShowAll")) << "both options stored off stay off";
    EXPECT_FALSE(Checked("rbShowOnlyDuplicate"));
}

// Every setting comes back from where it was written, and is its default without a file.
TEST_F(SettingsTest, EachSettingIsReadBackFromWhereItWasWritten)
{
    // Each stored value differs from its default, and strings and numbers also differ from row to
    // row, so a value read from another row's key would show up.
    TSettingsEdit edit;
    for (const TSettingRow& row : SettingRows()) {
        // A bool is stored inverted; a string carries its key; the last branch takes both rows
        // with a number for default and rows without a fixed one, and stores 1000 plus the
        // setting's own number.
        if (std::holds_alternative<bool>(row.Default))
            edit.Bool(row.Setting, !std::get<bool>(row.Default));
        else if (std::holds_alternative<std::string>(row.Default))
            edit.String(row.Setting, "stored " + std::string(row.Key));
        else
            edit.Integer(row.Setting, 1000 + static_cast<int>(row.Setting));
    }
    TProfileFile ini(IniName());
    ASSERT_TRUE(ini.Write(edit.Edit()));
    const TSettingsReader stored(&ini);
    // Without a file behind it, the reader can answer from the defaults alone.
    const TSettingsReader defaults(nullptr);
    for (const TSettingRow& row : SettingRows()) {
        if (const auto* fallback = std::get_if<bool>(&row.Default)) {
            EXPECT_EQ(stored.Bool(row.Setting), !*fallback) << row.Key;
            EXPECT_EQ(defaults.Bool(row.Setting), *fallback) << row.Key;
        } else if (const auto* text = std::get_if<std::string>(&row.Default)) {
            EXPECT_EQ(stored.String(row.Setting), "stored " + std::string(row.Key));
            EXPECT_EQ(defaults.String(row.Setting), *text) << row.Key;
        } else if (const auto* number = std::get_if<int>(&row.Default)) {
            EXPECT_EQ(stored.Integer(row.Setting), 1000 + static_cast<int>(row.Setting)) << row.Key;
            EXPECT_EQ(defaults.Integer(row.Setting), *number) << row.Key;
        } else {
            // These rows have no fixed default: the caller passes the fallback, here 7, which must
            // come back without a file and be ignored when a value is stored.
            EXPECT_EQ(stored.Width(row.Setting, 7), 1000 + static_cast<int>(row.Setting)) << row.Key;
            EXPECT_EQ(defaults.Width(row.Setting, 7), 7) << row.Key;
        }
    }
}

// Off at first; typed with its letter, stored at the exit and set again at the next start; each
// search's list carries it as the box stood when Search was pressed.
TEST_F(SettingsTest, SameMusicIsStoredRestoredAndGivenToEachSearch)
{
    // Two files with equal contents, so that a search has one duplicate to list, b.mp3.
    Tree.File("Music/a.mp3", "hello");
    Tree.File("Music/b.mp3", "hello");
    // Confirms the folder before each search, because Search works only once a folder is ready,
    // and returns the flag that the resulting list carries.
    const auto searchMusic = [this] {
        auto* edbtn = Child<QLineEdit>("edbtn");
        edbtn->setText(QString::fromStdString(Tree.Path("Music")));
        QTest::keyClick(edbtn, Qt::Key_Return);
        ClickSearch();
        return Form->Files().SameMusic;
    };
    ShowWindow();
    EXPECT_FALSE(Checked("cbSameMusic")) << "off at first";
    EXPECT_FALSE(searchMusic());
    // After a search the options are disabled. Confirming the folder again brings back the state
    // in which the box can be used.
    QTest::keyClick(Child<QLineEdit>("edbtn"), Qt::Key_Return);
    Form->activateWindow();
    // Key shortcuts reach a window only while it is active, so Alt+O has to wait for that.
    ASSERT_TRUE(QTest::qWaitForWindowActive(Form.get()));
    QTest::keyClick(Form.get(), Qt::Key_O, Qt::AltModifier);
    // A letter clicks its box as a press would, shown pressed a moment first.
    EXPECT_TRUE(QTest::qWaitFor([this] { return Checked("cbSameMusic"); })) << "Alt+O";
    EXPECT_EQ(QApplication::focusWidget(), Child<QWidget>("cbSameMusic"));
    // Destroying the window is the exit: this is when the option goes to the file.
    Form.reset();
    EXPECT_EQ(TProfileFile(IniName()).ReadString("Controls", "cbSameMusic", ""), "1");

    CreateWindow(true);
    Form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Form.get()));
    EXPECT_TRUE(Checked("cbSameMusic"));
    EXPECT_TRUE(searchMusic());
    EXPECT_EQ(Form->Files().Count(), 1) << "b.mp3";
    QTest::keyClick(Child<QLineEdit>("edbtn"), Qt::Key_Return);
    Child<QAbstractButton>("cbSameMusic")->setChecked(false);
    EXPECT_FALSE(searchMusic());
}

// Both options are stored as 1, yet one may be on: rbShowOnlyDuplicate, which also comes second
// when the exit writes them, wins.
TEST_F(SettingsTest, BothOptionsStoredOnLeaveTheLaterOne)
{
    WriteIni("[Controls]\nrbShowAll=1\nrbShowOnlyDuplicate=1\n");
    CreateWindow(true);
    EXPECT_FALSE(Checked("rbShowAll"));
    EXPECT_TRUE(Checked("rbShowOnlyDuplicate"));
}

// The argument tells the window whether a settings file was there at the start. With false, the
// file just written must leave the default width of 780 and the empty folder box alone.
TEST_F(SettingsTest, AFileThatAppearedAfterStartIsNotRead)
{
    WriteIni("[Form]\nWidth=1000\n[Controls]\nPath=/srv/music\n");
    CreateWindow(false);
    EXPECT_EQ(Form->width(), 780);
    EXPECT_EQ(Child<QLineEdit>("edbtn")->text(), QString());
}

TEST_F(SettingsTest, ConfirmingAFolderStoresItAtOnce)
{
    CreateWindow();
    Form->show();
    auto* edbtn = Child<QLineEdit>("edbtn");
    edbtn->setText(QString::fromStdString(Tree.Root()));
    // Watching starts right before the key press, so the write it causes is the one that is
    // counted.
    const TWritesOf writes(IniName());
    QTest::keyClick(edbtn, Qt::Key_Return);
    EXPECT_EQ(writes.Count(), 1) << "the folder and its extension in one write";
    const TProfileFile ini(IniName());
    EXPECT_EQ(ini.ReadString("Controls", "Path", "?"), Tree.Root());
    EXPECT_EQ(ini.ReadString("Controls", "FileExt", "?"), "mp3");
    // The sizes and the options are absent here; they are added when the window is destroyed.
    EXPECT_EQ(IniKeys(), (std::vector<std::string>{"Path", "FileExt"})) << "the layout waits for the exit";
}

TEST_F(SettingsTest, ExitStoresTheLayoutAndOptionsInOrder)
{
    CreateWindow();
    Form->show();
    Form->resize(900, 500);
    Child<QAbstractButton>("cbRecursive")->setChecked(false);
    Child<QAbstractButton>("rbShowAll")->setChecked(true);
    // Read after the resize and before the window goes, as it is compared both with the file and
    // with the next window.
    const int nameWidth = Child<QTableView>("gr")->columnWidth(1);
    const TWritesOf writes(IniName());
    Form.reset();
    // One write for all ten keys means that the file is not seen with just a part of them changed.
    EXPECT_EQ(writes.Count(), 1) << "every setting in one write of the file";
    // The order is checked as well as the names. Path and FileExt are missing because no folder
    // was confirmed in this run.
    EXPECT_EQ(IniKeys(), (std::vector<std::string>{"Width", "Height", "Top", "Left", "ColWidths[1]", "ColWidths[2]",
                                                   "cbRecursive", "cbSameMusic", "rbShowAll", "rbShowOnlyDuplicate"}));
    const TProfileFile ini(IniName());
    EXPECT_EQ(ini.ReadInteger("Form", "Width", 0), 900);
    EXPECT_EQ(ini.ReadInteger("Form", "Height", 0), 500);
    EXPECT_EQ(ini.ReadInteger("Controls", "ColWidths[1]", 0), nameWidth);
    EXPECT_EQ(ini.ReadString("Controls", "cbRecursive", ""), "0");
    EXPECT_EQ(ini.ReadString("Controls", "rbShowAll", ""), "1");
    EXPECT_EQ(ini.ReadString("Controls", "rbShowOnlyDuplicate", ""), "0");
    EXPECT_TRUE(Prompts.Shown.empty());

    CreateWindow(true);
    EXPECT_EQ(Form->size(), QSize(900, 500)) << "the next start opens as the last one was left";
    EXPECT_EQ(Child<QTableView>("gr")->columnWidth(1), nameWidth);
}

TEST_F(SettingsTest, ARefusedWriteAtExitIsReportedOnceAndTheWindowStillCloses)
{
    // The folder Gone is not created, so the write fails for root too, whom permissions alone
    // would not stop.
    const std::string unwritable = Tree.Path("Gone/quillon.ini");
    Form = std::make_unique<TFmMain>(TFmMainEnv{Prompts.Prompts(), unwritable, false, Trash(), RemovalLogName(), {}});
    Form->show();
    auto* edbtn = Child<QLineEdit>("edbtn");
    edbtn->setText(QString::fromStdString(Tree.Root()));
    QTest::keyClick(edbtn, Qt::Key_Return);
    EXPECT_TRUE(Prompts.Shown.empty()) << "storing the folder fails without a word";
    EXPECT_TRUE(Child<QWidget>("btnSearch")->isEnabled());

    // The same failure that was silent on confirming the folder is reported at the exit, and once,
    // although many settings are stored there.
    Form.reset();
    ASSERT_EQ(Prompts.Shown.size(), 1U);
    EXPECT_EQ(Prompts.Shown[0].Text, QString::fromStdString("Unable to write to " + unwritable + "."));
    EXPECT_EQ(Prompts.Shown[0].Icon, TMsgIcon::Error);
}

TEST_F(SettingsTest, TheFolderDialogStartsAtTheStoredFolder)
{
    WriteIni("[Controls]\nPath=/srv/stored\n");
    CreateWindow(true);
    Form->show();
    auto* edbtn = Child<TButtonEdit>("edbtn");
    edbtn->setText(QStringLiteral("/typed/but/not/confirmed"));

    // No answer is queued in Prompts.Folders, which counts as cancelling. The dialog still records
    // its request, and that shows it starts at the stored folder rather than at the typed text.
    edbtn->AltBtn()->trigger(); // cancelled
    ASSERT_EQ(Prompts.FolderRequests.size(), 1U);
    EXPECT_EQ(Prompts.FolderRequests[0].Caption, QStringLiteral("Select a Directory"));
    EXPECT_EQ(Prompts.FolderRequests[0].StartFolder, QStringLiteral("/srv/stored"));
    EXPECT_EQ(edbtn->text(), QStringLiteral("/typed/but/not/confirmed"));
    // The typed folder was not confirmed, and cancelling must not confirm it.
    EXPECT_FALSE(Child<QWidget>("btnSearch")->isEnabled());

    // With an answer queued, choosing a folder acts like confirming one: the box takes it, Search
    // is enabled and the path is stored at once.
    Prompts.Folders.push_back(QString::fromStdString(Tree.Root()));
    edbtn->AltBtn()->trigger();
    EXPECT_EQ(edbtn->text(), QString::fromStdString(Tree.Root()));
    EXPECT_TRUE(Child<QWidget>("btnSearch")->isEnabled());
    EXPECT_EQ(TProfileFile(IniName()).ReadString("Controls", "Path", ""), Tree.Root());
}

TEST_F(SettingsTest, StoredGeometryIsFittedToTheScreen)
{
    struct Case {
        const char* Title;
        const char* Form; // the stored section
        QRect Expected;   // on the one screen of 1920 x 1080
    };
    // The size is fitted first, to between 780 x 460 and the screen, then the position, so that
    // the window stays inside. A width of 900 at 1800 would end at 2700, so the window moves left
    // to 1920 - 900 = 1020. The far corner gives 1920 - 800 = 1120 and 1080 - 500 = 580. In the
    // first case left plus width would overflow an int.
    const Case cases[] = {
        {"Absurd", "Width=2147483647\nHeight=2147483647\nLeft=x7FFFFFFF\nTop=-2147483648\n", {0, 0, 1920, 1080}},
        {"PartlyOffTheRight", "Width=900\nHeight=500\nLeft=1800\nTop=50\n", {1020, 50, 900, 500}},
        {"BelowTheLeast", "Width=10\nHeight=10\nLeft=-400\nTop=-300\n", {0, 0, 780, 460}},
        {"AsStored", "Width=1024\nHeight=500\nLeft=60\nTop=50\n", {60, 50, 1024, 500}},
        {"AtTheFarCorner", "Width=800\nHeight=500\nLeft=2147483647\nTop=2147483647\n", {1120, 580, 800, 500}},
    };
    for (const Case& c : cases) {
        WriteIni(std::string("[Form]\n") + c.Form);
        CreateWindow(true);
        EXPECT_EQ(QRect(Form->pos(), Form->size()), c.Expected) << c.Title;
        // The exit has to come before the file is read: it replaces the stored width with the
        // fitted one, 780 where the file said 10.
        Form.reset();
        const TProfileFile ini(IniName());
        EXPECT_EQ(ini.ReadInteger("Form", "Width", 0), c.Expected.width()) << c.Title << ": stored as fitted";
    }
}

TEST_F(SettingsTest, TheWholeWindowWithItsFrameFitsTheScreen)
{
    // As large as the screen inside: with its title bar it would not fit.
    WriteIni("[Form]\nWidth=1920\nHeight=1080\nLeft=0\nTop=0\n");
    CreateWindow(true);
    Form->show();
    // The frame's margins are known once the window is on the screen, not before.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Form.get()));
    const QRect area = Form->screen()->availableGeometry();
    // Without a frame the next check would say nothing about the title bar, so the test stops
    // here.
    ASSERT_GT(Form->windowHandle()->frameMargins().top(), 0) << "the platform frames its windows";
    EXPECT_TRUE(area.contains(Form->frameGeometry())) << "the title bar and the status line are on the screen";
}

TEST_F(SettingsTest, APipeForASettingsFileIsNeitherWaitedOnNorReplaced)
{
    // Opening a pipe for reading normally waits for a writer, and none ever comes here: a plain
    // open would hang the start.
    ASSERT_EQ(::mkfifo(IniName().c_str(), 0644), 0);
    CreateWindow(true);
    EXPECT_EQ(Form->size(), QSize(780, 460)) << "the defaults";
    EXPECT_EQ(Child<QLineEdit>("edExt")->text(), QStringLiteral("mp3"));
    Form.reset();
    ASSERT_EQ(Prompts.Shown.size(), 1U) << "the usual error, once";
    EXPECT_EQ(Prompts.Shown[0].Text, QString::fromStdString("Unable to write to " + IniName() + "."));
    struct stat st {};
    // A safe write renames a new file over the old name, which would turn the pipe into a regular
    // file. lstat looks at the name itself.
    ASSERT_EQ(::lstat(IniName().c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

TEST_F(SettingsTest, WhatAKilledWriteLeftBesideTheFileIsRemovedAtStart)
{
    WriteIni("[Controls]\nFileExt=flac\n");
    // The leftover holds another extension than the file, so reading the wrong one of the two
    // would show in the box.
    std::ofstream(IniName() + ".new") << "[Controls]\nFileExt=ogg\n";
    CreateWindow(true);
    EXPECT_EQ(Child<QLineEdit>("edExt")->text(), QStringLiteral("flac"));
    EXPECT_FALSE(std::filesystem::exists(IniName() + ".new"));
}

} // namespace
