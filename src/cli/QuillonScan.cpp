// quillon-scan: Quillon's search without a window. Same walk, probe, duplicate test, filter and
// sort as the window; one line per listed file, in the order the grid shows them.
#include "Allocation.h"
#include "FileOps.h"
#include "InsideFolder.h"
#include "KeepCopies.h"
#include "Matches.h"
#include "RowVerdict.h"
#include "Search.h"
#include "Verifier.h"

#include <cerrno>
#include <cstring>
#include <iostream>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace {

constexpr int ExitFailed = 1;     // the list (or the help) could not be written, or memory ran out
constexpr int ExitUsage = 2;      // bad arguments, or no such folder
// Returned only after the list was written whole: a failed write gives 1 even when folders could
// not be searched as well.
constexpr int ExitIncomplete = 3; // the list was written, but some folders or files could not be read

// Printed after every refusal on stderr, and as the first line of --help on stdout.
constexpr std::string_view kUsage = "usage: quillon-scan FOLDER [--ext=EXT] [--no-recursive] [--all] [--audio] "
                                    "[--verify [--keep=KEPT]] [--matches] [--print0]";
// Files read at once when verifying: enough to keep a disk busy.
constexpr unsigned VerifyThreads = 4;

constexpr std::string_view kHelp = R"(
Lists the likely copies among the files of one extension in a folder tree, as the Quillon
window does: a file is flagged "=" when a file found earlier in the same search has the same
size and the same byte at its middle; the first-found file of a group is never flagged.

  --ext=EXT        the extension to search (default mp3); --ext= searches names without one
  --no-recursive   search FOLDER alone, not its subfolders
  --all            list every matching file, not only the flagged ones
  --audio          with --ext=mp3 or --ext=flac, look past the files' tags: such a file is
                   flagged when a file found earlier has audio of the same length with the same
                   byte at its middle, whatever its tags and its size (a re-tagged copy); a file
                   whose audio cannot be told, and every file of another extension, is tested by
                   its size and middle byte. With --keep, proven same audio
                   counts as a copy. Another encode or format of a song is other audio: never
                   found the same
  --verify         read the flagged files and the files they look like, and mark each flagged
                   one "=" when its bytes are those of its match, "a" when its audio is (an
                   MP3 or FLAC file re-tagged: every byte outside its tags is identical, so
                   the music is the same; the tags are ID3v2, ID3v1, APEv2 and Lyrics3v2, and
                   a FLAC's comment, picture, padding, seek-table, cue-sheet and application
                   blocks), "~" when it only looks like it (same size and middle byte, other
                   contents), "?" when it could not be read, or it or a file it looks like
                   changed while the search ran. A tag counts only where nothing in it could
                   be played; a file whose audio a player would not play (fewer than two MP3
                   frames of sound in a row, free format) is compared whole
  --keep=KEPT      with --verify: print only the files that keeping the copies in the folder
                   KEPT would mark, listed or not, each with the mark "x": of every content the
                   reading found (files holding the same bytes) with a file inside KEPT at any
                   depth, listed or not, every file outside it; with --audio, files holding the
                   same audio count as one content. Files that only look alike, hold the same
                   audio under other tags (without --audio) or could not be read are never among
                   them, and each content keeps a file inside KEPT. Nothing is deleted
  --matches        add a fourth field to every line: the full name of the flagged file's match
                   (empty for a file that is not flagged): with --verify the earliest-found file
                   holding the same bytes, else the earliest-found one with the same audio;
                   otherwise the earliest-found file of the same size and middle byte
  --print0         end each field with a NUL byte instead of a tab or newline
  --help           show this text

Each listed file is one line: the mark ("=" or nothing), a tab, the name, a tab, the folder,
sorted by name. A file that cannot be opened is named on stderr ("cannot be opened: skipped")
and the search goes on.
Hidden files and folders are skipped and symbolic links are never followed.

Exit status: 0 when the list was written whole; 1 when it could not be written (a full disk, or
a closed pipe while SIGPIPE is ignored) or memory ran out; 2 on bad arguments or a folder that
does not exist; 3 when some folders below FOLDER could not be searched, or a file found earlier
could not be read again when a later file of its size was found (each is named on stderr): the
list lacks their files, or copies of them. A pipe closed early (quillon-scan ... | head) ends it
by SIGPIPE, as it ends other commands: status 141 in a shell.
)";

// The initial values are those of a run given only a folder: mp3 files, subfolders included,
// flagged files alone.
struct TOptions {
    std::string Folder;
    std::string Extension = "mp3";
    bool Recursive = true;
    bool OnlyDuplicates = true;
    bool Audio = false; // same music with other tags
    bool Verify = false;
    bool Matches = false;
    bool Print0 = false;
    bool Help = false;
    // Being optional, it tells a missing --keep from an empty "--keep=", which counts as given and
    // goes through the same checks as a named folder.
    std::optional<std::string> Keep; // the folder whose copies are kept
};

// Reports a refusal and returns its exit code, so that a caller can hand it straight on. It writes
// to stderr, which keeps stdout for the list alone.
int Usage(std::string_view problem)
{
    std::cerr << "quillon-scan: " << problem << '\n' << kUsage << '\n';
    return ExitUsage;
}

// The options, or the exit code of a refusal.
std::optional<TOptions> ParseArguments(int argc, char** argv, int& exitCode)
{
    // When an option is given twice, the later one holds: "--ext=mp3 --ext=flac" searches flac. A
    // second folder is refused instead.
    TOptions options;
    bool haveFolder = false;
    // argv[0] is the program's own name, so the arguments start at 1.
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        // The known options are tested before the general test for a leading "-", which refuses
        // whatever is left: "--ext" without its "=" ends there. A lone "-" passes as a folder
        // name, while a folder called "-x" has to be given as "./-x".
        if (arg == "--help" || arg == "-h")
            options.Help = true;
        else if (arg.starts_with("--ext="))
            options.Extension = arg.substr(6);
        else if (arg == "--no-recursive")
            options.Recursive = false;
        else if (arg == "--all")
            options.OnlyDuplicates = false;
        else if (arg == "--audio")
            options.Audio = true;
        else if (arg == "--verify")
            options.Verify = true;
        else if (arg == "--matches")
            options.Matches = true;
        else if (arg == "--print0")
            options.Print0 = true;
        else if (arg.starts_with("--keep="))
            options.Keep = arg.substr(7);
        else if (arg.starts_with("-") && arg != "-") {
            // This returns at once, so a bad argument is refused even when --help stands before or
            // after it.
            exitCode = Usage("unknown option " + std::string(arg));
            return std::nullopt;
        } else if (haveFolder) {
            exitCode = Usage("only one FOLDER can be searched");
            return std::nullopt;
        } else {
            options.Folder = arg;
            haveFolder = true;
        }
    }
    // Help needs no folder. In every other case the options returned have a Folder that was given
    // on the command line.
    if (!options.Help && !haveFolder) {
        exitCode = Usage("no FOLDER given");
        return std::nullopt;
    }
    // Tested after the loop, so that --keep may stand before --verify. Run builds the matches
    // whenever --verify is set, so this check also ensures that KeptOut has matches to work from.
    if (!options.Help && options.Keep && !options.Verify) {
        exitCode = Usage("--keep needs --verify: only the copies reading found are marked");
        return std::nullopt;
    }
    return options;
}

// Meant for a flagged entry: Print does not call it for the others, whose mark stays empty.
// Without --verify nothing was read, so the mark tells only that the file was flagged.
char MarkOf(const TFindedFile& entry, const TMatches& matches, bool verified)
{
    if (!verified)
        return TListFindedFiles::DuplicateMark;
    // An entry for which no content is known counts as Unverified and gets "?", never "=".
    switch (matches.ContentOf(entry).value_or(TContent::Unverified)) {
    case TContent::Same:
        return TListFindedFiles::DuplicateMark;
    case TContent::SameAudio:
        return 'a';
    case TContent::Differs:
        return '~';
    case TContent::Unreadable:
    case TContent::Changed:
    case TContent::Unverified:
        break;
    }
    // Reached by the three cases that break above: whatever reading could not settle has one mark.
    return '?';
}

// Writes all of text to standard output; false, with errno set, when a write fails.
bool WriteOut(std::string_view text)
{
    // write may take only part of what it is given, as a pipe often does: of 10 bytes it may take
    // 4, and the next round offers the other 6. An empty text succeeds without any call.
    while (!text.empty()) {
        const ssize_t n = ::write(STDOUT_FILENO, text.data(), text.size());
        // A signal came before any byte was written, so the same bytes are offered again.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        text.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// The mark keeping the copies in a folder gives the files it would mark.
constexpr char KeepMark = 'x';

// The files that keeping the copies in the folder would mark, listed or not: those not listed are
// listed now. Their matches are the files that stay, inside the folder.
std::vector<int> KeptOut(TListFindedFiles& files, TMatches& matches, const std::string& kept)
{
    // The folder goes through SearchFolder just as the searched one does in Run, so both paths
    // have the same form. The lambda below holds this object by reference, so it must live until
    // KeepIn is done.
    TInsideFolder inside(SearchFolder(kept));
    const auto holds = [&](const TFolder& folder) { return inside.Holds(folder.Path, folder.Id); };
    // What to mark is worked out first, from the matches as the reading left them. Only then does
    // KeepIn turn the matches towards the files inside the folder.
    const TKeepCopies keep = KeepCopiesIn(files, matches, holds);
    matches.KeepIn(holds);
    // Cleared first, so that after ApplyTo the selected rows are exactly those that keeping the
    // folder marks.
    files.ClearSelection();
    keep.ApplyTo(files);
    std::vector<int> rows;
    // The rows are gathered only now, because ApplyTo may list further files: indexes or a count
    // taken earlier would not fit the list any more.
    for (int i = 0; i < files.Count(); ++i) {
        if (files.Items(i).Selected)
            rows.push_back(i);
    }
    return rows;
}

// The listed files, a line each, or with --keep those it would mark; false, with errno set, when
// the list could not be written whole.
bool Print(TListFindedFiles& files, TMatches& matches, const TOptions& options)
{
    // With --print0 a field and a line end alike, so a reader has to count: three fields a file,
    // or four with --matches.
    const char fieldEnd = options.Print0 ? '\0' : '\t';
    const char lineEnd = options.Print0 ? '\0' : '\n';
    std::vector<int> rows;
    // KeptOut changes the list, so it comes before any reference to an entry is taken in the loop
    // below.
    if (options.Keep) {
        rows = KeptOut(files, matches, *options.Keep);
    } else {
        for (int i = 0; i < files.Count(); ++i)
            rows.push_back(i);
    }
    std::string out;
    for (const int i : rows) {
        const TFindedFile& entry = files.Items(i);
        // With --keep each row printed is one to mark, whether or not the search flagged it.
        // Otherwise an entry that is not flagged, as --all lists them, adds no mark and its line
        // starts with the separator.
        if (options.Keep)
            out += KeepMark;
        else if (entry.Duplicate)
            out += MarkOf(entry, matches, options.Verify);
        out += fieldEnd;
        out += entry.Info.Name();
        out += fieldEnd;
        out += entry.Info.Path();
        if (options.Matches) {
            // The separator is written even when there is no match, so that every line has the
            // same number of fields.
            out += fieldEnd;
            if (const auto match = RowMatchOf(entry, matches))
                out += match->Name;
        }
        out += lineEnd;
        // Output is gathered and written once it passes 65536 bytes, which saves a system call for
        // each line and keeps memory bounded on a long list.
        if (out.size() > (1 << 16)) {
            if (!WriteOut(out))
                return false;
            out.clear();
        }
    }
    // Writes what remains below that limit. For an empty list there is nothing to write, and that
    // is a success.
    return WriteOut(out);
}

int Run(int argc, char** argv)
{
    int exitCode = 0;
    const std::optional<TOptions> options = ParseArguments(argc, argv, exitCode);
    if (!options)
        return exitCode;
    // Answered before the folders are looked at, since Folder may be empty here.
    if (options->Help) {
        if (WriteOut(std::string(kUsage) + '\n' + std::string(kHelp)))
            return 0;
        std::cerr << "quillon-scan: cannot write the help: " << std::strerror(errno) << '\n';
        return ExitFailed;
    }
    // Both folders are checked before the search starts, so a mistyped --keep is refused at once
    // and not after a long scan.
    if (!DirectoryExists(options->Folder))
        return Usage("no such folder: " + options->Folder);
    if (options->Keep && !DirectoryExists(*options->Keep))
        return Usage("no such folder: " + *options->Keep);

    // The handlers set below hold this list, the options and the incomplete flag by reference. All
    // of them live in this function and so outlast Execute, which calls the handlers.
    TListFindedFiles files;
    // Set before the scan is prepared and run, as it decides how files are compared.
    files.SameMusic = options->Audio;
    TVrDirScan scan;
    scan.Path = SearchFolder(options->Folder);
    scan.Mask = SearchMask(options->Extension);
    scan.Recursive = options->Recursive;
    ReadWhereSizesRepeat(scan, files);
    scan.OnLocate = [&](const std::string& path, const TSearchRec& rec, bool&) {
        // Nobody is asked: the search goes on, as the window's would once answered.
        if (rec.CannotOpen)
            std::cerr << "quillon-scan: cannot be opened: skipped: " << path << rec.Name << '\n';
        // A file that cannot be opened is handed on like any other after the message, and the
        // search is not stopped.
        LocateFile(files, path, rec, options->OnlyDuplicates);
    };
    // Set by a folder that could not be searched and by a file that could not be read again. A
    // file skipped because it cannot be opened, or one left aside, is only named on stderr and
    // leaves the exit status as it is.
    bool incomplete = false;
    scan.OnFolderFailed = [&](const TFolderFailure& failure) {
        // The error number comes with the failure, since errno may have changed by the time this
        // runs.
        std::cerr << "quillon-scan: cannot search " << failure.Path << ": " << std::strerror(failure.Error) << '\n';
        incomplete = true;
    };
    // Hidden, and so never listed: said, so that nothing stays out of sight.
    scan.OnLeftAside = [](const TLeftAside& file) {
        std::cerr << "quillon-scan: left aside by an interrupted Delete: " << file.Folder << file.Name << '\n';
    };
    // Its copies found after it cannot be flagged: the list may miss some.
    scan.OnReadFailed = [&](const TReadFailure& failure) {
        std::cerr << "quillon-scan: cannot read again " << ReadFailureName(failure) << ": " << failure.Why << '\n';
        incomplete = true;
    };
    scan.Execute();
    // Comes after the whole walk and before the matches are built, so that they are built from the
    // finished list.
    FinishSearch(files, options->OnlyDuplicates);
    // The flagged files' matches: their names, and with --verify what the files hold.
    TMatches matches;
    // Without either option the matches stay empty, and Print does not need them: MarkOf returns
    // before asking, and the match field is not written.
    if (options->Verify || options->Matches) {
        matches.Build(files);
        // For --matches alone the names are enough, so the files' contents are left unread.
        TVerifier::VerifyNow(matches, VerifyThreads,
                             options->Verify ? TVerifier::TWork::Contents : TVerifier::TWork::NamesOnly);
    }
    if (!Print(files, matches, *options)) {
        std::cerr << "quillon-scan: cannot write the list: " << std::strerror(errno) << '\n';
        return ExitFailed;
    }
    // The list is out by now, so a gap in the search shows in the status alone: one unreadable
    // subfolder gives 3 with every other match printed.
    return incomplete ? ExitIncomplete : 0;
}

} // namespace

int main(int argc, char** argv)
{
    // Called before Run, so that it precedes the allocations of the search.
    TuneAllocation();
    try {
        return Run(argc, argv);
    } catch (const std::bad_alloc&) {
        // bad_alloc derives from std::exception, so its handler has to stand first or the general
        // one would take it. Both fall through to the failure code below.
        std::cerr << "quillon-scan: out of memory\n";
    } catch (const std::exception& error) {
        std::cerr << "quillon-scan: " << error.what() << '\n';
    }
    return ExitFailed;
}
