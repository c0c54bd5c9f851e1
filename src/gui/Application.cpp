/*
 * Titles the program's message boxes after the executable and turns an exception that escapes an
 * event handler into an error box. notify wraps Qt's delivery of an event and hands what it
 * catches to ShowErrorReport.
 */
#include "Application.h"

#include <QFileInfo>

QString ApplicationTitleOf(const QString& executablePath)
{
    // "/opt/QUILLON.bin.old" gives "QUILLON" here and "Quillon" below; a name that begins with a
    // dot gives an empty title.
    const QString name = QFileInfo(executablePath).fileName().section(QLatin1Char('.'), 0, 0);
    return name.left(1) + name.mid(1).toLower();
}

QString ApplicationTitle()
{
    return ApplicationTitleOf(QCoreApplication::applicationFilePath());
}

void ShowErrorReport(const TPrompts& prompts, const std::exception& error)
{
    prompts.MessageBox({ApplicationTitle(), QString::fromLocal8Bit(error.what()) + QLatin1Char('.'), TMsgIcon::Error,
                        TMsgButtons::Ok});
}

TQuillonApplication::TQuillonApplication(int& argc, char** argv, TPrompts prompts)
    : QApplication(argc, argv), FPrompts(std::move(prompts))
{
}

bool TQuillonApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& error) {
        ShowErrorReport(FPrompts, error);
    }
    // The handler did not finish, so the event counts as not handled.
    return false;
}
