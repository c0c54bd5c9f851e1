/*
 * Carries out the clean-up commands on the list of found files and reports each outcome. The list
 * and the matches are held by reference, while the grid and the status line are reached only
 * through the callbacks in FWindow. A marking command works out its result first, then changes the
 * list and the matches, and last tells the window what to redraw. Removals are recorded one by
 * one; a failed record sets a flag that stays up until TellUnrecordedRemovals reports it.
 */
#include "CleanupCommands.h"

#include "Application.h"
#include "CopiedPaths.h"
#include "FileNames.h"
#include "InsideFolder.h"
#include "KeepCopies.h"
#include "ListCsv.h"
#include "Matches.h"
#include "RemovalLog.h"
#include "RowVerdict.h"
#include "VerifiedCopies.h"
#include "uQuillon.h"
#include "uQuillonAux.h"

#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QMimeData>

#include <memory>
#include <stdexcept>
#include <vector>

namespace {

// "1 copy", "2,431 copies": one of two texts, with the count grouped as the counters are.
QString Counted(std::size_t n, const char* one, const char* many)
{
    // Zero takes the plural text, as in "0 copies".
    return QString::fromLatin1(n == 1 ? one : many).arg(GroupedNumber(n));
}

// What a marking command adds about the rows it could not judge yet.
QString LeftUnverified(int n)
{
    if (n == 0)
        return {};
    return QStringLiteral("; ") + Counted(static_cast<std::size_t>(n), "%1 row not verified yet was left alone",
                                          "%1 rows not verified yet were left alone");
}

// What keeping a folder adds about the files it listed to mark them.
QString ShownNow(std::size_t n)
{
    if (n == 0)
        return {};
    return Counted(n, " (%1 was not listed: it is shown now)", " (%1 were not listed: they are shown now)");
}

// What keeping a folder adds about the marks it did not reach.
QString MarksKept(int n)
{
    if (n == 0)
        return {};
    return QStringLiteral("; ") + Counted(static_cast<std::size_t>(n), "%1 row keeps its mark from before",
                                          "%1 rows keep their marks from before");
}

// A folder as the status line names it: its own name and a "/".
QString FolderShown(const std::string& folder)
{
    // Slashes at the end are skipped first. For "/music/old/" end is 9, the "d"; the slash before
    // the name is at 6, so from is 7 and the three characters "old" are shown as "old/".
    const std::size_t end = folder.find_last_not_of('/');
    // An empty path or one made of slashes alone has no name to show.
    if (end == std::string::npos)
        return QStringLiteral("/");
    const std::size_t slash = folder.rfind('/', end);
    // A path without a slash before its last name is shown from its start.
    const std::size_t from = slash == std::string::npos ? 0 : slash + 1;
    return DisplayName(folder.substr(from, end + 1 - from)) + QLatin1Char('/');
}

} // namespace

TCleanupCommands::TCleanupCommands(TListFindedFiles& files, TMatches& matches, TPrompts prompts,
                                   std::string removalLogName, TCleanupWindow window)
    : FFiles(files), FMatches(matches), FPrompts(std::move(prompts)), FRemovalLogName(std::move(removalLogName)),
      FWindow(std::move(window))
{
}

void TCleanupCommands::KeepFolder()
{
    const std::optional<int> current = FWindow.CurrentEntry();
    const QString start = current ? FromBytes(FFiles.Items(*current).Info.Path()) : QString();
    const std::optional<QString> chosen =
        FPrompts.SelectDirectory(QStringLiteral("Keep the Copies in a Folder"), start);
    if (!chosen)
        return;
    const std::string folder = ToBytes(*chosen);
    // One test serves both KeepCopiesIn and KeepIn, so the marks and the matches go by the same
    // idea of which files lie in the folder.
    TInsideFolder inside(folder);
    const auto holds = [&](const TFolder& f) { return inside.Holds(f.Path, f.Id); };
    // Worked out from the matches as they stand before KeepIn changes them; the result reaches the
    // list with ApplyTo.
    const TKeepCopies keep = KeepCopiesIn(FFiles, FMatches, holds);
    // The files there stay: each copy is told a copy of one of them.
    FMatches.KeepIn(holds);
    // Without new rows the entries keep their places, so refreshing marks and verdicts is enough.
    if (keep.Shown.empty()) {
        keep.ApplyTo(FFiles);
        FWindow.MarksChanged();
        FWindow.VerdictsChanged();
    } else {
        // Rows come in: the current row stays on its file.
        const std::uint32_t file = current ? FFiles.Items(*current).FoundOrder : 0;
        FWindow.ReleaseRows(); // before the entries move
        keep.ApplyTo(FFiles);
        FWindow.RowsChanged();
        // The index in current may belong to another file now, so the entry is found again by its
        // FoundOrder, which was read before the list changed. Without a current row the loop does
        // not run.
        for (int i = 0; current && i < FFiles.Count(); ++i) {
            if (FFiles.Items(i).FoundOrder == file)
                FWindow.MakeCurrent(i);
        }
        FWindow.ShowMatch();
    }
    // This comes after ShowMatch because both write to the status line and the command's outcome
    // is to be the text that remains. All five texts go into one arg call, so a "%1" within a
    // folder's name is not taken for a placeholder.
    FWindow.ShowMessage(QStringLiteral("Marked %1 outside %2%3%4%5")
                            .arg(Counted(keep.Marks.size(), "%1 copy", "%1 copies"), FolderShown(folder),
                                 ShownNow(keep.Shown.size()), LeftUnverified(keep.NotVerified),
                                 MarksKept(keep.MarksKept)));
}

void TCleanupCommands::MarkVerified()
{
    const TVerifiedCopies verified = VerifiedCopies(FFiles, FMatches);
    verified.MarkOnlyThem(FFiles);
    // The first-found files stay now, whatever folder was kept before.
    FMatches.KeepNone();
    // Both refreshes wait until KeepNone has run, since the verdicts shown depend on which files
    // stay.
    FWindow.MarksChanged();
    FWindow.VerdictsChanged();
    // Of each content the first found is the match, and the one left unmarked.
    FWindow.ShowMessage(QStringLiteral("Marked %1%2%3")
                            .arg(Counted(verified.Copies.size(), "%1 verified copy", "%1 verified copies"),
                                 verified.Copies.empty() ? QString() : QStringLiteral("; the first-found files stay"),
                                 LeftUnverified(verified.NotVerified)));
}

void TCleanupCommands::GoToMatch()
{
    const std::optional<int> current = FWindow.CurrentEntry();
    if (!current)
        return;
    const TRowVerdict verdict = VerdictOf(FFiles.Items(*current), FMatches);
    // An empty MatchOrder means there is no file to go to, which is told apart from a match that
    // is known but has no row.
    if (!verdict.MatchOrder) {
        FWindow.ShowMessage(QStringLiteral("No match is known for this file"));
        return;
    }
    // MatchOrder holds the match's FoundOrder, not its index, so the list has to be searched. If
    // no entry carries it, the loop runs out and the message below names the match instead.
    for (int i = 0; i < FFiles.Count(); ++i) {
        if (FFiles.Items(i).FoundOrder == *verdict.MatchOrder) {
            FWindow.MakeCurrent(i);
            return;
        }
    }
    FWindow.ShowMessage(QStringLiteral("The match is not listed: %1").arg(DisplayName(verdict.Match)));
}

void TCleanupCommands::CopyPaths()
{
    std::vector<std::string> names;
    for (const int i : FWindow.ChosenEntries())
        names.push_back(FFiles.Items(i).Info.FullName());
    // With nothing chosen the clipboard keeps what it held.
    if (names.empty())
        return;
    const TCopiedPaths copied = CopiedPaths(names);
    // The same files are offered in two forms, as text and as a URI list, and the program that
    // pastes picks one. Until release hands it over, the unique_ptr frees the data if a step in
    // between throws.
    auto clip = std::make_unique<QMimeData>();
    clip->setText(QString::fromUtf8(copied.Text.data(), static_cast<qsizetype>(copied.Text.size())));
    clip->setData(QStringLiteral("text/uri-list"),
                  QByteArray(copied.UriList.data(), static_cast<qsizetype>(copied.UriList.size())));
    QGuiApplication::clipboard()->setMimeData(clip.release()); // the clipboard owns it
    QString said = Counted(names.size(), "Copied %1 path", "Copied %1 paths");
    if (copied.Escaped > 0)
        said += QStringLiteral("; ") +
                Counted(static_cast<std::size_t>(copied.Escaped),
                        "%1 name holds characters that cannot be pasted as it is: it is written escaped",
                        "%1 names hold characters that cannot be pasted as they are: they are written escaped");
    FWindow.ShowMessage(said);
}

void TCleanupCommands::SaveList()
{
    // The home folder is suggested only until a name has been chosen; after that the dialog starts
    // from the last choice.
    if (FListName.isEmpty())
        FListName = QDir::homePath() + QStringLiteral("/quillon-list.csv");
    const std::optional<QString> name =
        FPrompts.SaveFileName(QStringLiteral("Save the List"), FListName, QStringLiteral("CSV files (*.csv)"));
    if (!name)
        return;
    // Kept before the write is tried, so after a failed save the dialog offers the same name
    // again.
    FListName = *name;
    const std::string fileName = ToBytes(*name);
    if (!SaveListAs(fileName, FFiles, FMatches)) {
        // The exception is not thrown, it only carries the text. ShowErrorReport adds the full
        // stop, so the text ends without one.
        ShowErrorReport(FPrompts, std::runtime_error("Unable to write to " + fileName));
        return;
    }
    FWindow.ShowMessage(QStringLiteral("Saved the list to %1").arg(DisplayName(fileName)));
}

void TCleanupCommands::RecordRemoval(const TFindedFile& entry, const std::string& trashedAs)
{
    // The verdict is worked out from the matches as they are at this moment, so the entry must
    // still exist and its match must not have been dropped when this is called.
    const TRowVerdict verdict = VerdictOf(entry, FMatches);
    const TRemovedFile removed{entry.Info.FullName(), entry.Probe.Size, trashedAs, verdict.Verdict, verdict.Match};
    // A later success does not clear the flag, so one lost record among many is still reported.
    if (!TRemovalLog(FRemovalLogName).Append(removed))
        FUnrecordedRemovals = true;
}

void TCleanupCommands::TellUnrecordedRemovals()
{
    if (!FUnrecordedRemovals)
        return;
    // Lowered as the loss is told, so the next command does not repeat it.
    FUnrecordedRemovals = false;
    FWindow.ShowMessage(
        QStringLiteral("The files removed could not be recorded in %1").arg(DisplayName(FRemovalLogName)));
}
