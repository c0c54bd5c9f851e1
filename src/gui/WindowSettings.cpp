/*
 * Reads and writes the window's settings through one table that ties a setting to its section,
 * key, type and default. TSettingsReader looks the row up and asks the file, with the row's
 * default as fallback; TSettingsEdit looks up the same row and gathers values into one
 * TProfileEdit. Both sides share the table, so a value is read back from where it was written.
 */
#include "WindowSettings.h"

#include "uQuillon.h"

#include <algorithm>
#include <cassert>

std::span<const TSettingRow> SettingRows()
{
    // Static, so the span handed out stays valid after the return. A new TSetting needs a row
    // here, or SettingRow finds nothing.
    static const TSettingRow rows[] = {
        {TSetting::Width, "Form", "Width", TFmMain::MinWidth},
        {TSetting::Height, "Form", "Height", TFmMain::MinHeight},
        {TSetting::Top, "Form", "Top", 100},
        {TSetting::Left, "Form", "Left", 100},
        {TSetting::NameColWidth, "Controls", "ColWidths[1]", TFittedWidth{}},
        {TSetting::FolderColWidth, "Controls", "ColWidths[2]", TFittedWidth{}},
        {TSetting::Recursive, "Controls", "cbRecursive", true},
        {TSetting::SameMusic, "Controls", "cbSameMusic", false},
        {TSetting::ShowAll, "Controls", "rbShowAll", false},
        {TSetting::ShowOnlyDuplicate, "Controls", "rbShowOnlyDuplicate", true},
        {TSetting::Path, "Controls", "Path", std::string()},
        {TSetting::FileExt, "Controls", "FileExt", std::string("mp3")},
    };
    return rows;
}

const TSettingRow& SettingRow(TSetting setting)
{
    const auto rows = SettingRows();
    const auto row = std::ranges::find(rows, setting, &TSettingRow::Setting);
    // Checked in debug builds only; without the assert a setting that has no row would dereference
    // the end.
    assert(row != rows.end());
    return *row;
}

int TSettingsReader::Integer(TSetting setting) const
{
    const TSettingRow& row = SettingRow(setting);
    // The default's type must match the method: std::get throws std::bad_variant_access for a Bool
    // setting or a fitted width, even when the file holds a value.
    const int fallback = std::get<int>(row.Default);
    return FFile ? FFile->ReadInteger(row.Section, row.Key, fallback) : fallback;
}

bool TSettingsReader::Bool(TSetting setting) const
{
    const TSettingRow& row = SettingRow(setting);
    const bool fallback = std::get<bool>(row.Default);
    return FFile ? FFile->ReadBool(row.Section, row.Key, fallback) : fallback;
}

std::string TSettingsReader::String(TSetting setting) const
{
    const TSettingRow& row = SettingRow(setting);
    const std::string& fallback = std::get<std::string>(row.Default);
    return FFile ? FFile->ReadString(row.Section, row.Key, fallback) : fallback;
}

// A fitted width has no number in the table, so the caller brings the fallback.
int TSettingsReader::Width(TSetting setting, int fitted) const
{
    const TSettingRow& row = SettingRow(setting);
    assert(std::holds_alternative<TFittedWidth>(row.Default));
    return FFile ? FFile->ReadInteger(row.Section, row.Key, fitted) : fitted;
}

TSettingsEdit& TSettingsEdit::Integer(TSetting setting, int value)
{
    const TSettingRow& row = SettingRow(setting);
    // Column widths are written as plain integers too, though they are read back through Width.
    assert(std::holds_alternative<int>(row.Default) || std::holds_alternative<TFittedWidth>(row.Default));
    FEdit.Integer(row.Section, row.Key, value);
    return *this;
}

TSettingsEdit& TSettingsEdit::Bool(TSetting setting, bool value)
{
    const TSettingRow& row = SettingRow(setting);
    assert(std::holds_alternative<bool>(row.Default));
    FEdit.Bool(row.Section, row.Key, value);
    return *this;
}

TSettingsEdit& TSettingsEdit::String(TSetting setting, std::string value)
{
    const TSettingRow& row = SettingRow(setting);
    assert(std::holds_alternative<std::string>(row.Default));
    FEdit.String(row.Section, row.Key, std::move(value));
    return *this;
}
