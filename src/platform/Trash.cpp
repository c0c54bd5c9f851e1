#include "Trash.h"

#include "HeldFile.h"
#include "MatchLook.h"
#include "PercentEncoded.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A record is named after its file with this added; both names must be ones the system takes.
constexpr std::string_view kRecordSuffix = ".trashinfo";
constexpr std::size_t kLongestName = NAME_MAX - kRecordSuffix.size();
constexpr int kMostTries = 1000;

// The full name of an open folder as the system knows it now, links resolved, ending in "/";
// nothing when it cannot be told (a name longer than the system gives).
std::optional<std::string> FullNameOf(int folderFd)
{
    std::string name(PATH_MAX, '\0');
    const std::string link = "/proc/self/fd/" + std::to_string(folderFd);
    const ssize_t n = ::readlink(link.c_str(), name.data(), name.size());
    if (n <= 0 || static_cast<std::size_t>(n) >= name.size() || name[0] != '/')
        return std::nullopt;
    name.resize(static_cast<std::size_t>(n));
    if (!name.ends_with('/'))
        name += '/';
    return name;
}

// The record of a file trashed now from `path`, dated in local time.
std::string Record(std::string_view path)
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    char date[32];
    std::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%S", &local);
    return "[Trash Info]\nPath=" + PercentEncoded(path) + "\nDeletionDate=" + date + "\n";
}

// The name a file takes in the Trash at the n-th try (from 1): its own, then with ".n" before its
// extension; shortened, never within a character, so that its record's name still fits.
std::string TrashName(std::string_view name, int n)
{
    const std::size_t dot = name.rfind('.');
    const bool hasExtension = dot != std::string_view::npos && dot > 0 && name.size() - dot <= 16;
    const std::string_view extension = hasExtension ? name.substr(dot) : std::string_view();
    std::string tag;
    if (n > 1)
        tag.append(1, '.').append(std::to_string(n));
    const std::string_view stem =
        CutName(name.substr(0, name.size() - extension.size()), kLongestName - tag.size() - extension.size());
    return std::string(stem) + tag + std::string(extension);
}

enum class TRecordWrite { Written, NameTaken, Failed };

// Writes a record under a name no other record has, flushed to the disk: a record names the
// file in the Trash, so it is there before the file is.
TRecordWrite WriteRecord(int info, const std::string& name, const std::string& text)
{
    const TFd record(::openat(info, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!record.Valid())
        return errno == EEXIST ? TRecordWrite::NameTaken : TRecordWrite::Failed;
    if (!WriteAllAt(record.Get(), text, 0) || ::fsync(record.Get()) != 0) {
        ::unlinkat(info, name.c_str(), 0);
        return TRecordWrite::Failed;
    }
    return TRecordWrite::Written;
}

TRemoveResult MoveRefusal(int error)
{
    if (error == EXDEV)
        return TRemoveResult::NoTrash; // the Trash is on another mount: never copied there
    return error == ENOENT ? TRemoveResult::FileGone : TRemoveResult::Refused;
}

} // namespace

TRemoveOutcome MoveFoundFileToTrash(const TFoundFile& file, const TUserTrash& trash, TChangeWatch& watch,
                                    const TRemoveHook& afterStep, const TFoundFile* match)
{
    return WithFoundFileHeld(file, watch, [&](int folderFd, const std::string& name, const THeldFile& held) {
        const std::optional<std::string> path = FullNameOf(folderFd);
        if (!path)
            return TRemoveOutcome(TRemoveResult::Refused);
        const std::optional<TTrashFolder> bin = TrashFor(*path, file.Identity.Id.Dev, trash);
        if (!bin)
            return TRemoveOutcome(TRemoveResult::NoTrash);
        if (afterStep)
            afterStep(TRemoveStep::Checked);
        const std::string record = Record(path->substr(bin->Top.size()) + name);
        for (int n = 1; n <= kMostTries; ++n) {
            const std::string trashName = TrashName(name, n);
            const std::string recordName = trashName + std::string(kRecordSuffix);
            const TRecordWrite written = WriteRecord(bin->Info.Get(), recordName, record);
            if (written == TRecordWrite::NameTaken)
                continue;
            if (written == TRecordWrite::Failed)
                return RefusedBecause(errno);
            const TMatchLook matchLook(file, match);
            if (!MoveToOwnName(folderFd, name, bin->Files.Get(), trashName)) {
                const int error = errno;
                ::unlinkat(bin->Info.Get(), recordName.c_str(), 0);
                if (error == EEXIST)
                    continue; // a file without a record holds the name
                const TRemoveResult why = MoveRefusal(error);
                return why == TRemoveResult::Refused ? RefusedBecause(error) : TRemoveOutcome(why);
            }
            if (afterStep)
                afterStep(TRemoveStep::Moved);
            const bool arrived = held.Arrived(bin->Files.Get(), trashName);
            if (arrived && !matchLook.OneFile()) {
                TRemoveOutcome moved{TRemoveResult::Removed};
                moved.TrashedAs = FullNameOf(bin->Files.Get()).value_or(std::string()) + trashName;
                return moved;
            }
            // Another file took the name between the check and the move, the file changed, or its
            // match went with it: it goes back. Should its place be taken meanwhile, it stays in the
            // Trash with its record, to be restored from there.
            TRemoveOutcome why = arrived ? TRemoveOutcome(TRemoveResult::SameFile)
                                         : NotTheFileSeen(bin->Files.Get(), trashName, file.Identity);
            if (MoveBack(bin->Files.Get(), trashName, folderFd, name)) {
                ::unlinkat(bin->Info.Get(), recordName.c_str(), 0);
                return why;
            }
            why.LeftBecause = errno;
            why.LeftAs = FullNameOf(bin->Files.Get()).value_or(std::string()) + trashName;
            return why;
        }
        return TRemoveOutcome(TRemoveResult::Refused);
    });
}
