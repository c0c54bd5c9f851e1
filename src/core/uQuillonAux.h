#pragma once

#include "Blocks.h"
#include "DirScan.h"
#include "DuplicateTest.h"
#include "EarlierFiles.h"
#include "FileId.h"
#include "FileOps.h"
#include "FileProbe.h"
#include "HeldFile.h"
#include "PackedNames.h"
#include "TrashFolder.h"
#include "UnlistedFiles.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// A folder files were found in: its full name, always ending in "/", which folder it was, the
// device its files are on (a file mounted from another device gets a record of its own), its
// place among the list's folders, and the names of its files that the list holds.
struct TFolder {
    std::string Path;
    TFileId Id;
    std::uint64_t FileDev = 0;
    std::uint32_t Index = 0;
    TPackedNames Names;

    // Its file system's inode numbers move: it and its files were found without them, and its
    // files not listed are kept by name (see TUnlistedFile).
    [[nodiscard]] bool InodesMove() const { return Id.Ino == kInodeMoves; }
    // The inode of one of its files, from what a record of it keeps (TUnlistedFile::Ino).
    [[nodiscard]] std::uint64_t InoOf(std::uint64_t kept) const { return InodesMove() ? kInodeMoves : kept; }
};

// The names of one found file; raw bytes, as the file system gave them. Its folder holds them:
// a million names cost their bytes, not a million strings.
struct TFileInfo {
    const TFolder* Folder = &NoFolder; // held by the list
    std::uint32_t NameAt = 0;          // where its name stands in the folder's names

    // the bare file name
    [[nodiscard]] std::string_view Name() const { return Folder->Names.At(NameAt); }
    // its folder, always ending in "/"
    [[nodiscard]] const std::string& Path() const { return Folder->Path; }
    // Path + Name: the name it is opened and deleted under
    [[nodiscard]] std::string FullName() const { return std::string(Folder->Path).append(Name()); }

    static const TFolder NoFolder;
};

// One found file, in 48 bytes: the list holds a million of them by value.
class TFindedFile {
public:
    [[no_unique_address]] TFileInfo Info;
    std::uint32_t FoundOrder = 0; // its place in the order the search found the files
    [[no_unique_address]] TFileProbe Probe;
    // Bits of one byte, which fits in the probe's last.
    bool Selected : 1 = false;  // the user's mark for deletion
    bool Duplicate : 1 = false; // an earlier file of the same search looks like it
    // Found, when it was about to go, to be no longer the file the search saw: it stays, and is
    // not tried again until a new search.
    bool Changed : 1 = false;
    // Found gone when it was about to go: it is not tried, and its entry goes; nothing of it is lost.
    bool Gone : 1 = false;
    // Which file the search saw (on its folder record's device, of its probe's size), and when it
    // had last changed: only that file is read or deleted.
    std::uint64_t Ino = 0;
    std::uint64_t Stamp = 0;

    [[nodiscard]] TFileIdentity Identity() const { return {{Info.Folder->FileDev, Ino}, Probe.Size, Stamp}; }
    // Where it is and what the search saw of it: what reading or deleting it checks first.
    [[nodiscard]] TFoundFile Found() const { return {Info.Path(), Info.Folder->Id, Info.Name(), Identity()}; }
};
static_assert(sizeof(TFindedFile) <= 48, "a list holds a million of them");

// What AttachToGrid needs of a grid: its row count and an object slot per cell, which holds the
// index of the entry the row shows.
class TGridObjects {
public:
    virtual ~TGridObjects() = default;
    [[nodiscard]] virtual int RowCount() const = 0;
    virtual void SetObject(int col, int row, int entry) = 0;
};

// How the list reaches the user; the window shows these as message boxes.
struct TListPrompts {
    // A file that cannot be opened is skipped; the user is told so.
    std::function<void(const std::string& text)> CannotOpen;
    // A marked file could not be deleted (or trashed): true stops the deleting (Abort), false goes on (Ignore).
    std::function<bool(const std::string& text)> AbortDeleting;
    // A file was deleted, or moved to the Trash under trashedAs (its full name there); its entry
    // is still in the list.
    std::function<void(const TFindedFile& entry, const std::string& trashedAs)> Removed;
    // The match of an entry's file (the file it is a copy of) as the search recorded it, looked
    // at around the file's removal; nothing when it has none.
    std::function<std::optional<TFoundFileNames>(const TFindedFile& entry)> MatchOf;
};

[[nodiscard]] std::string CannotOpenMessage(const std::string& fileName);
// What the user is told of a file that did not go: the program's first line, as users of it know
// it, a line saying why in plain words, and a line more where what arrived under another name was
// left there.
[[nodiscard]] std::string CannotDeleteMessage(const std::string& fullName, const TRemoveOutcome& removal);
[[nodiscard]] std::string CannotTrashMessage(const std::string& fullName, const TRemoveOutcome& removal);

// A file the search found and did not list, to be listed under the name found for it since, with
// the probe of its look-alikes (whose size is its own unless they are known by their audio).
struct TFileToList {
    std::uint32_t FoundOrder = 0;
    std::string Name;
    TFileProbe Probe;
};

// The results of one search. The list owns its entries; the grid only knows their indexes. The
// duplicate test's stages and what they keep are its TDuplicateTest's; the list answers the scan
// for them (TEarlierFiles).
class TListFindedFiles : public TEarlierFiles {
public:
    explicit TListFindedFiles(TListPrompts prompts = {});

    static constexpr char SelectedMark = '*';  // shown on a row the user marked
    static constexpr char DuplicateMark = '='; // shown on a flagged row that is not marked

    // Set before a search: the search looks past the tags of music files (same music with other
    // tags), and the clean-up commands count proven same audio as a copy.
    bool SameMusic = false;

    // The list's record of a folder, for the files found in it that are on device fileDev.
    [[nodiscard]] std::uint32_t InternFolder(const std::string& path, const TFileId& id, std::uint64_t fileDev);
    [[nodiscard]] std::uint32_t InternFolder(const std::string& path, const TFileId& id)
    {
        return InternFolder(path, id, id.Dev);
    }
    [[nodiscard]] const TFolder& Folder(std::uint32_t index) const { return *FFolders[index]; }

    // Appends an entry for the file of this name in a folder of the list's, with the found order
    // the entry carries (files come in found order while a search runs); the folder keeps the
    // name, the entry the rest of what is given.
    TFindedFile& Add(std::uint32_t folder, std::string_view name, const TFindedFile& entry = {});
    // A file found is not listed (only copies are): it still counts in the duplicate test of the
    // files after it, as if it had been added and dropped again. An unread file that was opened
    // may be read later, when a later file has its size.
    void AddUnlisted(std::uint32_t folder, std::uint32_t foundOrder, std::string_view name, const TFileProbe& probe,
                     const TFileIdentity& identity, bool opened);
    // The sizes met so far in the search now running, kept by its duplicate test.
    [[nodiscard]] TSizeTable::TAnswer SizeFound(std::int64_t size, std::uint32_t foundOrder,
                                                std::optional<std::uint8_t> byte) override
    {
        return FTest.SizeFound(size, foundOrder, byte);
    }
    // Where a file found earlier in the search now running is, to read its middle byte now that a
    // later file shares its size; a file not listed is given by its identity, not its name,
    // unless its inode number moves.
    [[nodiscard]] std::optional<TEarlierFile> WhereIs(std::uint32_t foundOrder) const override;
    // What was read of such an earlier file: from now on it takes part in the duplicate test.
    void EarlierRead(std::uint32_t foundOrder, const TFileProbe& probe) override;
    // Once the scan has ended: the sizes it met are no longer asked for.
    void ScanEnded() { FTest.ScanEnded(); }
    // After the search: of the files not listed, only those that can be a copy's match are kept.
    void ForgetUnmatchableUnlisted();

    // Lists files the search did not list, each the first found of its look-alikes, as entries
    // with their found orders, flagged as their copies are, and puts the list in name order
    // again. A file the list does not keep as not listed is left out.
    void ListUnlisted(const std::vector<TFileToList>& files);

    // How many files of the search that still exist, listed or not, look like this probe.
    [[nodiscard]] int LookAlikes(const TFileProbe& probe) const { return static_cast<int>(FTest.Count(probe)); }
    // The first-found file that looks like this probe, when it exists and is not listed.
    [[nodiscard]] const TUnlistedFile* UnlistedFirst(const TFileProbe& probe) const
    {
        return FTest.UnlistedFirst(probe);
    }
    // The size of that file, of this found order: its look-alikes' unless they are known by their audio.
    [[nodiscard]] std::int64_t UnlistedSize(std::uint32_t foundOrder, const TFileProbe& probe) const
    {
        return FTest.UnlistedSize(foundOrder, probe);
    }

    void Delete(int index);
    void Clear();
    // Takes over what a search found on a list of its own, in place of what this one held, with
    // the options it was searched with; the prompts stay this list's.
    void TakeFound(TListFindedFiles&& found);
    [[nodiscard]] int Count() const { return static_cast<int>(FItems.size()); }
    [[nodiscard]] TFindedFile& Items(int index) { return FItems[static_cast<std::size_t>(index)]; }
    [[nodiscard]] const TFindedFile& Items(int index) const { return FItems[static_cast<std::size_t>(index)]; }
    void Sort(int (*compare)(const TFindedFile&, const TFindedFile&));
    // The order Sort(CompareByName) gives, found faster on large lists: most names differ in
    // their first bytes, which are compared without reaching into the entries.
    void SortByName();

    // Reads the byte at the middle of the file into the probe (MiddleByte, and Probed when it
    // was really read). A file that cannot be opened is reported through the prompts.
    void ReadMiddleByte(const std::string& fileName, TFileProbe& probe) const;
    // Tells the user that a file cannot be opened and is skipped.
    void ReportCannotOpen(const std::string& fileName) const;
    // True when a file found earlier in this search, and not deleted since, looks like it.
    [[nodiscard]] bool IsDuplicate(const TFileProbe& probe) const { return FTest.IsDuplicate(probe); }
    // Drops the entries that are not flagged; their files still count as found.
    void RemoveNotDuplicates();
    [[nodiscard]] int CountDuplicates() const;
    [[nodiscard]] int CountSelected() const;
    void ClearSelection();
    // Puts the index of entry i in the grid's slot of column col, row i (+1 below a header).
    // Refuses an empty list, or a grid whose row count does not fit the list.
    bool AttachToGrid(TGridObjects& grid, int col, bool hasHeader) const;

    // Deletes the file of every marked entry once, in list order, and drops the entries of the
    // files that are gone. A file that cannot be deleted, or is no longer the file the search
    // found, is named to the user, who may stop there (its entry and every later one stay,
    // still marked) or go on. An entry marked Changed is not tried: the user was told it stays;
    // nor is one marked Gone, whose entry goes with the others.
    void DeleteSelected();
    // Deletes the file of one entry and drops the entry when it went, or was found gone before
    // (not tried: FileGone); the entry stays when the file could not be deleted or is no longer
    // the file the search found.
    [[nodiscard]] TRemoveOutcome DeleteFileAt(int index);
    // As DeleteSelected and DeleteFileAt, moving the files to the Trash instead.
    void TrashSelected(const TUserTrash& trash);
    [[nodiscard]] TRemoveOutcome TrashFileAt(int index, const TUserTrash& trash);

private:
    // Deletes an entry's file, or with a Trash moves it there, and tells the prompts when it went.
    [[nodiscard]] TRemoveOutcome RemoveFile(const TFindedFile& entry, const TUserTrash* trash);
    // The pass of DeleteSelected: remove gives nothing when the file went, else what the user is told.
    void RemoveSelected(const std::function<std::optional<std::string>(const TFindedFile&)>& remove);
    // Drops the entry when its file went.
    void DropIfRemoved(int index, const TRemoveOutcome& removal);
    // What watches the files the list removes, made at the first removal.
    [[nodiscard]] TChangeWatch& Watch();
    // After deletions: a file stays flagged only while a file found before it that looks like it
    // still exists, listed or not.
    void RefreshDuplicates();
    // Puts the entries in a new order: entry i becomes the one that stood at from(i).
    template <class From> void Reorder(From from);
    // The index of the entry of a found order, while the entries are in found order (during a search).
    [[nodiscard]] std::optional<int> FoundEntry(std::uint32_t foundOrder) const;

#pragma pack(push, 4)
    // An entry as the sort by name sees it: eight bytes of its name, most significant first.
    struct TNameKey {
        std::uint64_t Word;
        std::uint32_t Index; // where the entry stands now
    };
#pragma pack(pop)
    // Sorts each run of keys[begin, end) that shares its word by the names' eight bytes from offset.
    void SortRuns(std::vector<TNameKey>& keys, std::size_t begin, std::size_t end, std::size_t offset);

    TBlocks<TFindedFile> FItems;
    TDuplicateTest FTest;                           // of the found files, listed or not
    std::vector<std::unique_ptr<TFolder>> FFolders; // in the order their first files were found
    TListPrompts FPrompts;
    std::optional<TChangeWatch> FWatch;
};

// Byte order of the names (unsigned, case-sensitive, a prefix first); the folder plays no part.
[[nodiscard]] int CompareByName(const TFindedFile& a, const TFindedFile& b);
