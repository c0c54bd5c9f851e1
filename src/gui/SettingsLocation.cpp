#include "SettingsLocation.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <unistd.h>

namespace {

QString BesideExecutable(const QString& executablePath)
{
    const QFileInfo exe(executablePath);
    const QString name = exe.fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return exe.dir().filePath((dot > 0 ? name.left(dot) : name) + QStringLiteral(".ini"));
}

bool FolderWritable(const QString& filePath)
{
    return ::access(QFile::encodeName(QFileInfo(filePath).absolutePath()).constData(), W_OK) == 0;
}

// An installed copy has its menu entry in the share folder beside its bin folder; the folder
// it runs from is the system's (or root's to write), never a place for one user's settings.
bool Installed(const QString& executablePath)
{
    return QFileInfo::exists(
        QFileInfo(executablePath).dir().filePath(QStringLiteral("../share/applications/" QUILLON_APP_ID ".desktop")));
}

} // namespace

TSettingsLocation LocateSettings(const QString& executablePath)
{
    QString fileName = BesideExecutable(executablePath);
    if (Installed(executablePath) || (!QFileInfo::exists(fileName) && !FolderWritable(fileName))) {
        const QString folder =
            QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/quillon");
        QDir().mkpath(folder);
        fileName = folder + QStringLiteral("/quillon.ini");
    }
    return {QFile::encodeName(fileName).toStdString(), QFileInfo::exists(fileName)};
}
