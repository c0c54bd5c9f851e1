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
    prompts.Shown.clear();
    Thrower thrower;
    QEvent event(QEvent::User);
    QCoreApplication::sendEvent(&thrower, &event);
    ASSERT_EQ(prompts.Shown.size(), 1U);
    EXPECT_EQ(prompts.Shown[0].Text, QStringLiteral("Unable to write to /x/quillon.ini."));
    EXPECT_EQ(prompts.Shown[0].Caption, ApplicationTitle());
    EXPECT_EQ(prompts.Shown[0].Icon, TMsgIcon::Error);
}

TEST(ApplicationTest, WithoutADisplayTheProgramSaysSoAndEnds)
{
    QProcess quillon;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(QString::fromLatin1(name));
    quillon.setProcessEnvironment(env);
    quillon.start(QStringLiteral(QUILLON_EXE), {QStringLiteral("--help")});
    ASSERT_TRUE(quillon.waitForFinished(10000));
    EXPECT_EQ(quillon.exitStatus(), QProcess::NormalExit) << "no abort, no core";
    EXPECT_EQ(quillon.exitCode(), 1);
    const QStringList lines = QString::fromUtf8(quillon.readAllStandardError()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("quillon: there is no display"))) << lines[0].toStdString();
}

} // namespace
