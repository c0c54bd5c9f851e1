#pragma once

#include "ProfileFile.h"

#include <cstdint>
#include <span>
#include <string>
#include <variant>

// The window's settings. Each is spelled once, in the table of SettingRows(): its section and key in
// the settings file, its type, and its value where the file says nothing.
enum class TSetting : std::uint8_t {
    Width,
    Height,
    Top,
    Left,
    NameColWidth,
    FolderColWidth,
    Recursive,
    SameMusic,
    ShowAll,
    ShowOnlyDuplicate,
    Path,
    FileExt,
};

// A column's width that the grid's width decides where the file says nothing.
struct TFittedWidth {
    bool operator==(const TFittedWidth&) const = default;
};

// A setting's value where the file says nothing; its alternative is the setting's type.
using TSettingDefault = std::variant<int, bool, std::string, TFittedWidth>;

struct TSettingRow {
    TSetting Setting;
    const char* Section;
    const char* Key;
    TSettingDefault Default;
};

// Every setting, in the order the window writes them.
[[nodiscard]] std::span<const TSettingRow> SettingRows();
[[nodiscard]] const TSettingRow& SettingRow(TSetting setting);

// The settings as the window starts with them: the file's values, each setting's default where the
// file says nothing or holds what is no value of its type; every default without a file.
class TSettingsReader {
public:
    explicit TSettingsReader(const TProfileFile* file) : FFile(file) {}

    [[nodiscard]] int Integer(TSetting setting) const;
    [[nodiscard]] bool Bool(TSetting setting) const;
    [[nodiscard]] std::string String(TSetting setting) const;
    // A width the grid decides unless stored: fitted is what it decides now.
    [[nodiscard]] int Width(TSetting setting, int fitted) const;

private:
    const TProfileFile* FFile; // null: no file
};

// Settings to write to the file, each under its own section and key, all in one write.
class TSettingsEdit {
public:
    TSettingsEdit& Integer(TSetting setting, int value);
    TSettingsEdit& Bool(TSetting setting, bool value);
    TSettingsEdit& String(TSetting setting, std::string value);
    [[nodiscard]] const TProfileEdit& Edit() const { return FEdit; }

private:
    TProfileEdit FEdit;
};
