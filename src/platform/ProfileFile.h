#pragma once

#include <stdexcept>
#include <string>

// A refused write; the message names the file.
class TProfileWriteError : public std::runtime_error {
public:
    explicit TProfileWriteError(const std::string& fileName);
};

// A settings file of "[Section]" and "Key=Value" lines with the forgiving reading rules users of
// such files expect: section and key names compared without regard to case, values trimmed,
// a missing or malformed value giving the caller's fallback. Every read sees the file as it is
// now; every write reaches the disk at once, replacing the file atomically where the folder
// allows it.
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

    // Each throws TProfileWriteError when the file cannot be written.
    void WriteString(const std::string& section, const std::string& key, const std::string& value);
    void WriteInteger(const std::string& section, const std::string& key, int value);
    void WriteBool(const std::string& section, const std::string& key, bool value);

    static constexpr std::size_t MaxValueLength = 2047;

private:
    std::string FFileName;
};

// The integer reading rule on its own, for a value already trimmed; false when it is no integer.
[[nodiscard]] bool ParseProfileInteger(const std::string& text, int& value);
