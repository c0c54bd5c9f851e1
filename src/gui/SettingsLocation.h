#pragma once

#include <QString>

#include <string>

struct TSettingsLocation {
    std::string FileName; // raw bytes, as handed to the file system
    bool Existed = false; // whether the file was there when the program started
};

// The settings file beside the executable, named after it with ".ini" for its extension; for an
// installed copy, or when that file is missing and the folder takes no new files, the user's
// configuration folder holds it instead.
[[nodiscard]] TSettingsLocation LocateSettings(const QString& executablePath);
