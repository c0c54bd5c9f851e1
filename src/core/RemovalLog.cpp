#include "RemovalLog.h"

#include "Fd.h"
#include "ShownName.h"
#include "UserFolders.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The time as ISO 8601 writes it, with the local offset: 2025-03-01T14:05:09+01:00.
std::string LocalTime(std::time_t when)
{
    std::tm local{};
    ::localtime_r(&when, &local);
    char text[40];
    const std::size_t n = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
    const long offset = local.tm_gmtoff / 60;
    const long minutes = offset < 0 ? -offset : offset;
    std::snprintf(text + n, sizeof text - n, "%c%02ld:%02ld", offset < 0 ? '-' : '+', minutes / 60, minutes % 60);
    return text;
}

std::string OneLine(std::string_view name)
{
    return ShownName(name, TControls::Escape);
}

// Makes the folders of a full name that are missing, for this user alone.
void MakeFolders(const std::string& fileName)
{
    for (std::size_t slash = fileName.find('/', 1); slash != std::string::npos; slash = fileName.find('/', slash + 1)) {
        if (::mkdir(fileName.substr(0, slash).c_str(), 0700) != 0 && errno != EEXIST)
            return; // the open that follows tells
    }
}

// Never waits to open: a FIFO in the log's place would hold the window until another program
// read it.
TFd OpenLog(const std::string& fileName)
{
    return TFd(::open(fileName.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0600));
}

// The size of an open log; none when it is not a regular file (a FIFO, a device), which is
// never written to.
std::optional<off_t> SizeOfRegular(const TFd& log)
{
    struct stat st {};
    if (!log.Valid() || ::fstat(log.Get(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    return st.st_size;
}

// Takes a partial line (a full disk wrote part of it) back off the end of the log, so that the
// next line does not run into it.
void TakeBackTo(const TFd& log, off_t size)
{
    while (::ftruncate(log.Get(), size) != 0 && errno == EINTR) {
    }
}

} // namespace

std::string TRemovalLog::OfThisUser()
{
    const std::string state = UserFolder("XDG_STATE_HOME", ".local/state");
    return state.empty() ? state : state + "/quillon/removed.log";
}

std::string RemovalLine(const TRemovedFile& file, std::time_t when)
{
    std::string line = LocalTime(when);
    line.append("\t").append(file.TrashedAs.empty() ? "deleted" : "trashed " + OneLine(file.TrashedAs));
    line.append("\t").append(std::to_string(file.Size));
    line.append("\t").append(OneLine(file.FullName));
    line.append("\t").append(VerdictText(file.Verdict));
    line.append("\t").append(OneLine(file.Match));
    line += '\n';
    return line;
}

bool TRemovalLog::Append(const TRemovedFile& file, std::time_t when) const
{
    if (FFileName.empty())
        return false;
    TFd log = OpenLog(FFileName);
    if (!log.Valid() && errno == ENOENT) {
        MakeFolders(FFileName);
        log = OpenLog(FFileName);
    }
    std::optional<off_t> size = SizeOfRegular(log);
    if (!size)
        return false;
    if (*size >= RotateAt) {
        // One old log is kept; should the rename fail, the lines still go on being written.
        if (::rename(FFileName.c_str(), (FFileName + ".1").c_str()) == 0) {
            log = OpenLog(FFileName);
            size = SizeOfRegular(log);
        }
        if (!size)
            return false;
    }
    // One write with O_APPEND: the line lands whole at the end, whoever else appends.
    const std::string line = RemovalLine(file, when);
    const ssize_t written = ::write(log.Get(), line.data(), line.size());
    if (written == static_cast<ssize_t>(line.size()))
        return true;
    if (written > 0)
        TakeBackTo(log, *size);
    return false;
}
