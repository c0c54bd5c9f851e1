#include "Application.h"
#include "ScriptedPrompts.h"

#include <gtest/gtest.h>

ScriptedPrompts& ApplicationPrompts()
{
    static ScriptedPrompts prompts;
    return prompts;
}

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    TQuillonApplication app(argc, argv, ApplicationPrompts().Prompts());
    return RUN_ALL_TESTS();
}
