#include "InsideFolder.h"

#include "FileOps.h"

#include <filesystem>
#include <sys/stat.h>
#include <vector>

namespace {

// The folder above a full name ending in "/", ending in "/" too; empty above "/".
std::string Parent(const std::string& path)
{
    if (path.size() <= 1)
        return {};
    const std::size_t slash = path.rfind('/', path.size() - 2);
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// A full name with its links resolved, ending in "/"; nothing when it cannot be resolved.
std::optional<std::string> RealName(const std::string& path)
{
    std::error_code error;
    std::string real = std::filesystem::canonical(path, error).string();
    if (error)
        return std::nullopt;
    if (real.empty() || real.back() != '/')
        real += '/';
    return real;
}

} // namespace

TInsideFolder::TInsideFolder(const std::string& folder)
{
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return;
    FId = IdOf(st);
    if (const TFd fd = OpenFolder(folder); fd.Valid() && InodesMove(fd.Get()))
        FRealName = RealName(folder);
}

bool TInsideFolder::Holds(const std::string& path, const TFileId& id)
{
    if (!FId)
        return false;
    if (const auto known = FKnown.find(path); known != FKnown.end())
        return known->second;
    if (FRealName) {
        const std::optional<std::string> real = RealName(path);
        return FKnown[path] = id.Dev == FId->Dev && real && real->starts_with(*FRealName);
    }
    // Up from the folder, each folder on the way looked at once for all the folders below it.
    std::vector<std::string> below{path};
    bool inside = id == *FId;
    for (std::string up = Parent(path); !inside && !up.empty(); up = Parent(up)) {
        if (const auto known = FKnown.find(up); known != FKnown.end()) {
            inside = known->second;
            break;
        }
        struct stat st {};
        inside = ::stat(up.c_str(), &st) == 0 && IdOf(st) == *FId;
        below.push_back(up);
    }
    for (const std::string& folder : below)
        FKnown[folder] = inside;
    return inside;
}
