// Makes the README's pictures from the window as it is built now, so that they never show a
// window that no longer exists. Each picture is one entry of kPictures: its file, its palette,
// and the steps that bring the window to what it shows; a box or a menu open at that moment is
// in the picture too. Run through scripts/pictures.
#include "Application.h"
#include "DarkPalette.h"
#include "MessageBox.h"
#include "MusicFiles.h"
#include "SearchController.h"
#include "uQuillon.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QScreen>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <fstream>
#include <functional>
#include <string>

namespace {

// A folder of the same name at every run, so that the pictures do not change with it.
class TPictureFolder {
public:
    TPictureFolder() : FDir(QDir::temp().filePath(QStringLiteral("quillon-pictures")))
    {
        FDir.removeRecursively();
        FDir.mkpath(QStringLiteral("."));
    }
    ~TPictureFolder() { FDir.removeRecursively(); }
    TPictureFolder(const TPictureFolder&) = delete;
    TPictureFolder& operator=(const TPictureFolder&) = delete;

    // Makes the missing folders on its way.
    void File(const std::string& relative, const std::string& contents) const
    {
        const QString name = Path(relative);
        FDir.mkpath(QFileInfo(name).path());
        std::ofstream(name.toStdString(), std::ios::binary) << contents;
    }
    [[nodiscard]] QString Path(const std::string& relative) const
    {
        return FDir.filePath(QString::fromStdString(relative));
    }

private:
    QDir FDir;
};

// The window of the pictures, with its settings file in the pictures' folder.
class TPictureWindow {
public:
    explicit TPictureWindow(const TPictureFolder& folder) : Tree(folder)
    {
        const std::string ini = folder.Path("quillon.ini").toStdString();
        std::ofstream(ini) << "[Form]\nWidth=780\nHeight=460\nLeft=0\nTop=0\n";
        Window = std::make_unique<TFmMain>(TFmMainEnv{Prompts(), ini, true, {}});
        FmMain = Window.get();
        Window->show();
        (void)QTest::qWaitForWindowExposed(Window.get());
    }
    ~TPictureWindow() { FmMain = nullptr; }

    // Searches the folder, listing every file or only the flagged ones, looking for the same music
    // with other tags or not, and waits for the verdicts.
    void Search(const QString& folder, bool all, bool sameMusic = false) const
    {
        auto* edbtn = Child<QLineEdit>("edbtn");
        edbtn->setText(folder);
        QTest::keyClick(edbtn, Qt::Key_Return);
        Child<QAbstractButton>(all ? "rbShowAll" : "rbShowOnlyDuplicate")->setChecked(true);
        Child<QAbstractButton>("cbSameMusic")->setChecked(sameMusic);
        QSignalSpy finished(&Window->SearchController(), &TSearchController::Finished);
        QTest::mouseClick(Child<QWidget>("btnSearch"), Qt::LeftButton);
        (void)QTest::qWaitFor([&] { return !finished.isEmpty(); }, 10000);
        QTest::qWait(300); // the verifying starts once the list is on the screen
        (void)QTest::qWaitFor([this] { return !Window->Verifying(); }, 10000);
    }
    void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = {}) const
    {
        QTest::keyClick(Child<QTableView>("gr"), key, modifiers);
    }
    // Runs a command of the grid's context menu, by its name.
    void Command(const char* name) const { Child<QAction>(name)->trigger(); }
    // Makes a row current, counted from 0.
    void Row(int row) const
    {
        auto* gr = Child<QTableView>("gr");
        gr->setCurrentIndex(gr->model()->index(row, 1));
    }
    // The next box or menu is kept open for the picture.
    void Open(const std::function<void()>& opening)
    {
        QTimer::singleShot(300, [this] {
            Take();
            if (QWidget* popup = QApplication::activePopupWidget())
                popup->close();
        });
        opening();
    }
    // What the screen shows, the window and whatever stands in front of it.
    void Take()
    {
        // Labels whose text a key just changed are laid out first, not drawn in their old places.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        Picture = Window->grab();
        QPainter painter(&Picture);
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top != Window.get() && top->isVisible())
                painter.drawPixmap(top->geometry().topLeft() - Window->geometry().topLeft(), top->grab());
    }

    const TPictureFolder& Tree;
    std::unique_ptr<TFmMain> Window;
    QString Music;  // the folder the pictures search
    QString Chosen; // what the folder dialog answers; nothing when empty
    QPixmap Picture;

private:
    template <class T> T* Child(const char* name) const { return Window->findChild<T*>(QString::fromLatin1(name)); }

    // The program's own boxes, taken into the picture while open and then cancelled.
    TPrompts Prompts()
    {
        TPrompts prompts;
        prompts.MessageBox = [this](const TMessage& message) {
            TMessageBox box(message, Window.get());
            box.adjustSize();
            box.move(QGuiApplication::primaryScreen()->availableGeometry().center() - box.rect().center());
            box.show();
            (void)QTest::qWaitForWindowExposed(&box);
            Take();
            return TMsgAnswer::Cancel;
        };
        prompts.SelectDirectory = [this](const QString&, const QString&) {
            return Chosen.isEmpty() ? std::optional<QString>() : std::optional<QString>(Chosen);
        };
        return prompts;
    }
};

// An album, its copy, a re-mastered look-alike and a live take that is the same music under other tags.
void MakeMusic(const TPictureFolder& tree)
{
    const std::string opening = Id3v2("Opening") + MpegFrames('o');
    tree.File("Music/Album1/01 - Opening.mp3", opening);
    tree.File("Music/Album2/01 - Opening (copy).mp3", opening);
    tree.File("Music/Live/Opening - live.mp3", Id3v2("Opening (live)") + MpegFrames('o'));
    const std::string second = Id3v2("Second") + MpegFrames('s');
    tree.File("Music/Album1/02 - Second.mp3", second);
    std::string remaster = second;
    remaster[remaster.size() - 1] ^= 0x55; // the same size and middle byte, other contents
    tree.File("Music/Album2/02 - Second (remaster).mp3", remaster);
    const std::string third = Id3v2("Third") + MpegFrames('t');
    tree.File("Music/Album1/03 - Third.mp3", third);
    tree.File("Music/Album2/Third.mp3", third);
    tree.File("Music/Album2/04 - Alone.mp3", Id3v2("Alone") + MpegFrames('x'));
}

struct TPicture {
    const char* File;
    bool Dark;
    std::function<void(TPictureWindow&)> Steps;
};

// To add a picture, add its entry here and a line for it in the README.
const TPicture kPictures[] = {
    {"screenshot.png", false,
     [](TPictureWindow& w) {
         w.Search(w.Music, true);
         w.Row(1);
         w.Key(Qt::Key_Insert);
         w.Row(6);
     }},
    {"verify.png", false,
     [](TPictureWindow& w) {
         w.Search(w.Music, false);
         w.Row(1);
     }},
    {"confirm.png", false,
     [](TPictureWindow& w) {
         w.Search(w.Music, false);
         w.Row(0);
         w.Key(Qt::Key_Insert);
         w.Row(2);
         w.Key(Qt::Key_Insert);
         w.Key(Qt::Key_Delete);
     }},
    {"context-menu.png", false,
     [](TPictureWindow& w) {
         w.Search(w.Music, true);
         w.Row(2);
         w.Open([&w] { w.Key(Qt::Key_F10, Qt::ShiftModifier); });
     }},
    {"keep-folder.png", false,
     [](TPictureWindow& w) {
         // Downloads/ holds copies of files in Music/ and sorts first: its files are the first found.
         w.Tree.File("Downloads/01 - Opening.mp3", Id3v2("Opening") + MpegFrames('o'));
         w.Tree.File("Downloads/Third.mp3", Id3v2("Third") + MpegFrames('t'));
         w.Tree.File("Downloads/podcast.mp3", Id3v2("Podcast") + MpegFrames('p'));
         w.Search(w.Tree.Path(""), true);
         w.Row(0);
         w.Chosen = w.Music;
         w.Key(Qt::Key_Slash, Qt::KeypadModifier);
     }},
    {"same-music.png", false,
     [](TPictureWindow& w) {
         w.Search(w.Music, true, true);
         w.Command("mnMarkVerified");
     }},
    {"dark-same-audio.png", true,
     [](TPictureWindow& w) {
         w.Search(w.Music, false);
         w.Row(2);
         w.Key(Qt::Key_Delete, Qt::ControlModifier);
     }},
};

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fputs("usage: quillon_pictures FOLDER   (scripts/pictures runs it)\n", stderr);
        return 2;
    }
    const QString folder = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
    QApplication app(argc, argv);
    const QPalette light = QApplication::palette();
    for (const TPicture& picture : kPictures) {
        QApplication::setPalette(picture.Dark ? DarkPalette() : light);
        const TPictureFolder music;
        MakeMusic(music);
        TPictureWindow window(music);
        window.Music = music.Path("Music");
        picture.Steps(window);
        if (window.Picture.isNull())
            window.Take();
        const QString file = folder + QLatin1Char('/') + QString::fromLatin1(picture.File);
        if (!window.Picture.save(file)) {
            std::fprintf(stderr, "quillon_pictures: cannot write %s\n", qPrintable(file));
            return 1;
        }
        std::printf("%s\n", qPrintable(file));
    }
    return 0;
}
