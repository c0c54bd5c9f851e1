#include "uQuillon.h"

#include "MatchText.h"
#include "ResultsModel.h"
#include "Verifier.h"
#include "uQuillonAux.h"

#include <QLabel>
#include <QLocale>
#include <QTableView>

namespace {

// Files read at once: enough to keep a disk busy, few enough to leave the window its share.
constexpr unsigned VerifyThreads = 4;

QString Count(int n)
{
    return QLocale(QLocale::English).toString(n);
}

} // namespace

void TFmMain::VerifyResults()
{
    FMatches.Build(*FFiles);
    StartVerifying();
}

void TFmMain::StartVerifying()
{
    FVerifier.reset();
    TGroupFiles groups = FMatches.Unverified();
    if (!groups.Files.empty()) {
        // Reports cross to the window as queued plain values, and are dropped when they come
        // from an earlier search.
        FVerifier = std::make_unique<TVerifier>(
            std::move(groups),
            [this, search = FSearchNumber](std::vector<TFileContent> contents) {
                QMetaObject::invokeMethod(
                    this, [this, search, contents = std::move(contents)] { VerifierReport(search, contents); },
                    Qt::QueuedConnection);
            },
            VerifyThreads, TVerifier::TWork::Contents,
            [this, search = FSearchNumber] {
                QMetaObject::invokeMethod(this, [this, search] { VerifierDone(search); }, Qt::QueuedConnection);
            });
    }
    ShowMatch();
    ShowVerifyProgress();
}

void TFmMain::StopVerifying()
{
    FVerifier.reset();
}

void TFmMain::ForgetMatches()
{
    StopVerifying();
    FMatches.Clear();
    ++FSearchNumber;
    ShowMatch();
    ShowVerifyProgress();
}

void TFmMain::VerifierReport(std::uint64_t search, const std::vector<TFileContent>& contents)
{
    if (search != FSearchNumber)
        return;
    FMatches.Learn(contents);
    FModel->ContentsChanged();
    ShowMatch();
    ShowVerifyProgress();
}

void TFmMain::VerifierDone(std::uint64_t search)
{
    if (search != FSearchNumber)
        return;
    FVerifier.reset();
    ShowVerifyProgress();
}

void TFmMain::ShowMatch()
{
    const TFindedFile* entry = FModel->Objects(CurrentRow());
    const auto match = entry && entry->Duplicate ? FMatches.MatchOf(*entry) : std::nullopt;
    FMatchText = match ? MatchText(*match) : QString();
    lblMatch->setToolTip(FMatchText);
    FitMatchText();
}

void TFmMain::FitMatchText()
{
    // A long name gives up its middle, so that both its folder and its file name show.
    lblMatch->setText(lblMatch->fontMetrics().elidedText(FMatchText, Qt::ElideMiddle, lblMatch->width()));
}

void TFmMain::ShowVerifyProgress()
{
    const bool verifying = FVerifier && FMatches.Verified() < FMatches.Flagged();
    lblVerify->setText(verifying ? QStringLiteral("Verifying: %1 of %2").arg(Count(FMatches.Verified()),
                                                                             Count(FMatches.Flagged()))
                                 : QString());
}

QString TFmMain::DeleteWarning() const
{
    std::vector<const TFindedFile*> going;
    for (int i = 0; i < FFiles->Count(); ++i) {
        if (FFiles->Items(i).Selected)
            going.push_back(&FFiles->Items(i));
    }
    if (going.empty() && FModel->Objects(CurrentRow()))
        going.push_back(FModel->Objects(CurrentRow()));
    int differ = 0, unverified = 0, unreadable = 0;
    for (const TFindedFile* entry : going) {
        switch (entry->Duplicate ? FMatches.ContentOf(*entry).value_or(TContent::Unverified) : TContent::Same) {
        case TContent::Differs: ++differ; break;
        case TContent::Unverified: ++unverified; break;
        case TContent::Unreadable: ++unreadable; break;
        case TContent::Same: break;
        }
    }
    const int all = static_cast<int>(going.size());
    // "This file ..." for one file alone, "n of the m files ..." for several.
    const auto line = [all](int n, const char* one, const char* several) {
        return all == 1 ? QString::fromLatin1(one) : QString::fromLatin1(several).arg(Count(n), Count(all));
    };
    QStringList lines;
    if (differ > 0)
        lines << line(differ, "This file only looks like its match: their contents differ.",
                      "%1 of the %2 files only look like their match: their contents differ.");
    if (unverified > 0)
        lines << line(unverified, "This file is not verified yet.", "%1 of the %2 files are not verified yet.");
    if (unreadable > 0)
        lines << line(unreadable, "This file could not be read to compare with its match.",
                      "%1 of the %2 files could not be read to compare with their match.");
    return lines.join(QLatin1Char('\n'));
}
