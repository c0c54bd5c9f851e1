/*
 * Checks the program's title, its handling of an error thrown from an event handler, and what the
 * executable prints when it runs as a separate process without a display. The first two run inside
 * the test process, where message boxes are collected in the list behind ApplicationPrompts(). The
 * command-line tests go through RunWithoutADisplay, which hands back the exit code and both output
 * streams.
 */
#include "Application.h"
#include "ScriptedPrompts.h"

#include <QCoreApplication>
#include <QEvent>
#include <QProcess>

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

TEST(ApplicationTest, TitleIsTheExecutableNameCutAtItsFirstDot)
{
    EXPECT_EQ(ApplicationTitleOf(QStringLiteral("/usr/bin/quillon")), QStringLiteral("quillon"));
    // The first letter keeps its case and the others are lowered: QUILLON gives Quillon, qUiLLoN
    // gives quillon.
    EXPECT_EQ(ApplicationTitleOf(QStringLiteral("/opt/Tools/QUILLON.Portable.bin")), QStringLiteral("Quillon"));
    EXPECT_EQ(ApplicationTitleOf(QStringLiteral("./qUiLLoN")), QStringLiteral("quillon"));
}

// Throws from its event handler, as a handler that fails would.
class Thrower : public QObject {
public:
    bool event(QEvent* e) override
    {
        if (e->type() == QEvent::User)
            throw std::runtime_error("Unable to write to /x/quillon.ini");
        return QObject::event(e);
    }
};

TEST(ApplicationTest, AnUncaughtErrorIsReportedAndTheLoopGoesOn)
{
    ScriptedPrompts& prompts = ApplicationPrompts();
    // Boxes recorded before this point would upset the count below.
    prompts.Shown.clear();
    Thrower thrower;
    QEvent event(QEvent::User);
    // sendEvent delivers at once, so the box is already recorded when it returns. An exception
    // that nobody caught on the way would come out of this call and fail the test.
    QCoreApplication::sendEvent(&thrower, &event);
    ASSERT_EQ(prompts.Shown.size(), 1U);
    EXPECT_EQ(prompts.Shown[0].Text, QStringLiteral("Unable to write to /x/quillon.ini."));
    EXPECT_EQ(prompts.Shown[0].Caption, ApplicationTitle());
    EXPECT_EQ(prompts.Shown[0].Icon, TMsgIcon::Error);
}

// Runs the window program without a display, as from a terminal over ssh.
struct TFinished {
    int ExitCode = -1;
    QString Out;
    QString Err;
};
TFinished RunWithoutADisplay(const QStringList& arguments)
{
    QProcess quillon;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The first two name a display server and the third can force a platform such as offscreen,
    // under which the program would find a place for its window.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(QString::fromLatin1(name));
    quillon.setProcessEnvironment(env);
    quillon.start(QStringLiteral(QUILLON_EXE), arguments);
    // EXPECT, since ASSERT needs a function that returns void: a run that hangs fails here after
    // ten seconds, and the result is still returned.
    EXPECT_TRUE(quillon.waitForFinished(10000));
    EXPECT_EQ(quillon.exitStatus(), QProcess::NormalExit) << "no abort, no core";
    return {quillon.exitCode(), QString::fromUtf8(quillon.readAllStandardOutput()),
            QString::fromUtf8(quillon.readAllStandardError())};
}

TEST(ApplicationTest, WithoutADisplayTheProgramSaysSoAndEnds)
{
    // Arguments other than --help and --version are ignored: the window is what they ask for.
    const TFinished run = RunWithoutADisplay({QStringLiteral("--verbose"), QStringLiteral("Music")});
    EXPECT_EQ(run.ExitCode, 1);
    const QStringList lines = run.Err.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("quillon: there is no display"))) << lines[0].toStdString();
}

TEST(ApplicationTest, HelpAndVersionAnswerOnTheTerminalWithoutAWindow)
{
    // Words that are no option are passed over, and of two options the first decides: --version
    // before --help prints the version.
    const struct {
        QStringList Arguments;
        const char* Starts;
    } cases[] = {
        {{QStringLiteral("--help")}, "usage: quillon [--help | --version]\n"},
        {{QStringLiteral("Music"), QStringLiteral("--version")}, "quillon 1.1\n"},
        {{QStringLiteral("--version"), QStringLiteral("--help")}, "quillon 1.1\n"},
    };
    for (const auto& c : cases) {
        const TFinished run = RunWithoutADisplay(c.Arguments);
        EXPECT_EQ(run.ExitCode, 0) << c.Starts;
        EXPECT_TRUE(run.Out.startsWith(QString::fromLatin1(c.Starts))) << run.Out.toStdString();
        EXPECT_EQ(run.Err, QString()) << c.Starts;
    }
}

} // namespace
