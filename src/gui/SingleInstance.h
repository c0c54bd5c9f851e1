#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QLocalServer;
class QLockFile;

// Keeps the program to one running copy per executable file. The first copy holds a lock and
// listens; a later copy hands over its arguments, the first brings its window forward, and the
// later one ends.
class TSingleInstance {
public:
    // The name both copies meet under: a hash of the executable's full path, links resolved.
    [[nodiscard]] static QString KeyFor(const QString& executablePath);

    explicit TSingleInstance(const QString& executablePath);
    ~TSingleInstance();
    TSingleInstance(const TSingleInstance&) = delete;
    TSingleInstance& operator=(const TSingleInstance&) = delete;

    // True for the first copy, which then listens for later ones and calls onActivate when one
    // starts. False for a later copy, after it handed its arguments to the first.
    [[nodiscard]] bool Register(const QStringList& arguments, std::function<void()> onActivate);

private:
    QString FKey;
    std::unique_ptr<QLockFile> FLock;
    std::unique_ptr<QLocalServer> FServer;
};
