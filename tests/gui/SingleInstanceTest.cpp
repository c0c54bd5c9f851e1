/*
 * Checks that one user has one running copy of the program per place it is started from. The tests
 * start real processes from copies of the built program, wait until the first copy answers on its
 * local socket, and then watch whether a later start ends or keeps running. Waiting for the socket
 * comes before the second start, except where the race itself is tested. Copies are ended by
 * killing, so the fixture removes their lock and socket files at the end.
 */
#include "SingleInstance.h"
#include "Child.h"
#include "TempTree.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// Copies of the built program in temporary folders, each with its own settings file.
class SingleInstanceTest : public ::testing::Test {
protected:
    ~SingleInstanceTest() override
    {
        // What a killed copy leaves behind in the user's folder.
        for (const QString& exe : FCopies) {
            // The lock and the socket share one name derived from the program's path, so both can
            // be found again from the list of copies.
            const QString name = TSingleInstance::ServerNameFor(exe);
            QFile::remove(name + QStringLiteral(".lock"));
            QLocalServer::removeServer(name);
        }
    }

    // The folder is part of the path, and so of the server name: copies in "A" and "B" do not see
    // each other. Each copy is noted for the cleanup.
    QString CopyProgram(const std::string& folder)
    {
        const std::string exe = Tree.Folder(folder) + "/quillon";
        fs::copy_file(QUILLON_EXE, exe);
        FCopies.push_back(QString::fromStdString(exe));
        return FCopies.back();
    }

    // Starts a copy; as another user, when given one, with a configuration folder of its own.
    std::unique_ptr<QProcess> Start(const QString& exe, uid_t asUser = 0)
    {
        auto process = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The copies run without a display.
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        if (asUser != 0) {
            const std::string config = Tree.Folder("config-" + std::to_string(asUser));
            ::chmod(config.c_str(), 0777);
            env.insert(QStringLiteral("XDG_CONFIG_HOME"), QString::fromStdString(config));
            // The inherited runtime folder belongs to the user who runs the tests, not to the one
            // the copy becomes.
            env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
            // Runs in the child between fork and exec. The group goes first, since after setuid
            // the process may no longer change it; if either call fails the child ends with code 3
            // and does not run the copy as root.
            process->setChildProcessModifier([asUser] {
                if (::setgid(asUser) != 0 || ::setuid(asUser) != 0)
                    ::_exit(3);
            });
        }
        process->setProcessEnvironment(env);
        process->start(exe, {});
        EXPECT_TRUE(process->waitForStarted());
        return process;
    }

    // Waits until the running copy listens for later ones.
    static bool Listening(const QString& exe)
    {
        // A started process is not yet a listening one. Each try uses a new socket and waits up to
        // 100 ms, for at most 10 seconds in all.
        return QTest::qWaitFor(
            [&] {
                QLocalSocket probe;
                probe.connectToServer(TSingleInstance::ServerNameFor(exe));
                return probe.waitForConnected(100);
            },
            10000);
    }

    static void Stop(QProcess& process)
    {
        // A kill gives the copy no chance to store its settings or remove its lock, so a stopped
        // copy looks like a crashed one. The wait collects the process before the test goes on.
        process.kill();
        process.waitForFinished();
    }

    TTempTree Tree;

private:
    QStringList FCopies;
};

TEST_F(SingleInstanceTest, ASecondStartEndsAtOnceAndWritesNothing)
{
    const QString exe = CopyProgram("A");
    const std::string ini = Tree.File("A/quillon.ini", "[Form]\nWidth=900\n");
    auto first = Start(exe);
    ASSERT_TRUE(Listening(exe));

    auto second = Start(exe);
    ASSERT_TRUE(second->waitForFinished(5000));
    EXPECT_EQ(second->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second->exitCode(), 0);
    // The first copy is still running and has not stored its exit settings, so any change here
    // would come from the second one.
    EXPECT_EQ(ReadAll(ini), "[Form]\nWidth=900\n");
    EXPECT_EQ(first->state(), QProcess::Running);
    Stop(*first);
}

TEST_F(SingleInstanceTest, ACrashedCopyDoesNotBlockTheNextStart)
{
    const QString exe = CopyProgram("A");
    auto first = Start(exe);
    ASSERT_TRUE(Listening(exe));
    Stop(*first); // killed: its lock stays behind

    auto next = Start(exe);
    // Still running after 1.5 seconds means it did not take the stale lock for a running copy,
    // which would have ended it at once.
    EXPECT_FALSE(next->waitForFinished(1500)) << "the new start runs";
    EXPECT_TRUE(Listening(exe));
    Stop(*next);
}

TEST_F(SingleInstanceTest, ACopyInAnotherFolderRunsBeside)
{
    const QString exe = CopyProgram("A");
    const QString other = CopyProgram("B");
    // The names are derived from the path, so copies in two folders share neither lock nor socket.
    EXPECT_NE(TSingleInstance::ServerNameFor(exe), TSingleInstance::ServerNameFor(other));
    auto first = Start(exe);
    ASSERT_TRUE(Listening(exe));
    auto beside = Start(other);
    EXPECT_FALSE(beside->waitForFinished(1500));
    Stop(*beside);
    Stop(*first);
}

TEST_F(SingleInstanceTest, TheLockAndTheSocketAreTheUsersOwn)
{
    const QString name = TSingleInstance::ServerNameFor(CopyProgram("A"));
    ASSERT_FALSE(name.isEmpty());
    struct stat st {};
    // The name is a full path, and its folder is what is checked. The mask 077 covers group and
    // others: 0700 leaves 0, while 0750 would leave 050 and fail.
    ASSERT_EQ(::lstat(QFile::encodeName(QFileInfo(name).path()).constData(), &st), 0);
    EXPECT_EQ(st.st_uid, ::geteuid());
    EXPECT_EQ(st.st_mode & 077, 0U) << "nobody else may enter";
}

TEST_F(SingleInstanceTest, AnotherUsersStartOpensItsOwnWindow)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to start a copy as another user";
    ::chmod(Tree.Root().c_str(), 0755);
    if (!NobodyCanReach(Tree.Root()))
        GTEST_SKIP() << NobodyCannotReach;
    const QString exe = CopyProgram("A");
    auto mine = Start(exe);
    ASSERT_TRUE(Listening(exe));
    // Both run the same file, so the path does not tell them apart; the user has to.
    auto theirs = Start(exe, Nobody);
    EXPECT_FALSE(theirs->waitForFinished(1500)) << "exit code " << theirs->exitCode();
    Stop(*theirs);
    EXPECT_EQ(mine->state(), QProcess::Running);
    Stop(*mine);
}

TEST_F(SingleInstanceTest, StartsAtTheSameMomentEndWithOneWindow)
{
    const QString exe = CopyProgram("A");
    // Who wins differs from run to run, so the race is repeated. The two starts follow each other
    // without waiting for the first to listen.
    for (int pair = 0; pair < 20; ++pair) {
        auto a = Start(exe);
        auto b = Start(exe);
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return a->state() != QProcess::Running || b->state() != QProcess::Running; }, 10000))
            << pair;
        // Either of the two may be the one that gives way; it must end with code 0, like any
        // second start.
        QProcess& ended = a->state() != QProcess::Running ? *a : *b;
        QProcess& running = a->state() != QProcess::Running ? *b : *a;
        ended.waitForFinished();
        EXPECT_EQ(ended.exitCode(), 0) << pair;
        EXPECT_FALSE(running.waitForFinished(300)) << pair << ": one window stays";
        Stop(running);
    }
}

} // namespace
