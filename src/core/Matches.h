#pragma once

#include "FileId.h"
#include "PackedNames.h"
#include "uQuillonAux.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

// What is known of a flagged file's contents, beside its match's.
enum class TContent : std::uint8_t {
    Unverified, // not read yet, or a file it could be a copy of changed since the search
    Same,       // byte for byte the same as its match
    Differs,    // no other file that looks like it holds the same bytes or audio
    Unreadable, // it, or every file it could be a copy of, could not be read
    SameAudio,  // the same audio as its match (an MP3 or FLAC file), but other tags
    Changed,    // it is no longer the file the search found: what it holds is not known
};

// How a file stands beside the file the search found under its name.
enum class TSinceSearch : std::uint8_t {
    Unchanged,
    Changed, // another file under its name, or the file rewritten, or its attributes changed
    Gone,    // nothing is left under its name, or its folder is gone
};

// How a found file stands now, as a look tells (nothing is read).
[[nodiscard]] TSinceSearch SinceSearch(const TFoundFile& file);

// How another file of a group stands to a file, as far as reading told.
enum class TKinship : std::uint8_t {
    Same,    // the same bytes
    Other,   // other bytes
    Unknown, // not read yet, or either could not be read
    Changed, // the other file changed since the search: it may hold anything
    Gone,    // the other file is gone
};

// The look-alike groups still to be read, as plain values that the reading threads own:
// nothing in them points into the list. Folders and names are held once, so that a hundred
// thousand files cost a few megabytes.
struct TGroupFiles {
    struct TFolderRef {
        std::string Path; // ends in "/"
        TFileId Id;
    };
    struct TFile {
        TFileIdentity Identity;
        std::uint32_t FoundOrder = 0;
        std::uint32_t Folder = 0; // in Folders
        std::uint32_t NameAt = 0; // in Names; 0: a file not listed whose name is not known yet
    };

    std::vector<TFolderRef> Folders;
    TPackedNames Names;
    std::vector<TFile> Files;        // group after group, each in found order
    std::vector<std::size_t> Starts; // where each group starts, and the end of the last

    [[nodiscard]] std::size_t GroupCount() const { return Starts.empty() ? 0 : Starts.size() - 1; }
    [[nodiscard]] TFoundFile Found(const TFile& file) const
    {
        const TFolderRef& folder = Folders[file.Folder];
        return {folder.Path, folder.Id, Names.At(file.NameAt), file.Identity};
    }
};

// What reading found of one file of a group.
struct TFileContent {
    std::uint32_t FoundOrder = 0;
    std::string Name;  // the name a file not listed was found under; empty when not looked for
    bool Read = false; // its contents were looked at (not only its name)
    bool Readable = false;
    std::uint32_t SameAs = 0;  // the earliest-found file of its group holding the same bytes: itself when none
    bool HasAudio = false;     // an MP3 or FLAC file whose audio was made out
    std::uint32_t AudioAs = 0; // the earliest-found file of its group with the same audio: itself when none
    // Not the file the search found any more (Read, and nothing else known), found when it was to
    // be read: never "could not be read", since it was not.
    TSinceSearch Since = TSinceSearch::Unchanged;
};

// A file of the groups, and where it is: what a look tells is still the file that was read.
struct TMatchFile {
    std::uint32_t FoundOrder = 0;
    std::string Folder; // ends in "/"
    TFileId FolderId;
    std::string Name;
    TFileIdentity Identity;
    [[nodiscard]] TFoundFile Found() const { return {Folder, FolderId, Name, Identity}; }
};

// The look-alikes of one search, and for each flagged file its match: among the other files that
// look like it (that still exist, listed or not, found before it or after it), the earliest-found
// one holding the same bytes; when none does, the earliest-found one with the same audio (a
// re-tagged copy of an MP3 or FLAC file); when none has, the earliest-found one. Once the user
// kept the copies in a folder, a file there is the match before the earliest found: it is the
// one that stays. A file's verdict thus comes from its content: a copy of a file found after it
// is called a copy, not a look-alike, and of the file that stays. What reading taught
// is kept across rebuilds, so that after deletions the matches follow without reading anything
// again.
// Files are known by their found order and where they are, never by where the list keeps them.
class TMatches {
public:
    // Groups the look-alikes of the list as it is now; the list must outlive the groups.
    void Build(const TListFindedFiles& files);
    // Forgets everything: a new search.
    void Clear();
    // The folder whose files stay: of each content, a file inside it is the match of the others.
    // inside tells whether a folder of the list's lies inside it. Kept across rebuilds.
    void KeepIn(const std::function<bool(const TFolder&)>& inside);
    // No folder is kept: the earliest-found file of each content stays.
    void KeepNone();
    // Whether the list's search looked for the same music with other tags.
    [[nodiscard]] bool SameMusic() const { return FFiles != nullptr && FFiles->SameMusic; }
    // Whether the file of this found order lies in the folder kept.
    [[nodiscard]] bool Kept(std::uint32_t foundOrder) const;

    struct TMatch {
        TContent Content;
        // The match's full name; for a file not listed whose name is not found yet, its folder
        // followed by "…".
        std::string Name;
        std::uint32_t FoundOrder = 0; // the match's
    };
    // The match of a flagged file; nothing for a file that is not flagged.
    [[nodiscard]] std::optional<TMatch> MatchOf(const TFindedFile& entry) const;
    // The same without the name, for painting many rows.
    [[nodiscard]] std::optional<TContent> ContentOf(const TFindedFile& entry) const;
    // Whether a file found before this flagged file, still the one the search found, was read to
    // hold the same bytes: then it is not the earliest found of its content.
    [[nodiscard]] bool HeldEarlier(const TFindedFile& entry) const;
    // The same for audio: a file found before it, still the one found, was read to have the same
    // audio (an MP3 or FLAC file, under any tags, or the same bytes).
    [[nodiscard]] bool AudioHeldEarlier(const TFindedFile& entry) const;

    // The groups not read yet, as plain values for the verifier.
    [[nodiscard]] TGroupFiles Unverified() const;
    // What the verifier found; files of other groups or searches are not asked for.
    void Learn(const std::vector<TFileContent>& contents);
    // A look found a file no longer the one the search found: what reading taught of it is
    // forgotten for good, and the verdicts that rested on it with it.
    void LearnChanged(std::uint32_t foundOrder, TSinceSearch how);

    // A file of the groups, as a file to look at; nothing for a file of no group, or one whose
    // name is not known.
    [[nodiscard]] std::optional<TMatchFile> FileOf(std::uint32_t foundOrder) const;
    // Which file of the groups the search saw under this found order, its name known or not.
    [[nodiscard]] std::optional<TFileIdentity> IdentityOf(std::uint32_t foundOrder) const;
    // As FileOf, with an empty name for a file not listed whose name is not known yet.
    [[nodiscard]] std::optional<TMatchFile> PlaceOf(std::uint32_t foundOrder) const;
    struct TLookAlike {
        std::uint32_t FoundOrder;
        TKinship Kinship;
    };
    // The other files of the group of the file of this found order (none for a file of no group),
    // each with how it stands to it.
    [[nodiscard]] std::vector<TLookAlike> LookAlikesOf(std::uint32_t foundOrder) const;
    // How the file of the other found order stands to the file of this one, both of one group.
    [[nodiscard]] TKinship KinshipOf(std::uint32_t foundOrder, std::uint32_t other) const;
    // The group of the file of this found order; nothing for a file of no group.
    [[nodiscard]] std::optional<std::size_t> GroupOfFile(std::uint32_t foundOrder) const;
    // The found orders of a group's files.
    [[nodiscard]] std::vector<std::uint32_t> FilesOfGroup(std::size_t group) const;
    // The earliest-found file known, by reading, to hold the same bytes as the file of this found
    // order: itself when none is known. Files of one content give one answer.
    [[nodiscard]] std::uint32_t SameBytesAs(std::uint32_t foundOrder) const;
    // The same for audio: the earliest-found file known to have the same audio (an MP3 or FLAC
    // file, under any tags); itself when none is known.
    [[nodiscard]] std::uint32_t SameAudioAs(std::uint32_t foundOrder) const;
    // Its content as the search with "same music with other tags" counts it: the same audio for a
    // file whose audio was made out, else the same bytes.
    [[nodiscard]] std::uint32_t SameMusicAs(std::uint32_t foundOrder) const;

    // A file of a look-alike group, as the rules over contents see it.
    struct TGroupFile {
        std::uint32_t FoundOrder = 0;
        std::uint32_t Folder = 0; // the list's folder record
        bool Listed = false;
    };
    // Calls back once for each content the reading found (the files of a group read whole that
    // hold the same bytes, two or more, in found order; with sameMusic, the same audio where it
    // was made out: see SameMusicAs) with verified true, and once for each group not read whole
    // yet, with all its files and verified false.
    void ForEachContent(bool sameMusic,
                        const std::function<void(std::span<const TGroupFile> files, bool verified)>& visit) const;

    // The flagged files of the groups, and how many of them have been verified.
    [[nodiscard]] int Flagged() const { return FFlagged; }
    [[nodiscard]] int Verified() const { return FVerified; }

private:
    struct TMember {
        std::uint32_t FoundOrder = 0;
        std::uint32_t Folder = 0; // the list's folder record
        std::uint32_t NameAt = 0; // in the folder's names; 0: a file not listed
        std::uint64_t Ino = 0;
        std::uint64_t Stamp = 0;
        // As the search saw it: files known by their audio look alike at any size.
        std::int64_t Size = 0;
    };
    struct TKnown {
        bool Readable;
        std::uint32_t SameAs;
        bool HasAudio;
        std::uint32_t AudioAs;
        TSinceSearch Since;
    };
    using TResolved = std::pair<TContent, const TMember*>;
    // What is told of a member, worked out for its whole group at once whenever what is known of
    // the group changes: a row's verdict then costs as much in a group of a thousand as of two.
    struct TSettled {
        TContent Content = TContent::Unverified;
        std::uint32_t Match = 0;       // the member it is told a copy, or a look-alike, of
        bool HeldEarlier = false;      // see HeldEarlier
        bool AudioHeldEarlier = false; // see AudioHeldEarlier
    };

    [[nodiscard]] std::optional<std::size_t> MemberOf(std::uint32_t foundOrder) const;
    [[nodiscard]] std::size_t GroupOf(std::size_t member) const;
    [[nodiscard]] bool GroupRead(std::size_t group) const;
    [[nodiscard]] int FlaggedIn(std::size_t group) const;
    // The match of member m and what is known of it; nothing when m is first in its group.
    [[nodiscard]] std::optional<TResolved> Resolve(std::size_t member) const;
    // Works out what is told of each member of a group, or of every group.
    void Settle(std::size_t group);
    void SettleAll();
    [[nodiscard]] std::optional<TResolved> Resolve(const TFindedFile& entry) const;
    // A member's name in its folder: listed, or found by the verifier; nothing when not found yet.
    [[nodiscard]] std::optional<std::string_view> KnownName(const TMember& member) const;
    [[nodiscard]] std::string NameOf(const TMember& member) const;
    [[nodiscard]] std::optional<TMatchFile> FileOfMember(std::size_t member) const;
    [[nodiscard]] bool KeptMember(const TMember& member) const;
    void CountVerified();

    const TListFindedFiles* FFiles = nullptr;
    std::vector<TMember> FMembers;                               // group after group, each in found order
    std::vector<std::size_t> FGroupStarts;                       // and the end of the last
    std::vector<std::pair<std::uint32_t, std::size_t>> FByOrder; // found order -> member, sorted
    std::unordered_map<std::uint32_t, TKnown> FKnown;            // by found order
    std::unordered_map<std::uint32_t, std::string> FNames;       // of files not listed, by found order
    std::vector<bool> FGroupsRead;
    std::vector<std::uint32_t> FKeptFolders; // the list's folder records inside the folder kept, sorted
    std::vector<TSettled> FSettled;          // by member
    int FFlagged = 0;
    int FVerified = 0;
};
