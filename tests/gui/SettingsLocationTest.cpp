/*
 * Checks which settings file LocateSettings picks for an installed copy and for a build. Each case
 * lays out a temporary tree, then asks in a child process that has given up root, since root could
 * write nearly anywhere. The tree and the configuration folder need open permissions before the
 * child looks.
 */
#include "SettingsLocation.h"
#include "Child.h"
#include "TempTree.h"

#include <QFile>

#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Where the settings of an executable go, as another user would find it (what permissions refuse
// to root they refuse only to others), with the configuration folder given.
std::string SettingsOfAsNobody(const std::string& executable, const std::string& configHome)
{
    // The change of user cannot be undone, so it happens in a child; the environment set there
    // does not reach the test process either.
    return InChild([&]() -> std::optional<std::string> {
               if (!BecomeNobody())
                   return std::nullopt;
               ::setenv("XDG_CONFIG_HOME", configHome.c_str(), 1);
               return LocateSettings(QFile::decodeName(executable.c_str())).FileName;
           })
        .value_or("(the child failed)");
}

TEST(SettingsLocationTest, AnInstalledCopyKeepsItsSettingsInTheUsersConfigurationFolder)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to look as another user";
    TTempTree tree;
    ::chmod(tree.Root().c_str(), 0755);
    if (!NobodyCanReach(tree.Root()))
        GTEST_SKIP() << NobodyCannotReach;
    const std::string config = tree.Folder("config");
    ::chmod(config.c_str(), 0777);
    const std::string installed = tree.File("usr/bin/quillon");
    // This entry under share marks the usr tree as an installation; the build folder has none. The
    // last check runs as root, who can write in usr/bin, and still expects the configuration
    // folder.
    tree.File("usr/share/applications/" QUILLON_APP_ID ".desktop", "[Desktop Entry]\n");
    const std::string built = tree.File("build/quillon");
    ::chmod(tree.Path("build").c_str(), 0777);

    EXPECT_EQ(SettingsOfAsNobody(installed, config), config + "/quillon/quillon.ini");
    EXPECT_EQ(SettingsOfAsNobody(built, config), tree.Path("build/quillon.ini")) << "a build keeps them beside itself";

    ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    EXPECT_EQ(LocateSettings(QFile::decodeName(installed.c_str())).FileName, config + "/quillon/quillon.ini")
        << "even for a user who could write beside it";
    ::unsetenv("XDG_CONFIG_HOME");
}

} // namespace
