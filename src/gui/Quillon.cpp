#include "Application.h"
#include "SettingsLocation.h"
#include "SingleInstance.h"
#include "uQuillon.h"

int main(int argc, char** argv)
{
    TQuillonApplication app(argc, argv, DesktopPrompts());

    // A second start brings the running window forward and ends before it has a window of its own.
    TSingleInstance instance(QCoreApplication::applicationFilePath());
    if (!instance.Register(QCoreApplication::arguments(), [] {
            if (FmMain)
                FmMain->BringToFront();
        }))
        return 0;

    const TSettingsLocation settings = LocateSettings(QCoreApplication::applicationFilePath());
    TFmMain window({app.Prompts(), settings.FileName, settings.Existed});
    FmMain = &window;
    window.show();
    app.exec();
    FmMain = nullptr;
    return 0;
}
