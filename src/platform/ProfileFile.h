#pragma once

#include "ProfileText.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Keys to write to a settings file, all in one write.
class TProfileEdit {
public:
    struct TEntry {
        std::string Section, Key, Value;
    };
    TProfileEdit& String(std::string section, std::string key, std::string value);
    TProfileEdit& Integer(std::string section, std::string key, int value);
    // Written as an integer: 1 or 0.
    TProfileEdit& Bool(std::string section, std::string key, bool value);
    [[nodiscard]] const std::vector<TEntry>& Entries() const { return FEntries; }

private:
    std::vector<TEntry> FEntries;
};

// A settings file of "[Section]" and "Key=Value" lines with the forgiving reading rules users of
// such files expect: section and key names compared without regard to case, values trimmed,
// a missing or malformed value giving the caller's fallback. Every read sees the file as it is
// now, though the file is parsed again only when it changed on disk; every write reaches the disk
// at once, changes only its key's line, and never loses what the file held.
class TProfileFile {
public:
    explicit TProfileFile(std::string fileName);

    [[nodiscard]] const std::string& FileName() const { return FFileName; }

    // A present but empty value gives ""; a value longer than MaxValueLength is cut.
    [[nodiscard]] std::string ReadString(const std::string& section, const std::string& key,
                                         const std::string& fallback) const;
    // Decimal with an optional sign, or hexadecimal after "$", "x", "X", "0x" or "0X" up to
    // FFFFFFFF (the top half reading as negative); anything else gives the fallback.
    [[nodiscard]] int ReadInteger(const std::string& section, const std::string& key, int fallback) const;
    // Read as an integer: any non-zero number is true.
    [[nodiscard]] bool ReadBool(const std::string& section, const std::string& key, bool fallback) const;

    // Writes every key of the edit as one change of the file, in the edit's order. False, and the
    // file as it was, when the file cannot be written, when it exists but cannot be read or is no
    // regular file, or when a name or value holds a line break; the same for the one-key writes.
    [[nodiscard]] bool Write(const TProfileEdit& edit);
    [[nodiscard]] bool WriteString(const std::string& section, const std::string& key, const std::string& value);
    [[nodiscard]] bool WriteInteger(const std::string& section, const std::string& key, int value);
    [[nodiscard]] bool WriteBool(const std::string& section, const std::string& key, bool value);

    static constexpr std::size_t MaxValueLength = 2047;

private:
    struct TStamp {
        bool Exists = false;
        std::uint64_t Ino = 0;
        std::int64_t Size = 0;
        std::uint64_t Stamp = 0; // ChangeStampOf
        bool operator==(const TStamp&) const = default;
    };

    // What the file holds now, read again only when it changed on disk. False when it exists
    // but cannot be read, or is no regular file (a pipe is never waited on): it then reads as
    // empty.
    bool Refresh() const;
    // The file's stamp now: nothing when it cannot be asked, Exists false when there is no file.
    [[nodiscard]] std::optional<TStamp> StampNow() const;

    std::string FFileName;
    mutable TProfileText FText;
    mutable std::optional<TStamp> FStamp; // of FText; nothing until read
    mutable bool FReadable = true;
};

// The integer reading rule on its own, for a value already trimmed; false when it is no integer.
[[nodiscard]] bool ParseProfileInteger(const std::string& text, int& value);
