#include "SingleInstance.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>

namespace {

constexpr int AnswerWaitMs = 2000;

} // namespace

QString TSingleInstance::KeyFor(const QString& executablePath)
{
    const QString canonical = QFileInfo(executablePath).canonicalFilePath();
    const QByteArray hash = QCryptographicHash::hash(
        (canonical.isEmpty() ? executablePath : canonical).toUtf8(), QCryptographicHash::Sha256);
    return QStringLiteral("quillon-") + QString::fromLatin1(hash.toHex().left(32));
}

TSingleInstance::TSingleInstance(const QString& executablePath)
    : FKey(KeyFor(executablePath)),
      FLock(std::make_unique<QLockFile>(QDir::temp().filePath(FKey + QStringLiteral(".lock"))))
{
    // Only a lock whose process is gone is stale, however old it is.
    FLock->setStaleLockTime(0);
}

TSingleInstance::~TSingleInstance() = default;

bool TSingleInstance::Register(const QStringList& arguments, std::function<void()> onActivate)
{
    if (FLock->tryLock(0)) {
        FServer = std::make_unique<QLocalServer>();
        QLocalServer::removeServer(FKey); // left behind by a copy that crashed
        FServer->setSocketOptions(QLocalServer::UserAccessOption);
        FServer->listen(FKey);
        QObject::connect(FServer.get(), &QLocalServer::newConnection, FServer.get(), [this, onActivate] {
            while (QLocalSocket* later = FServer->nextPendingConnection()) {
                QObject::connect(later, &QLocalSocket::disconnected, later, &QObject::deleteLater);
                // The arguments are taken and not used; answering tells the later copy to end.
                QObject::connect(later, &QLocalSocket::readyRead, later, [later] {
                    later->readAll();
                    later->write("active");
                    later->flush();
                });
                onActivate();
            }
        });
        return true;
    }
    // Another copy runs: hand it the arguments and wait briefly; one that does not answer
    // counts as active all the same.
    QLocalSocket socket;
    socket.connectToServer(FKey);
    if (socket.waitForConnected(AnswerWaitMs)) {
        QByteArray data;
        QDataStream stream(&data, QIODevice::WriteOnly);
        stream << arguments;
        socket.write(data);
        socket.flush();
        socket.waitForReadyRead(AnswerWaitMs);
    }
    return false;
}
