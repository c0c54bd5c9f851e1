#include "Application.h"
#include "SettingsLocation.h"
#include "uQuillon.h"

int main(int argc, char** argv)
{
    TQuillonApplication app(argc, argv, DesktopPrompts());
    const TSettingsLocation settings = LocateSettings(QCoreApplication::applicationFilePath());

    TFmMain window({app.Prompts(), settings.FileName, settings.Existed});
    FmMain = &window;
    window.show();
    app.exec();
    FmMain = nullptr;
    return 0;
}
