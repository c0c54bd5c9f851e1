#include "Application.h"
#include "ScriptedPrompts.h"

#include <QCoreApplication>
#include <QEvent>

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

} // namespace
