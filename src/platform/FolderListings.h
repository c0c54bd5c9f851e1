#pragma once

#include "FileId.h"
#include "FolderList.h"

#include <cstddef>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

// The listings of the folders whose files a search found again by identity, kept while they fit
// their budget (the folder listed longest ago goes first): a folder whose files are wanted again
// and again is listed once, not once for each time. What was kept only says where to look: a
// name is taken only once it is asked and found to be the file, and a file not found in what was
// kept is looked for in a new listing.
class TFolderListings {
public:
    explicit TFolderListings(std::size_t budget) : FBudget(budget) {}

    // As NamesOf of an open folder, the folder the search saw as folderId. Safe to call from
    // several threads at once.
    [[nodiscard]] std::vector<std::string> NamesOf(const TFileId& folderId, int folderFd,
                                                   const std::vector<TFileIdentity>& files);

private:
    using TKept = std::pair<TFileId, std::shared_ptr<const TFolderNames>>;

    [[nodiscard]] std::shared_ptr<const TFolderNames> Find(const TFileId& folderId);
    void Keep(const TFileId& folderId, std::shared_ptr<const TFolderNames> listing);

    const std::size_t FBudget; // bytes
    std::mutex FMutex;         // over what follows
    std::list<TKept> FKept;    // the most recently used first
    std::size_t FSize = 0;
};
