#include "SingleInstance.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>

#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int AnswerWaitMs = 2000;

// A folder of the user's own that nobody else may enter: not a link, owned by the user, closed
// to the group and to others.
bool Private(const QString& folder)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(folder).constData(), &st) == 0 && S_ISDIR(st.st_mode) &&
           st.st_uid == ::geteuid() && (st.st_mode & 077) == 0;
}

} // namespace

QString TSingleInstance::MeetingFolder()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && Private(runtime))
        return runtime;
    const QString own = QDir::temp().filePath(QStringLiteral("quillon-%1").arg(::geteuid()));
    ::mkdir(QFile::encodeName(own).constData(), 0700); // or it is there already, to be checked
    return Private(own) ? own : QString();
}

QString TSingleInstance::ServerNameFor(const QString& executablePath)
{
    const QString folder = MeetingFolder();
    if (folder.isEmpty())
        return {};
    const QString canonical = QFileInfo(executablePath).canonicalFilePath();
    const QByteArray hash = QCryptographicHash::hash(QByteArray::number(::geteuid()) + '\0' +
                                                         (canonical.isEmpty() ? executablePath : canonical).toUtf8(),
                                                     QCryptographicHash::Sha256);
    return QDir(folder).filePath(QStringLiteral("quillon-") + QString::fromLatin1(hash.toHex().left(32)));
}

TSingleInstance::TSingleInstance(const QString& executablePath) : FServerName(ServerNameFor(executablePath))
{
    if (FServerName.isEmpty())
        return;
    FLock = std::make_unique<QLockFile>(FServerName + QStringLiteral(".lock"));
    // Only a lock whose process is gone is stale, however old it is.
    FLock->setStaleLockTime(0);
}

TSingleInstance::~TSingleInstance() = default;

bool TSingleInstance::Register(const QStringList& arguments, const QString& activationToken,
                               std::function<void(const QString& activationToken)> onActivate)
{
    // With nowhere safe to meet, every copy runs: better than one another user could stop.
    if (!FLock)
        return true;
    if (FLock->tryLock(0)) {
        FServer = std::make_unique<QLocalServer>();
        QLocalServer::removeServer(FServerName); // left behind by a copy that crashed
        FServer->setSocketOptions(QLocalServer::UserAccessOption);
        FServer->listen(FServerName);
        QObject::connect(FServer.get(), &QLocalServer::newConnection, FServer.get(), [this, onActivate] {
            while (QLocalSocket* later = FServer->nextPendingConnection()) {
                QObject::connect(later, &QLocalSocket::disconnected, later, &QObject::deleteLater);
                // The arguments are taken and not used; answering tells the later copy to end.
                QObject::connect(later, &QLocalSocket::readyRead, later, [later, onActivate] {
                    QDataStream in(later);
                    in.startTransaction();
                    QStringList laterArguments;
                    QString token;
                    in >> laterArguments >> token;
                    if (!in.commitTransaction())
                        return; // the rest is on its way
                    later->write("active");
                    later->flush();
                    onActivate(token);
                });
            }
        });
        return true;
    }
    // Another copy runs: hand it the arguments and wait briefly; one that does not answer
    // counts as active all the same.
    QLocalSocket socket;
    socket.connectToServer(FServerName);
    if (socket.waitForConnected(AnswerWaitMs)) {
        QByteArray data;
        QDataStream stream(&data, QIODevice::WriteOnly);
        stream << arguments << activationToken;
        socket.write(data);
        socket.flush();
        socket.waitForReadyRead(AnswerWaitMs);
    }
    return false;
}
