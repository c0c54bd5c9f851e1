#include "Application.h"
#include "ScriptedPrompts.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <unistd.h>

namespace {

// The offscreen platform's one screen, as large as a desktop's usual one (its own default is a
// square of 800): where the window's stored geometry is fitted. The description the platform
// reads at start, gone once it has; nothing when another platform was asked for.
std::optional<std::filesystem::path> UseADesktopSizedScreen()
{
    const std::string current = qEnvironmentVariable("QT_QPA_PLATFORM").toStdString();
    if (!current.empty() && current != "offscreen")
        return std::nullopt;
    const auto config =
        std::filesystem::temp_directory_path() / ("quillon-gui-tests-screen-" + std::to_string(::getpid()) + ".json");
    std::ofstream(config) << R"({"screens": [{"name": "desktop", "x": 0, "y": 0, "width": 1920, "height": 1080,)"
                          << R"( "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})";
    qputenv("QT_QPA_PLATFORM", QByteArray("offscreen:configfile=") + QByteArray(config.c_str()));
    return config;
}

} // namespace

ScriptedPrompts& ApplicationPrompts()
{
    static ScriptedPrompts prompts;
    return prompts;
}

int main(int argc, char** argv)
{
    const auto screen = UseADesktopSizedScreen();
    ::testing::InitGoogleTest(&argc, argv);
    TQuillonApplication app(argc, argv, ApplicationPrompts().Prompts());
    if (screen)
        std::filesystem::remove(*screen);
    return RUN_ALL_TESTS();
}
