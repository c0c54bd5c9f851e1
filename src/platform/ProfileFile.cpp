/*
 * Reads and writes keys of a settings file through a parsed copy kept in memory. Reads and writes
 * alike first go through Refresh, which compares the file's present stamp with the one the copy
 * was made from and parses again only when they differ. Even the const reads may therefore replace
 * the cached text, stamp and readable flag. Integers and booleans travel as strings, so they share
 * one path each way. A write changes the cached text first, then puts the whole of it on disk.
 */
#include "ProfileFile.h"

#include "Fd.h"
#include "FileId.h"
#include "SafeWrite.h"

#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Gives 0 to 15, or -1 for any other character. ParseDigits refuses a digit not below its base, so
// this serves decimal too: 'a' gives 10, which base 10 rejects.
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
        // Checked after each digit, so value is at most the limit before the next multiplication
        // and 64 bits cannot overflow with the 32-bit limits used here.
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

bool ReadWhole(const std::string& fileName, std::string& text)
{
    // Never blocks: a pipe or a device put in the file's place is no settings file.
    const TFd fd(::open(fileName.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    // The type is asked of the open descriptor, not of the name, so the file checked is the very
    // one read.
    struct stat st {};
    if (!fd.Valid() || ::fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t n = ::read(fd.Get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            return true;
        text.append(buffer, static_cast<std::size_t>(n));
    }
}

bool HoldsLineBreak(const std::string& text)
{
    // The explicit length 3 keeps the NUL in the set; without it the string would end before that
    // character.
    return text.find_first_of(std::string("\r\n\0", 3)) != std::string::npos;
}

} // namespace

bool ParseProfileInteger(const std::string& text, int& value)
{
    std::uint64_t magnitude = 0;
    if (const std::size_t prefix = HexPrefixLength(text); prefix > 0) {
        // The digits are taken as a 32-bit pattern: "$FFFFFFFF" gives 4294967295, which becomes
        // -1. No sign is accepted on this path.
        if (!ParseDigits(text, prefix, 16, 0xFFFFFFFFULL, magnitude))
            return false;
        value = static_cast<int>(static_cast<std::uint32_t>(magnitude));
        return true;
    }
    const bool negative = text.starts_with("-");
    const std::size_t from = (negative || text.starts_with("+")) ? 1 : 0;
    // The negative range reaches one further: "-2147483648" is accepted, "2147483648" is not.
    // Negating in 64 bits keeps that extreme from overflowing.
    if (!ParseDigits(text, from, 10, negative ? 0x80000000ULL : 0x7FFFFFFFULL, magnitude))
        return false;
    value = static_cast<int>(negative ? -static_cast<std::int64_t>(magnitude) : static_cast<std::int64_t>(magnitude));
    return true;
}

TProfileFile::TProfileFile(std::string fileName) : FFileName(std::move(fileName)) {}

std::optional<TProfileFile::TStamp> TProfileFile::StampNow() const
{
    struct stat st {};
    if (::stat(FFileName.c_str(), &st) == 0)
        return S_ISREG(st.st_mode)
                   ? std::optional(TStamp{true, static_cast<std::uint64_t>(st.st_ino), st.st_size, ChangeStampOf(st)})
                   : std::nullopt;
    if (errno == ENOENT)
        return TStamp{};
    return std::nullopt;
}

bool TProfileFile::Refresh() const
{
    // Taken before the text is read, so a change made during the reading is compared with the
    // older stamp next time.
    const std::optional<TStamp> now = StampNow();
    if (!now) {
        FStamp.reset();
        FText = TProfileText();
        return FReadable = false;
    }
    // An empty FStamp never equals a present one, so resetting it forces a new read. A failed read
    // is remembered too, and not retried until the stamp changes.
    if (FStamp == now)
        return FReadable;
    FStamp = now;
    std::string text;
    // A missing file counts as readable and empty, which lets Write start from nothing.
    FReadable = !now->Exists || ReadWhole(FFileName, text);
    FText = TProfileText(FReadable ? std::move(text) : std::string());
    return FReadable;
}

std::string TProfileFile::ReadString(const std::string& section, const std::string& key,
                                     const std::string& fallback) const
{
    Refresh();
    const std::optional<std::string_view> value = FText.Value(section, key);
    if (!value)
        return fallback;
    // Copied out because the view points into FText, which a later refresh or write may replace.
    return std::string(value->substr(0, MaxValueLength));
}

int TProfileFile::ReadInteger(const std::string& section, const std::string& key, int fallback) const
{
    int value = 0;
    return ParseProfileInteger(ReadString(section, key, ""), value) ? value : fallback;
}

bool TProfileFile::ReadBool(const std::string& section, const std::string& key, bool fallback) const
{
    // Only numbers count: "yes" is no integer, so it gives the fallback.
    return ReadInteger(section, key, fallback ? 1 : 0) != 0;
}

TProfileEdit& TProfileEdit::String(std::string section, std::string key, std::string value)
{
    // Order matters when a key is repeated: Write applies entries in turn, so the last value
    // stands.
    FEntries.push_back({std::move(section), std::move(key), std::move(value)});
    return *this;
}

TProfileEdit& TProfileEdit::Integer(std::string section, std::string key, int value)
{
    return String(std::move(section), std::move(key), std::to_string(value));
}

TProfileEdit& TProfileEdit::Bool(std::string section, std::string key, bool value)
{
    return String(std::move(section), std::move(key), value ? "1" : "0");
}

bool TProfileFile::Write(const TProfileEdit& edit)
{
    // A file that cannot be read is never replaced: what it holds would be lost.
    if (!Refresh())
        return false;
    // Every entry is checked before the first is applied; a refusal halfway would leave cached
    // text that no longer matches its stamp.
    for (const TProfileEdit::TEntry& entry : edit.Entries()) {
        if (HoldsLineBreak(entry.Section) || HoldsLineBreak(entry.Key) || HoldsLineBreak(entry.Value))
            return false;
    }
    for (const TProfileEdit::TEntry& entry : edit.Entries())
        FText.SetValue(entry.Section, entry.Key, entry.Value);
    // FText already holds the edit here, so after a failure it differs from the disk until it is
    // read again.
    if (WriteSafely(FFileName, FText.Text()) != TWriteResult::Written) {
        FStamp.reset(); // what the file holds is read again at need
        return false;
    }
    // What was written is what the file holds (blank lines at its end read as nothing): no need
    // to read it again.
    FStamp = StampNow();
    return true;
}

bool TProfileFile::WriteString(const std::string& section, const std::string& key, const std::string& value)
{
    // The temporary edit lives until Write returns, so the reference that String gives back stays
    // valid.
    return Write(TProfileEdit().String(section, key, value));
}

bool TProfileFile::WriteInteger(const std::string& section, const std::string& key, int value)
{
    return Write(TProfileEdit().Integer(section, key, value));
}

bool TProfileFile::WriteBool(const std::string& section, const std::string& key, bool value)
{
    return Write(TProfileEdit().Bool(section, key, value));
}
