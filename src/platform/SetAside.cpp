/*
 * Turns a file's name into a hidden one and back, and does both moves within one folder. MoveAside
 * tries the names AsideName builds until one is free; PutBack takes the old name from the hidden
 * one alone through OwnName, so the two name functions must change together.
 */
#include "SetAside.h"

#include "FileOps.h"
#include "HeldFile.h"

#include <cerrno>
#include <charconv>
#include <climits>
#include <fcntl.h>
#include <sys/stat.h>

namespace {

// Enough for the files of one name that stopped Deletes may leave in one folder.
constexpr unsigned kAsideAttempts = 1000;

} // namespace

std::string AsideName(std::string_view name, unsigned attempt)
{
    std::string aside(kSetAsidePrefix);
    if (attempt > 1)
        aside.append("#").append(std::to_string(attempt)).append(".");
    // The prefix and number are already in `aside`, so a longer number leaves fewer bytes for the
    // name.
    return aside.append(CutName(name, NAME_MAX - aside.size()));
}

std::string OwnName(std::string_view aside)
{
    if (!aside.starts_with(kSetAsidePrefix))
        return {};
    std::string_view own = aside.substr(kSetAsidePrefix.size());
    // "#n." with n a number from 2 up, as AsideName writes it.
    if (own.starts_with('#') && own.size() > 1 && own[1] != '0') {
        unsigned attempt = 0;
        const auto [end, error] = std::from_chars(own.data() + 1, own.data() + own.size(), attempt);
        // With the prefix gone, "#2.a.txt" gives "a.txt", while "#1.a", "#02.a", "#2" and a number
        // too large for unsigned stay whole.
        if (error == std::errc() && attempt > 1 && end < own.data() + own.size() && *end == '.')
            own = std::string_view(end + 1, own.data() + own.size());
    }
    return std::string(own);
}

std::string MoveAside(int folderFd, const std::string& name)
{
    for (unsigned attempt = 1; attempt <= kAsideAttempts; ++attempt) {
        std::string aside = AsideName(name, attempt);
        if (MoveToOwnName(folderFd, name, folderFd, aside))
            return aside;
        // Only a taken name is worth another try; any other error would meet the next name too.
        if (errno != EEXIST)
            return {};
    }
    return {};
}

TPutBackOutcome PutBack(const TLeftAside& file)
{
    TPutBackOutcome outcome{TPutBackResult::PutBack, 0, OwnName(file.Name)};
    const TFd folder = OpenFolder(file.Folder);
    struct stat st {};
    // Links are not followed here, so a link whose target is missing still counts as present.
    if (!folder.Valid() || ::fstatat(folder.Get(), file.Name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        outcome.Result = TPutBackResult::Gone;
    else if (outcome.OwnName.empty())
        outcome = {TPutBackResult::Refused, EINVAL, {}};
    else if (!MoveBack(folder.Get(), file.Name, folder.Get(), outcome.OwnName))
        outcome = {errno == EEXIST ? TPutBackResult::Taken : TPutBackResult::Refused, errno, outcome.OwnName};
    return outcome;
}
