#include "Allocation.h"
#include "Application.h"
#include "RemovalLog.h"
#include "SettingsLocation.h"
#include "SingleInstance.h"
#include "uQuillon.h"

#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

namespace {

constexpr int ExitNoDisplay = 1;
const char* const kNoDisplay = "quillon: there is no display to open a window on (DISPLAY and WAYLAND_DISPLAY tell "
                               "where it is)\n";

const char* const kHelp = "usage: quillon [--help | --version]\n"
                          "\n"
                          "Opens the Quillon window: it finds the likely copies among the files of one extension\n"
                          "(mp3 by default) in a folder tree, lists them, and deletes the surplus copies you mark,\n"
                          "or moves them to the Trash, after a confirmation. Any other argument is ignored.\n"
                          "\n"
                          "  --help       show this text and exit\n"
                          "  --version    show the version and exit\n"
                          "\n"
                          "man quillon tells how to use the window; quillon-scan does the same search without one.\n";
const char* const kVersion = "quillon " QUILLON_VERSION "\n";

// What the terminal is answered with instead of a window: the first of --help and --version.
const char* TerminalAnswer(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--help")
            return kHelp;
        if (arg == "--version")
            return kVersion;
    }
    return nullptr;
}

// A window system is named, or the platform asked for needs none (offscreen).
bool DisplayNamed()
{
    return !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ||
           !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
}

// What Qt says while the application object connects to the display, held back: a display that
// cannot be reached ends the program with one line of its own, never with Qt's abort.
std::vector<std::pair<QtMsgType, QString>> HeldMessages;
QtMessageHandler PassMessagesOn = nullptr;

void HoldMessage(QtMsgType type, [[maybe_unused]] const QMessageLogContext& context, const QString& message)
{
    if (type == QtFatalMsg) {
        std::fputs(kNoDisplay, stderr);
        std::_Exit(ExitNoDisplay);
    }
    HeldMessages.emplace_back(type, message);
}

void PassHeldMessagesOn()
{
    qInstallMessageHandler(PassMessagesOn);
    for (const auto& [type, message] : HeldMessages)
        PassMessagesOn ? PassMessagesOn(type, {}, message) : (void)std::fprintf(stderr, "%s\n", qPrintable(message));
    HeldMessages.clear();
}

} // namespace

int main(int argc, char** argv)
{
    if (const char* answer = TerminalAnswer(argc, argv)) {
        std::fputs(answer, stdout);
        return 0;
    }
    TuneAllocation();
    if (!DisplayNamed()) {
        std::fputs(kNoDisplay, stderr);
        return ExitNoDisplay;
    }
    // The desktop's leave to come to the front, as this start got it: a second start hands it on.
    const QString activationToken = qEnvironmentVariable("XDG_ACTIVATION_TOKEN");
    // The desktop matches the window to its menu entry and icon by this name.
    QGuiApplication::setDesktopFileName(QStringLiteral(QUILLON_APP_ID));

    PassMessagesOn = qInstallMessageHandler(HoldMessage);
    TQuillonApplication app(argc, argv, DesktopPrompts([] { return static_cast<QWidget*>(FmMain); }));
    PassHeldMessagesOn();

    // A second start brings the running window forward and ends before it has a window of its own.
    TSingleInstance instance(QCoreApplication::applicationFilePath());
    if (!instance.Register(QCoreApplication::arguments(), activationToken, [](const QString& token) {
            if (!token.isEmpty())
                qputenv("XDG_ACTIVATION_TOKEN", token.toUtf8()); // taken by the window system's activation
            if (FmMain)
                FmMain->BringToFront();
        }))
        return 0;

    const TSettingsLocation settings = LocateSettings(QCoreApplication::applicationFilePath());
    TFmMain window(
        {app.Prompts(), settings.FileName, settings.Existed, TUserTrash::OfThisUser(), TRemovalLog::OfThisUser(), {}});
    FmMain = &window;
    window.show();
    app.exec();
    FmMain = nullptr;
    return 0;
}
