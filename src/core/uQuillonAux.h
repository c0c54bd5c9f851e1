#pragma once

#include "Blocks.h"
#include "FileOps.h"
#include "OpenTable.h"
#include "PackedNames.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <string>
#include <utility>
#include <vector>

// A folder files were found in: its full name, always ending in "/", which folder it was, the
// device its files are on (a file mounted from another device gets a record of its own), the
// place in the search's order of the first file found in it, and the names of its files that
// the list holds.
struct TFolder {
    std::string Path;
    TFileId Id;
    std::uint64_t FileDev = 0;
    std::uint32_t FirstFound = 0;
    TPackedNames Names;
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

struct TFileProbe {
    std::int64_t Size = -1;      // from the directory entry
    std::uint8_t MiddleByte = 0; // the byte at offset size / 2; 0 when none was read
    bool Probed = false;         // true only when MiddleByte was really read
};

// One found file, in 48 bytes: the list holds a million of them by value.
class TFindedFile {
public:
    [[no_unique_address]] TFileInfo Info;
    std::uint32_t FoundOrder = 0; // its place in the order the search found the files
    [[no_unique_address]] TFileProbe Probe;
    bool Selected = false;  // the user's mark for deletion
    bool Duplicate = false; // an earlier file of the same search has the same size and middle byte
    // Which file the search saw, and when it was last written then: only that file is deleted.
    std::uint64_t Ino = 0;
    std::int64_t ModifiedNs = 0;

    [[nodiscard]] TFileId Id() const { return {Info.Folder->FileDev, Ino}; }
};
static_assert(sizeof(TFindedFile) <= 48, "a list holds a million of them");

// What AttachToGrid needs of a grid: its row count and an object slot per cell.
class TGridObjects {
public:
    virtual ~TGridObjects() = default;
    [[nodiscard]] virtual int RowCount() const = 0;
    virtual void SetObject(int col, int row, TFindedFile* entry) = 0;
};

// How the list reaches the user; the window shows these as message boxes.
struct TListPrompts {
    // A file that cannot be opened is skipped; the user is told so.
    std::function<void(const std::string& text)> CannotOpen;
    // A marked file could not be deleted: true stops the deleting (Abort), false goes on (Ignore).
    std::function<bool(const std::string& text)> AbortDeleting;
};

[[nodiscard]] std::string CannotOpenMessage(const std::string& fileName);
[[nodiscard]] std::string CannotDeleteMessage(const std::string& fullName);

// Counts of the probed (size, middle byte) pairs of a search's files, so that the duplicate
// test takes constant time per file. A file that is not listed is always the first found of its
// pair (every later one is a copy, and copies are listed); the index remembers which it was.
class TProbeIndex {
public:
    void Add(const TFileProbe& probe);
    // A file found but not listed, or a listed one that left the list; the file is still there.
    void AddUnlisted(const TFileProbe& probe, std::uint32_t foundOrder);
    void Unlist(const TFileProbe& probe, std::uint32_t foundOrder);
    // A listed file is gone.
    void Remove(const TFileProbe& probe);
    void Clear();
    [[nodiscard]] bool Contains(const TFileProbe& probe) const { return Count(probe) > 0; }
    // How many files of the search that still exist have this size and middle byte.
    [[nodiscard]] std::uint32_t Count(const TFileProbe& probe) const;
    // The place in the search's order of the file with this size and middle byte that is not listed.
    [[nodiscard]] std::optional<std::uint32_t> UnlistedFile(const TFileProbe& probe) const;
    // The files that are not listed, alone.
    [[nodiscard]] TProbeIndex Unlisted() const;

private:
    struct TSlot {
        std::uint64_t Key = 0; // 0: never used
        std::uint32_t Count = 0;
        std::uint32_t Unlisted = 0; // found order + 1 of the file not listed; 0: none
    };
    [[nodiscard]] static std::uint64_t KeyOf(const TFileProbe& probe);

    TOpenTable<TSlot> FSlots;
};

// The results of one search. The list owns its entries; the grid only points at them.
class TListFindedFiles {
public:
    explicit TListFindedFiles(TListPrompts prompts = {});

    static constexpr char SelectedMark = '*';  // shown on a row the user marked
    static constexpr char DuplicateMark = '='; // shown on a flagged row that is not marked

    // Appends an entry for the file of this name in a folder of the list's; the folder keeps the
    // name, the entry the rest of what is given.
    TFindedFile& Add(TFolder& folder, std::string_view name, const TFindedFile& entry = {});
    // A file found but not listed (only copies are listed): it still counts in the duplicate
    // test of the files after it, as if it had been added and dropped again. Its folder is the
    // one interned last.
    void AddUnlisted(const TFileProbe& probe, const TFileId& id);
    // The list's record of a folder, for the files found in it that are on device fileDev.
    [[nodiscard]] TFolder& InternFolder(const std::string& path, const TFileId& id, std::uint64_t fileDev);
    [[nodiscard]] TFolder& InternFolder(const std::string& path, const TFileId& id)
    {
        return InternFolder(path, id, id.Dev);
    }

    // A file of the search that the list does not hold: where it is and which it is.
    struct TUnlistedFile {
        std::uint32_t FoundOrder;
        const TFolder* Folder;
        std::uint64_t Ino; // on the device of its folder record
    };
    // How many files of the search that still exist, listed or not, have this size and byte.
    [[nodiscard]] int LookAlikes(const TFileProbe& probe) const { return static_cast<int>(FIndex.Count(probe)); }
    // The first-found file of this size and byte, when it exists and is not listed.
    [[nodiscard]] std::optional<TUnlistedFile> UnlistedFile(const TFileProbe& probe) const;
    void Delete(int index);
    void Clear();
    [[nodiscard]] int Count() const { return static_cast<int>(FItems.size()); }
    [[nodiscard]] TFindedFile& Items(int index) { return FItems[static_cast<std::size_t>(index)]; }
    [[nodiscard]] const TFindedFile& Items(int index) const { return FItems[static_cast<std::size_t>(index)]; }
    void Sort(int (*compare)(const TFindedFile&, const TFindedFile&));
    // The order Sort(CompareByName) gives, found faster on large lists: most names differ in
    // their first bytes, which are compared without reaching into the entries.
    void SortByName();

    // The byte at the middle of the file, and whether it was really read. A file that cannot be
    // opened is reported through the prompts and gives (0, false).
    [[nodiscard]] std::pair<std::uint8_t, bool> ReadMiddleByte(const std::string& fileName) const;
    // The same for a probe already made (by the scanner) of the file folder + name.
    [[nodiscard]] std::pair<std::uint8_t, bool> AcceptProbe(const TMiddleByte& probe, std::string_view folder,
                                                            std::string_view name) const;
    // True when a file found earlier in this search, and not deleted since, has the same size
    // and middle byte. Only probed files take part, on either side: an empty or unreadable file
    // proves nothing.
    [[nodiscard]] bool IsDuplicate(const TFileProbe& probe) const;
    // Drops the entries that are not flagged; their files still count as found.
    void RemoveNotDuplicates();
    [[nodiscard]] int CountDuplicates() const;
    [[nodiscard]] int CountSelected() const;
    void ClearSelection();
    // Points the grid's slots of column col at the entries, row i (+1 below a header) at entry i.
    // Refuses an empty list, or a grid whose row count does not fit the list.
    bool AttachToGrid(TGridObjects& grid, int col, bool hasHeader);

    // Deletes the file of every marked entry once, in list order, and drops the entries of the
    // files that are gone. A file that cannot be deleted, or is no longer the file the search
    // found, is named to the user, who may stop there (its entry and every later one stay,
    // still marked) or go on.
    void DeleteSelected();
    // Deletes the file of one entry and drops the entry; false, and nothing changed, when the
    // file could not be deleted or is no longer the file the search found.
    [[nodiscard]] bool DeleteFileAt(int index);

private:
    // After deletions: a file stays flagged only while a file found before it with the same size
    // and middle byte still exists, listed or not.
    void RefreshDuplicates();

    // Puts the entries in a new order: entry i becomes the one that stood at from(i).
    template <class From>
    void Reorder(From from);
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
    TProbeIndex FIndex; // probes of the found files that still exist, listed or not
    std::vector<std::unique_ptr<TFolder>> FFolders; // in the order their first files were found
#pragma pack(push, 4)
    struct TUnlisted {
        std::uint32_t FoundOrder;
        std::uint64_t Ino;
    };
#pragma pack(pop)
    TBlocks<TUnlisted> FUnlisted; // the probed files not listed, by found order
    std::uint32_t FFound = 0; // files added since the list was last cleared
    TListPrompts FPrompts;
};

// Byte order of the names (unsigned, case-sensitive, a prefix first); the folder plays no part.
[[nodiscard]] int CompareByName(const TFindedFile& a, const TFindedFile& b);
