#include "Search.h"

#include "Mask.h"

#include <filesystem>

std::string SearchFolder(const std::string& folder)
{
    if (folder.empty() || folder.front() == '/')
        return folder;
    std::error_code error;
    const std::filesystem::path current = std::filesystem::current_path(error);
    return error ? folder : (current / folder).string();
}

std::string SearchMask(const std::string& extension)
{
    return "*." + std::string(TrimBlanks(extension));
}

void LocateFile(TListFindedFiles& files, const std::string& path, const TSearchRec& rec)
{
    auto entry = std::make_unique<TFindedFile>();
    entry->Info = {rec.Name, path + rec.Name, path};
    entry->Probe.Size = rec.Size;
    std::tie(entry->Probe.MiddleByte, entry->Probe.Probed) = files.ReadMiddleByte(entry->Info.FullName);
    entry->Duplicate = files.IsDuplicate(entry->Probe);
    files.Add(std::move(entry));
}

void FinishSearch(TListFindedFiles& files, bool onlyDuplicates)
{
    if (onlyDuplicates)
        files.RemoveNotDuplicates();
    files.Sort(CompareByName);
}
