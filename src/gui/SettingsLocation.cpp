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

} // namespace

TSettingsLocation LocateSettings(const QString& executablePath)
{
    QString fileName = BesideExecutable(executablePath);
    if (!QFileInfo::exists(fileName) && !FolderWritable(fileName)) {
        const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                               QStringLiteral("/quillon");
        QDir().mkpath(folder);
        fileName = folder + QStringLiteral("/quillon.ini");
    }
    return {QFile::encodeName(fileName).toStdString(), QFileInfo::exists(fileName)};
}
