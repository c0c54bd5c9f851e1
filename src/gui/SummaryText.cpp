/*
 * Turns tallies and byte counts into the lines shown to the user. SizeText and GroupedNumber give
 * the figures, Files adds the right noun, and MarkedText, RemovalText and VerifiedText set them
 * into sentences. No state is kept, so the result rests on the arguments and, for the grouping of
 * digits, on the default locale.
 */
#include "SummaryText.h"

#include "uQuillon.h"

#include <QStringList>

#include <cmath>

namespace {

constexpr double Kilo = 1000.0;

QString Count(int n)
{
    // The cast wraps a negative n to a huge number, so counts must be zero or more.
    return GroupedNumber(static_cast<std::uint64_t>(n));
}

// "1 file", "2 files".
QString Files(int n)
{
    return n == 1 ? QStringLiteral("1 file") : QStringLiteral("%1 files").arg(Count(n));
}

} // namespace

QString SizeText(std::uint64_t bytes)
{
    if (bytes < 1000)
        return QStringLiteral("%1 B").arg(bytes);
    // Each unit is chosen on the rounded figure: 999,999 bytes are "1.0 MB", not "1000 kB".
    const double kB = std::round(static_cast<double>(bytes) / Kilo);
    // A figure that rounds up to 1000 falls through to the next unit: 999,499 bytes give "999 kB",
    // 999,500 give "1.0 MB".
    if (kB < Kilo)
        return QStringLiteral("%1 kB").arg(static_cast<int>(kB));
    // Rounding to tenths before the comparison keeps "1000.0 MB" from appearing: 999,950,000 bytes
    // round to 1000.0 and go on to become "1.0 GB".
    const double MB = std::round(static_cast<double>(bytes) / (Kilo * Kilo / 10)) / 10;
    if (MB < Kilo)
        return QStringLiteral("%1 MB").arg(MB, 0, 'f', 1);
    const double GB = std::round(static_cast<double>(bytes) / (Kilo * Kilo * Kilo / 10)) / 10;
    return QStringLiteral("%1 GB").arg(GB, 0, 'f', 1);
}

QString MarkedText(int files, std::uint64_t bytes)
{
    return files == 0 ? QString() : QStringLiteral("Marked: %1, %2").arg(Files(files), SizeText(bytes));
}

QString RemovalText(const TRemovalTally& tally)
{
    QString text;
    if (tally.Went == 0)
        text = tally.Trash ? QStringLiteral("Nothing was moved to the Trash") : QStringLiteral("Nothing was deleted");
    else if (tally.Trash)
        text = QStringLiteral("Moved %1 to the Trash (%2): restore %3 from the Trash")
                   .arg(Files(tally.Went), SizeText(tally.Bytes),
                        tally.Went == 1 ? QStringLiteral("it") : QStringLiteral("them"));
    else
        text = QStringLiteral("Deleted %1 (%2)").arg(Files(tally.Went), SizeText(tally.Bytes));

    const QString failed =
        tally.Trash ? QStringLiteral("could not be moved to the Trash") : QStringLiteral("could not be deleted");
    const std::pair<int, QString> reasons[] = {
        {tally.Changed, QStringLiteral("changed since the search")},
        {tally.Failed, failed},
        {tally.NotTried, QStringLiteral("not tried: the removal was stopped")},
    };
    // Two files changed and one failed give "; 3 stayed: 2 changed since the search, 1 could not
    // be deleted"; the two changed alone give "; 2 stayed: changed since the search".
    int stayed = 0;
    QStringList why;
    QStringList counted;
    for (const auto& [n, reason] : reasons) {
        if (n == 0)
            continue;
        stayed += n;
        why << reason;
        counted << QStringLiteral("%1 %2").arg(Count(n), reason);
    }
    // One reason needs no count of its own.
    if (!why.isEmpty())
        text += QStringLiteral("; %1 stayed: %2")
                    .arg(Count(stayed), why.size() == 1 ? why[0] : counted.join(QStringLiteral(", ")));
    // Files already gone neither went nor stayed, so they are told apart from both sums.
    if (tally.Gone > 0)
        text += tally.Gone == 1 ? QStringLiteral("; 1 was gone already")
                                : QStringLiteral("; %1 were gone already").arg(Count(tally.Gone));
    return text;
}

QString VerifiedText(const TVerdictCounts& counts)
{
    // The verb takes its "s" for one file: "1 only looks alike", but "0 only look alike".
    return QStringLiteral("Verified: %1 %2, %3 same audio, %4 only look%5 alike, %6 unreadable")
        .arg(Count(counts.Copies), counts.Copies == 1 ? QStringLiteral("copy") : QStringLiteral("copies"),
             Count(counts.SameAudio), Count(counts.LookAlikes),
             counts.LookAlikes == 1 ? QStringLiteral("s") : QString(), Count(counts.Unreadable));
}
