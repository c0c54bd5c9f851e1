#include "Search.h"

#include "AudioRange.h"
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

void ReadWhereSizesRepeat(TVrDirScan& scan, TListFindedFiles& files)
{
    scan.Probing = TVrDirScan::TProbing::WhereSizesRepeat;
    scan.ReadCachedAtOnce = true;
    // Only where every file searched is of one kind of music: a search of several kinds would
    // know a song by its audio and its byte copy under another name by its size, and miss it.
    scan.LookPastTags = files.SameMusic && AudioKindOf(scan.Mask) != TAudioKind::None;
    scan.Earlier = &files;
}

void LocateFile(TListFindedFiles& files, const std::string& path, const TSearchRec& rec, bool onlyDuplicates)
{
    if (rec.CannotOpen)
        files.ReportCannotOpen(path + rec.Name);
    const bool duplicate = files.IsDuplicate(rec.Probe);
    const std::uint32_t folder = files.InternFolder(path, rec.FolderId, rec.Identity.Id.Dev);
    // A file that would be dropped at the end anyway is never kept: a million files need not
    // all be held to list the few copies among them.
    if (onlyDuplicates && !duplicate) {
        files.AddUnlisted(folder, rec.FoundOrder, rec.Name, rec.Probe, rec.Identity, !rec.CannotOpen);
        return;
    }
    TFindedFile entry;
    entry.FoundOrder = rec.FoundOrder;
    entry.Probe = rec.Probe;
    entry.Duplicate = duplicate;
    entry.Ino = rec.Identity.Id.Ino;
    entry.Stamp = rec.Identity.Stamp;
    files.Add(folder, rec.Name, entry);
}

std::string ReadFailureName(const TReadFailure& failure)
{
    if (!failure.Name.empty())
        return failure.Folder + failure.Name;
    return "a file of " + std::to_string(failure.Size) + " bytes in " + failure.Folder;
}

void FinishSearch(TListFindedFiles& files, bool onlyDuplicates)
{
    files.ScanEnded();
    if (onlyDuplicates)
        files.RemoveNotDuplicates();
    files.ForgetUnmatchableUnlisted();
    files.SortByName();
}
