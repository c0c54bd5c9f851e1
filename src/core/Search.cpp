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

void LocateFile(TListFindedFiles& files, const std::string& path, const TSearchRec& rec, bool onlyDuplicates)
{
    TFileProbe probe;
    probe.Size = rec.Size;
    std::tie(probe.MiddleByte, probe.Probed) =
        rec.Probe ? files.AcceptProbe(*rec.Probe, path, rec.Name) : files.ReadMiddleByte(path + rec.Name);
    const bool duplicate = files.IsDuplicate(probe);
    TFolder& folder = files.InternFolder(path, rec.FolderId, rec.Id.Dev);
    // A file that would be dropped at the end anyway is never kept: a million files need not
    // all be held to list the few copies among them.
    if (onlyDuplicates && !duplicate) {
        files.AddUnlisted(probe, rec.Id);
        return;
    }
    TFindedFile entry;
    entry.Probe = probe;
    entry.Duplicate = duplicate;
    entry.Ino = rec.Id.Ino;
    entry.ModifiedNs = rec.ModifiedNs;
    files.Add(folder, rec.Name, entry);
}

void FinishSearch(TListFindedFiles& files, bool onlyDuplicates)
{
    if (onlyDuplicates)
        files.RemoveNotDuplicates();
    files.SortByName();
}
