/*
 * Starts and stops the background reading that compares the files flagged as duplicates, and turns
 * what it learns into the status line, the progress line and the warnings shown before a deletion.
 * A round starts from a rebuilt FMatches; each accepted report adds to it, then refreshes the grid
 * and the labels. FSearchNumber ties reports to a search, so results for a list already given up
 * are dropped. The status line holds either the current row's match or a message, and
 * FMessageShown tells which. The warnings are built from counts handed in, not from FMatches.
 */
#include "uQuillon.h"

#include "Application.h"
#include "DeletionRisks.h"
#include "FileNames.h"
#include "MatchText.h"
#include "ResultsModel.h"
#include "RowVerdict.h"
#include "VerifyController.h"
#include "uQuillonAux.h"

#include <QLabel>
#include <QLocale>
#include <QStringList>
#include <QTableView>

namespace {

QString Count(int n)
{
    // The count must not be negative: the cast would turn -1 into a huge number.
    return GroupedNumber(static_cast<std::uint64_t>(n));
}

} // namespace

// What the status line says after a search of the files it could not read again: the first few.
QString TFmMain::NotReadAgainText(const std::vector<std::string>& names)
{
    // With five names the text gives the count 5, three names and then "; …". Callers test for an
    // empty list first, which would otherwise read "0 files".
    constexpr std::size_t Named = 3;
    QStringList shown;
    for (std::size_t i = 0; i < std::min(Named, names.size()); ++i)
        shown << DisplayName(names[i]);
    const QString count = names.size() == 1 ? QStringLiteral("1 file could not be read again")
                                            : QStringLiteral("%1 files could not be read again").arg(names.size());
    return count + QStringLiteral(": ") + shown.join(QStringLiteral("; ")) +
           (names.size() > Named ? QStringLiteral("; …") : QString());
}

void TFmMain::VerifyResults()
{
    // The matches are built from the finished list before the round starts, since progress is
    // measured against them.
    FMatches.Build(*FFiles);
    StartVerifying();
    // Comes after StartVerifying, whose ShowMatch would put the current row's match in place of
    // the message.
    if (!FNotReadAgain.empty())
        ShowMessage(NotReadAgainText(FNotReadAgain));
}

bool TFmMain::Verifying() const
{
    return FVerify->Running();
}

void TFmMain::StartVerifying()
{
    // The search number goes along with the round; VerifierReport compares it with the number then
    // current.
    FVerify->Start(FSearchNumber);
    ShowMatch();
    ShowVerifyProgress();
}

void TFmMain::StopVerifying()
{
    FVerify->Stop();
}

void TFmMain::ForgetMatches()
{
    // The reading stops before the matches it fills are cleared. Callers run this while FFiles
    // still has its entries, because ShowMatch below looks up the current one.
    StopVerifying();
    FMatches.Clear();
    // Makes reports still on their way stale, as well as the delayed start queued by scanNotify.
    ++FSearchNumber;
    ShowMatch();
    ShowVerifyProgress();
}

void TFmMain::VerifierReport(std::uint64_t search, const std::vector<TFileContent>& contents)
{
    // A report from search 4 that arrives once the number is 5 must not reach the new matches.
    if (search != FSearchNumber)
        return;
    // The model reads the same FMatches, so they learn the contents before it is told to refresh.
    FMatches.Learn(contents);
    FModel->ContentsChanged();
    // A message stays readable while reports keep coming in; only a row's match is refreshed.
    if (!FMessageShown)
        ShowMatch();
    ShowVerifyProgress();
}

void TFmMain::VerifyRoundDone(const std::exception_ptr& failure)
{
    // Null when the round ended without an error. Otherwise the exception is thrown again here to
    // get at its text, and the progress line is still updated after the report.
    if (failure) {
        try {
            std::rethrow_exception(failure);
        } catch (const std::exception& error) {
            ShowErrorReport(FEnv.Prompts, error);
        }
    }
    ShowVerifyProgress();
}

void TFmMain::ShowMatch()
{
    // A row without an entry gives a null pointer here, and the status line ends up empty.
    const std::optional<int> current = FModel->Entry(CurrentRow());
    const TFindedFile* entry = current ? &FFiles->Items(*current) : nullptr;
    // A changed file is told first: a match found for its earlier contents no longer describes it.
    if (entry && entry->Changed) {
        ShowStatus(ChangedText());
        return;
    }
    const auto match = entry ? RowMatchOf(*entry, FMatches) : std::nullopt;
    ShowStatus(match ? MatchText(*match) : QString());
}

void TFmMain::ShowStatus(const QString& text)
{
    FMessageShown = false;
    FMatchText = text;
    lblMatch->setToolTip(FMatchText);
    FitMatchText();
}

void TFmMain::ShowMessage(const QString& text)
{
    ShowStatus(text);
    // Set after ShowStatus, which clears it. The text is then fitted a second time, as the first
    // fit took it for a row's match and may have shortened it.
    FMessageShown = true;
    FitMatchText();
}

void TFmMain::FitMatchText()
{
    // A long message goes on over a second line rather than lose its words; a long name gives up
    // its middle, so that both its folder and its file name show.
    const int width = lblMatch->contentsRect().width();
    const bool wrap = FMessageShown && lblMatch->fontMetrics().horizontalAdvance(FMatchText) > width;
    lblMatch->setWordWrap(wrap);
    // Fitting starts from the full FMatchText, not from what the label shows, so words cut at a
    // narrow width come back when there is room.
    lblMatch->setText(wrap ? FMatchText : lblMatch->fontMetrics().elidedText(FMatchText, Qt::ElideMiddle, width));
}

void TFmMain::ShowVerifyProgress()
{
    // While running with 12 of 40 verified the line reads "Verifying: 12 of 40". Once all 40 are
    // known, or the round has stopped early, it gives the verdict totals instead, and nothing at
    // all if no file was flagged.
    const bool verifying = FVerify->Running() && FMatches.Verified() < FMatches.Flagged();
    if (verifying)
        lblVerify->setText(
            QStringLiteral("Verifying: %1 of %2").arg(Count(FMatches.Verified()), Count(FMatches.Flagged())));
    else
        lblVerify->setText(FMatches.Flagged() > 0 ? VerifiedText(CountVerdicts()) : QString());
}

TVerdictCounts TFmMain::CountVerdicts() const
{
    TVerdictCounts counts;
    for (int i = 0; i < FFiles->Count(); ++i) {
        const TFindedFile& entry = FFiles->Items(i);
        // Files not flagged as duplicates have no part in the totals.
        if (!entry.Duplicate)
            continue;
        switch (VerdictOf(entry, FMatches).Verdict) {
        case TVerdict::Copy:
            ++counts.Copies;
            break;
        case TVerdict::SameAudio:
            ++counts.SameAudio;
            break;
        case TVerdict::LookAlike:
            ++counts.LookAlikes;
            break;
        case TVerdict::Unreadable:
            ++counts.Unreadable;
            break;
        // These are left out of the totals, so the four counts can add up to less than the number
        // of flagged files.
        case TVerdict::None:
        case TVerdict::NotVerified:
        case TVerdict::Changed:
            break;
        }
    }
    return counts;
}

std::vector<int> TFmMain::GoingEntries() const
{
    // Holds positions in FFiles, in rising order, not grid rows. Marks on 2 and 5 give {2, 5}
    // wherever the current row is.
    std::vector<int> going;
    for (int i = 0; i < FFiles->Count(); ++i) {
        if (FFiles->Items(i).Selected)
            going.push_back(i);
    }
    // Without marks the current row's entry goes alone; with no such entry either, the result is
    // empty.
    if (const std::optional<int> current = FModel->Entry(CurrentRow()); going.empty() && current)
        going.push_back(*current);
    return going;
}

QString TFmMain::DeleteWarning(const TDeletionRisks& risks, const std::vector<std::string>& setAside)
{
    const int all = risks.Going;
    // "This file ..." for one file alone; "1 of the m files ..." and "n of the m files ..." for several.
    const auto line = [all](int n, const char* alone, const char* oneOf, const char* someOf) {
        // The wording for one file depends on how many are going, not on n: with n 1 of 5 going,
        // the text still says "1 of the 5 files".
        if (all == 1)
            return QString::fromLatin1(alone);
        const QString text = QString::fromLatin1(n == 1 ? oneOf : someOf);
        return text.contains(QLatin1String("%2")) ? text.arg(Count(n), Count(all)) : text.arg(Count(n));
    };
    QStringList lines;
    if (risks.Changed > 0)
        lines << line(risks.Changed, "This file changed since the search: it stays; search again to delete it.",
                      "1 of these files changed since the search: it stays; search again to delete it.",
                      "%1 of these files changed since the search: they stay; search again to delete them.");
    if (risks.Gone > 0)
        lines << line(risks.Gone, "This file is gone already.", "1 of these files is gone already.",
                      "%1 of these files are gone already.");
    if (risks.LookAlikes > 0)
        lines << line(risks.LookAlikes, "This file only looks like its match: its contents differ.",
                      "%1 of the %2 files only looks like its match: its contents differ.",
                      "%1 of the %2 files only look like their match: their contents differ.");
    if (risks.SameAudio > 0)
        lines << line(
            risks.SameAudio, "This file has the same audio as its match, but other tags: its tags go with it.",
            "%1 of the %2 files has the same audio as its match, but other tags: its tags go with it.",
            "%1 of the %2 files have the same audio as their match, but other tags: their tags go with them.");
    if (risks.Unverified > 0)
        lines << line(risks.Unverified, "This file is not verified yet.", "%1 of the %2 files is not verified yet.",
                      "%1 of the %2 files are not verified yet.");
    if (risks.Unreadable > 0)
        lines << line(risks.Unreadable, "This file could not be read to compare with its match.",
                      "%1 of the %2 files could not be read to compare with its match.",
                      "%1 of the %2 files could not be read to compare with their match.");
    if (risks.MusicStays > 0)
        lines << line(risks.MusicStays,
                      "This file has the same music in a file that stays, under other tags: its tags go with it.",
                      "%1 of these files has the same music in a file that stays, under other tags: its tags go "
                      "with it.",
                      "%1 of these files have the same music in files that stay, under other tags: their tags go "
                      "with them.");
    // Three files holding one content, with no copy staying, give 3 copies and 1 content. Where
    // the two numbers are equal, each file is the last of its own content and the simpler wording
    // below serves.
    if (risks.LastContents < risks.LastCopies) {
        // Several of the files hold one content: what is lost is counted in contents.
        lines << QString::fromLatin1(risks.LastContents == 1
                                         ? "%1 of these files hold the only copies of 1 content: nothing like it stays."
                                         : "%1 of these files hold the only copies of %2 contents: nothing like them "
                                           "stays.")
                     .arg(Count(risks.LastCopies), Count(risks.LastContents));
    } else if (risks.LastCopies > 0) {
        lines << line(risks.LastCopies, "This file is the last copy of its contents: nothing like it stays.",
                      "%1 of these files is the last copy of its contents: nothing like it stays.",
                      "%1 of these files are the last copy of their contents: nothing like them stays.");
    }
    for (const std::string& name : setAside)
        lines << QStringLiteral("A Delete that was stopped left a file under a hidden name: %1").arg(DisplayName(name));
    // Empty when there is nothing to warn of, which TrashWarning tests for.
    return lines.join(QLatin1Char('\n'));
}

QString TFmMain::TrashWarning(const TDeletionRisks& risks, const std::vector<std::string>& setAside)
{
    // The files changed since the search stay, and those gone since are not there: only the others go.
    const int goes = risks.Going - risks.Changed - risks.Gone;
    QStringList lines;
    // When none of the files can go, the promise about the Trash is left out and only the warnings
    // remain.
    if (goes > 0)
        lines << (goes == 1
                      ? QStringLiteral("1 file goes to the Trash: it can be restored from there.")
                      : QStringLiteral("%1 files go to the Trash: they can be restored from there.").arg(Count(goes)));
    if (const QString warning = DeleteWarning(risks, setAside); !warning.isEmpty())
        lines << warning;
    return lines.join(QLatin1Char('\n'));
}
