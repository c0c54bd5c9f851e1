#include "MatchLook.h"

#include <algorithm>
#include <fcntl.h>
#include <sys/stat.h>

namespace {

// The match is there and unchanged: opened, so that the file system behind a mirror is asked
// itself (the kernel may remember for a moment a name the mirror no longer has), and checked.
bool There(const TFoundFile& match)
{
    return OpenFoundFile(match).Valid();
}

std::vector<std::string> SetAsideIn(const TFd& folder)
{
    std::vector<std::string> names = folder.Valid() ? NamesSetAside(folder.Get()) : std::vector<std::string>{};
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

TMatchLook::TMatchLook(const TFoundFile& going, const TFoundFile* match)
{
    if (!match || match->Identity.Id.Dev == going.Identity.Id.Dev || !There(*match))
        return; // where the match is not there any more, nothing tells
    FMatch = match;
    // In the going file's own folder, the name it is set aside under is its own.
    FBesideItsFolder = match->FolderId != going.FolderId;
    if (FBesideItsFolder)
        FSetAside = SetAsideIn(OpenTheFolder(match->Folder, match->FolderId));
}

bool TMatchLook::OneFile() const
{
    if (!FMatch)
        return false;
    if (!There(*FMatch))
        return true;
    if (!FBesideItsFolder)
        return false;
    // A name set aside since, that is the match itself: another file of a mirrored folder set
    // aside there is not.
    const TFd folder = OpenTheFolder(FMatch->Folder, FMatch->FolderId);
    return std::ranges::any_of(SetAsideIn(folder), [&](const std::string& name) {
        struct stat st {};
        return !std::binary_search(FSetAside.begin(), FSetAside.end(), name) &&
               ::fstatat(folder.Get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && FMatch->Identity.Id.Is(IdOf(st));
    });
}
