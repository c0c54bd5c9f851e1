/*
 * Finds files' present names through a kept listing, or, when any file stays unnamed, through a
 * fresh one that replaces it. The mutex covers only the list and its byte total, so threads may
 * list one folder at once, and the later Keep wins.
 */
#include "FolderListings.h"

#include <algorithm>

std::vector<std::string> TFolderListings::NamesOf(const TFileId& folderId, int folderFd,
                                                  const std::vector<TFileIdentity>& files)
{
    const auto allFound = [](const std::vector<std::string>& names) {
        return std::none_of(names.begin(), names.end(), [](const std::string& name) { return name.empty(); });
    };
    if (const std::shared_ptr<const TFolderNames> kept = Find(folderId)) {
        std::vector<std::string> names = ::NamesOf(folderFd, *kept, files);
        if (allFound(names))
            return names;
    }
    std::optional<TFolderNames> listing = TFolderNames::List(folderFd);
    // Names the kept listing did find are given up too: all come back empty.
    if (!listing)
        return std::vector<std::string>(files.size());
    auto now = std::make_shared<const TFolderNames>(std::move(*listing));
    std::vector<std::string> names = ::NamesOf(folderFd, *now, files);
    Keep(folderId, std::move(now));
    return names;
}

std::shared_ptr<const TFolderNames> TFolderListings::Find(const TFileId& folderId)
{
    const std::lock_guard lock(FMutex);
    const auto kept = std::find_if(FKept.begin(), FKept.end(), [&](const TKept& k) { return k.first == folderId; });
    if (kept == FKept.end())
        return nullptr;
    // Splicing relinks the node in place, so the iterator stays valid for the return.
    FKept.splice(FKept.begin(), FKept, kept);
    return kept->second;
}

void TFolderListings::Keep(const TFileId& folderId, std::shared_ptr<const TFolderNames> listing)
{
    const std::lock_guard lock(FMutex);
    const auto old = std::find_if(FKept.begin(), FKept.end(), [&](const TKept& k) { return k.first == folderId; });
    if (old != FKept.end()) {
        FSize -= old->second->Size();
        FKept.erase(old);
    }
    FSize += listing->Size();
    FKept.emplace_front(folderId, std::move(listing));
    // With a budget of 100, 60 kept and 50 added make 110: the 60 goes. A listing over the budget
    // by itself goes too.
    while (FSize > FBudget && !FKept.empty()) {
        FSize -= FKept.back().second->Size();
        FKept.pop_back();
    }
}
