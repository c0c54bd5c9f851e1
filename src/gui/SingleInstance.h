#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QLocalServer;
class QLockFile;

// Keeps the program to one running copy per user and executable file. The first copy holds a
// lock and listens; a later copy hands over its arguments, the first brings its window forward,
// and the later one ends. The lock and the socket live in a folder only the user can enter, so
// that another user's copy runs beside this one and nobody else can stand in for it.
class TSingleInstance {
public:
    // The user's runtime folder, else a folder of the user's own in the temporary folder, once
    // checked to be a folder that only the user owns and can enter; empty when neither is.
    [[nodiscard]] static QString MeetingFolder();
    // Where the first copy of an executable listens: in the meeting folder, named after the
    // user and the executable's full path, links resolved. Empty without a meeting folder.
    [[nodiscard]] static QString ServerNameFor(const QString& executablePath);

    explicit TSingleInstance(const QString& executablePath);
    ~TSingleInstance();
    TSingleInstance(const TSingleInstance&) = delete;
    TSingleInstance& operator=(const TSingleInstance&) = delete;

    // True for the first copy, which then listens for later ones and calls onActivate when one
    // starts, with the activation token the later one was started with (empty when none); also
    // true when there is no folder to meet in safely. False for a later copy, after it handed its
    // arguments and token to the first.
    [[nodiscard]] bool Register(const QStringList& arguments, const QString& activationToken,
                                std::function<void(const QString& activationToken)> onActivate);

private:
    QString FServerName;
    std::unique_ptr<QLockFile> FLock;
    std::unique_ptr<QLocalServer> FServer;
};
