#pragma once

#include "FileId.h"

#include <optional>
#include <string>
#include <unordered_map>

// Tells whether folders lie inside one folder, at any depth, by which folders they are rather
// than how their names are spelt: the folder chosen may be named through a link, or a search may
// have been started through one, and still hold them.
class TInsideFolder {
public:
    // The folder as it is now, links followed.
    explicit TInsideFolder(const std::string& folder);

    // Whether the folder of this full name (ending in "/"), which was the folder `id` when the
    // search saw it, is the folder or lies inside it.
    [[nodiscard]] bool Holds(const std::string& path, const TFileId& id);

private:
    std::optional<TFileId> FId;
    // Where inode numbers move (a FUSE file system) they tell nothing: the folder's full name,
    // links resolved and ending in "/", holds what lies inside it on its device.
    std::optional<std::string> FRealName;
    std::unordered_map<std::string, bool> FKnown; // folder names ending in "/": the answer for each
};
