#pragma once

#include "Prompts.h"

#include <QApplication>

#include <exception>

// The executable's file name without folder, cut at its first ".", every character after the
// first in lower case: the caption of the program's message boxes.
[[nodiscard]] QString ApplicationTitleOf(const QString& executablePath);
[[nodiscard]] QString ApplicationTitle();

// The default error report: the message followed by ".", in an error box.
void ShowErrorReport(const TPrompts& prompts, const std::exception& error);

// The application object. An exception that a handler lets through is reported here and the
// event loop goes on, so that no failure crosses Qt's event loop unhandled.
class TQuillonApplication : public QApplication {
public:
    TQuillonApplication(int& argc, char** argv, TPrompts prompts);

    bool notify(QObject* receiver, QEvent* event) override;

    [[nodiscard]] const TPrompts& Prompts() const { return FPrompts; }

private:
    TPrompts FPrompts;
};
