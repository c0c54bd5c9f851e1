#include "ProfileFile.h"

#include <SimpleIni.h>

#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace {

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Parses digits of one base; false on an empty run, a stray character or a value above limit.
bool ParseDigits(const std::string& text, std::size_t from, int base, std::uint64_t limit, std::uint64_t& value)
{
    if (from >= text.size())
        return false;
    value = 0;
    for (std::size_t i = from; i < text.size(); ++i) {
        const int digit = HexDigit(text[i]);
        if (digit < 0 || digit >= base)
            return false;
        value = value * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(digit);
        if (value > limit)
            return false;
    }
    return true;
}

std::size_t HexPrefixLength(const std::string& text)
{
    if (text.starts_with("0x") || text.starts_with("0X"))
        return 2;
    if (text.starts_with("$") || text.starts_with("x") || text.starts_with("X"))
        return 1;
    return 0;
}

void Load(CSimpleIniA& ini, const std::string& fileName)
{
    // A missing or unreadable file reads as an empty one.
    ini.LoadFile(fileName.c_str());
}

bool WriteAll(int fd, const std::string& data)
{
    std::size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Writes the new contents beside the file and renames them over it, so that a crash never
// leaves half a file; where the folder takes no new files, the file is rewritten in place.
bool ReplaceFile(const std::string& fileName, const std::string& data)
{
    std::string temp = fileName + ".XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd >= 0) {
        const bool written = WriteAll(fd, data) && ::fsync(fd) == 0;
        const bool closed = ::close(fd) == 0;
        if (written && closed && ::rename(temp.c_str(), fileName.c_str()) == 0)
            return true;
        ::unlink(temp.c_str());
        return false;
    }
    const int inPlace = ::open(fileName.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (inPlace < 0)
        return false;
    const bool written = WriteAll(inPlace, data);
    return ::close(inPlace) == 0 && written;
}

} // namespace

TProfileWriteError::TProfileWriteError(const std::string& fileName)
    : std::runtime_error("Unable to write to " + fileName)
{
}

bool ParseProfileInteger(const std::string& text, int& value)
{
    std::uint64_t magnitude = 0;
    if (const std::size_t prefix = HexPrefixLength(text); prefix > 0) {
        if (!ParseDigits(text, prefix, 16, 0xFFFFFFFFULL, magnitude))
            return false;
        value = static_cast<int>(static_cast<std::uint32_t>(magnitude));
        return true;
    }
    const bool negative = text.starts_with("-");
    const std::size_t from = (negative || text.starts_with("+")) ? 1 : 0;
    if (!ParseDigits(text, from, 10, negative ? 0x80000000ULL : 0x7FFFFFFFULL, magnitude))
        return false;
    value = static_cast<int>(negative ? -static_cast<std::int64_t>(magnitude) : static_cast<std::int64_t>(magnitude));
    return true;
}

TProfileFile::TProfileFile(std::string fileName) : FFileName(std::move(fileName)) {}

std::string TProfileFile::ReadString(const std::string& section, const std::string& key,
                                     const std::string& fallback) const
{
    CSimpleIniA ini;
    Load(ini, FFileName);
    const char* value = ini.GetValue(section.c_str(), key.c_str(), nullptr);
    if (!value)
        return fallback;
    std::string text(value);
    if (text.size() > MaxValueLength)
        text.resize(MaxValueLength);
    return text;
}

int TProfileFile::ReadInteger(const std::string& section, const std::string& key, int fallback) const
{
    int value = 0;
    return ParseProfileInteger(ReadString(section, key, ""), value) ? value : fallback;
}

bool TProfileFile::ReadBool(const std::string& section, const std::string& key, bool fallback) const
{
    return ReadInteger(section, key, fallback ? 1 : 0) != 0;
}

void TProfileFile::WriteString(const std::string& section, const std::string& key, const std::string& value)
{
    CSimpleIniA ini;
    Load(ini, FFileName);
    std::string data;
    if (ini.SetValue(section.c_str(), key.c_str(), value.c_str()) < 0 || ini.Save(data) < 0 ||
        !ReplaceFile(FFileName, data))
        throw TProfileWriteError(FFileName);
}

void TProfileFile::WriteInteger(const std::string& section, const std::string& key, int value)
{
    WriteString(section, key, std::to_string(value));
}

void TProfileFile::WriteBool(const std::string& section, const std::string& key, bool value)
{
    WriteString(section, key, value ? "1" : "0");
}
