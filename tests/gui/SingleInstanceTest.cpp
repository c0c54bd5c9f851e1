#include "SingleInstance.h"
#include "TempTree.h"

#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

namespace fs = std::filesystem;

// Copies of the built program in temporary folders, each with its own settings file.
class SingleInstanceTest : public ::testing::Test {
protected:
    ~SingleInstanceTest() override
    {
        // What a killed copy leaves behind in the shared temporary folder.
        for (const QString& exe : FCopies) {
            const QString key = TSingleInstance::KeyFor(exe);
            QFile::remove(QDir::temp().filePath(key + QStringLiteral(".lock")));
            QLocalServer::removeServer(key);
        }
    }

    QString CopyProgram(const std::string& folder)
    {
        const std::string exe = Tree.Folder(folder) + "/quillon";
        fs::copy_file(QUILLON_EXE, exe);
        FCopies.push_back(QString::fromStdString(exe));
        return FCopies.back();
    }

    std::unique_ptr<QProcess> Start(const QString& exe)
    {
        auto process = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        process->setProcessEnvironment(env);
        process->start(exe, {});
        EXPECT_TRUE(process->waitForStarted());
        return process;
    }

    // Waits until the running copy listens for later ones.
    static bool Listening(const QString& exe)
    {
        return QTest::qWaitFor(
            [&] {
                QLocalSocket probe;
                probe.connectToServer(TSingleInstance::KeyFor(exe));
                return probe.waitForConnected(100);
            },
            10000);
    }

    static std::string ReadAll(const std::string& fileName)
    {
        std::ifstream in(fileName);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    static void Stop(QProcess& process)
    {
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
    EXPECT_FALSE(next->waitForFinished(1500)) << "the new start runs";
    EXPECT_TRUE(Listening(exe));
    Stop(*next);
}

TEST_F(SingleInstanceTest, ACopyInAnotherFolderRunsBeside)
{
    const QString exe = CopyProgram("A");
    const QString other = CopyProgram("B");
    EXPECT_NE(TSingleInstance::KeyFor(exe), TSingleInstance::KeyFor(other));
    auto first = Start(exe);
    ASSERT_TRUE(Listening(exe));
    auto beside = Start(other);
    EXPECT_FALSE(beside->waitForFinished(1500));
    Stop(*beside);
    Stop(*first);
}

} // namespace
