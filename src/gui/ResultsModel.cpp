/*
 * Serves the grid's cells on demand from a list it points to but does not own. Show resets the
 * model and has the list attach its entries through SetObject, which sets FShown; row counts and
 * cell lookups go by that number. Cell text comes from the entry alone, while colours, tool tips
 * and spoken texts also draw on FMatches, which may be null. The change methods only emit signals,
 * on which the view asks data again.
 */
#include "ResultsModel.h"

#include "FileNames.h"
#include "MatchText.h"
#include "RowVerdict.h"

#include <QColor>

#include <cassert>
#include <optional>

namespace {

// Selected is tested first, so a marked duplicate shows the selected mark.
QString MarkOf(const TFindedFile& entry)
{
    if (entry.Selected)
        return QString(QLatin1Char(TListFindedFiles::SelectedMark));
    if (entry.Duplicate)
        return QString(QLatin1Char(TListFindedFiles::DuplicateMark));
    return {};
}

// The mark as a screen reader says it: what the row is, not a symbol, nor a colour.
QString MarkInWords(const TFindedFile& entry, std::optional<TContent> content)
{
    if (entry.Selected)
        return QStringLiteral("marked");
    if (!entry.Duplicate)
        return {};
    // Content not known yet counts as Unverified, and the row is then just called flagged.
    switch (content.value_or(TContent::Unverified)) {
    case TContent::Same:
        return QStringLiteral("copy");
    case TContent::Differs:
        return QStringLiteral("look-alike, not a copy");
    case TContent::Unreadable:
        return QStringLiteral("flagged, could not be read");
    case TContent::SameAudio:
        return QStringLiteral("same audio, other tags");
    case TContent::Changed:
        return QStringLiteral("flagged, changed since the search");
    case TContent::Unverified:
        break;
    }
    return QStringLiteral("flagged");
}

} // namespace

// Starts with ColCount empty captions, so that headerData can index every column before SetHeader
// is called.
TResultsModel::TResultsModel(QObject* parent) : QAbstractTableModel(parent), FHeader(ColCount) {}

void TResultsModel::SetColors(const TSignalColors& colors)
{
    FColors = colors;
    ContentsChanged();
}

// The list needs at least ColCount captions, as headerData indexes it by column.
void TResultsModel::SetHeader(const QStringList& header)
{
    FHeader = header;
    Q_EMIT headerDataChanged(Qt::Horizontal, 0, ColCount - 1);
}

void TResultsModel::Show(const TListFindedFiles& files)
{
    beginResetModel();
    FFiles = &files;
    FShown = 0;
    // A failed attach may come after some SetObject calls, so the count goes back to 0 and the
    // grid shows its empty row.
    if (!files.AttachToGrid(*this, 1, true))
        FShown = 0;
    endResetModel();
}

void TResultsModel::ShowNothing()
{
    beginResetModel();
    FFiles = nullptr;
    FShown = 0;
    endResetModel();
}

void TResultsModel::SetObject([[maybe_unused]] int col, [[maybe_unused]] int row, int entry)
{
    // Only the name column carries objects; row r of the grid, under its header, is entry r - 1.
    assert(col == 1 && row == entry + 1);
    // The last call decides the count, so entries have to come in rising order: entry 4, on grid
    // row 5, makes it 5.
    FShown = entry + 1;
}

std::optional<int> TResultsModel::Entry(int row) const
{
    // The list's present count is checked besides FShown, so a list that has shrunk since Show is
    // not read past its end.
    if (!FFiles || row < 0 || row >= FShown || row >= FFiles->Count())
        return std::nullopt;
    return row;
}

// The pointer leads into the list itself, and is null on the empty row.
const TFindedFile* TResultsModel::EntryOf(const QModelIndex& index) const
{
    const std::optional<int> entry = Entry(index.row());
    return entry ? &FFiles->Items(*entry) : nullptr;
}

void TResultsModel::RowMarkChanged(int row)
{
    const QModelIndex cell = index(row, 0);
    Q_EMIT dataChanged(cell, cell, {Qt::DisplayRole});
}

void TResultsModel::MarksChanged()
{
    // rowCount is at least 1, so the last index is valid even with no entry.
    Q_EMIT dataChanged(index(0, 0), index(rowCount() - 1, 0), {Qt::DisplayRole});
}

int TResultsModel::rowCount(const QModelIndex& parent) const
{
    // Rows of a table have no children, so a valid parent has none.
    if (parent.isValid())
        return 0;
    return FShown > 0 ? FShown : 1; // the one empty row
}

int TResultsModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColCount;
}

void TResultsModel::ContentsChanged()
{
    Q_EMIT dataChanged(index(0, 0), index(rowCount() - 1, ColCount - 1), {Qt::ForegroundRole, Qt::ToolTipRole});
}

QVariant TResultsModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    const TFindedFile* entry = EntryOf(index);
    // Looked up only by the roles that use it, as views call data for many roles per cell. Rows
    // not flagged as duplicates have no content state.
    const auto content = [&] {
        return entry && entry->Duplicate && FMatches ? FMatches->ContentOf(*entry) : std::nullopt;
    };
    const auto matchText = [&] {
        const auto match = entry && FMatches ? RowMatchOf(*entry, *FMatches) : std::nullopt;
        return match ? QVariant(MatchText(*match)) : QVariant();
    };
    switch (role) {
    case Qt::ForegroundRole:
        // A file that only looks like its match, and one with its audio under other tags, each
        // stand out from the true copies.
        switch (content().value_or(TContent::Unverified)) {
        case TContent::Differs:
            return FColors.LookAlike;
        case TContent::SameAudio:
            return FColors.SameAudio;
        default:
            // An empty value leaves the text in the view's own colour.
            return {};
        }
    case Qt::ToolTipRole:
        return index.column() == 0 ? matchText() : QVariant();
    // What the status line says of the row, where a screen reader reads the current cell.
    case Qt::AccessibleDescriptionRole:
        return matchText();
    case Qt::AccessibleTextRole:
        return index.column() == 0 && entry ? QVariant(MarkInWords(*entry, content())) : QVariant();
    default:
        break;
    }
    if (role != Qt::DisplayRole)
        return {};
    if (!entry)
        return QString();
    switch (index.column()) {
    case 0:
        return MarkOf(*entry);
    case 1:
        return DisplayName(entry->Info.Name());
    case 2:
        return DisplayName(entry->Info.Path());
    default:
        return {};
    }
}

QVariant TResultsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // The bounds test guards the index into FHeader; other roles and the vertical header get Qt's
    // defaults.
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal || section < 0 || section >= ColCount)
        return QAbstractTableModel::headerData(section, orientation, role);
    return FHeader[section];
}

Qt::ItemFlags TResultsModel::flags(const QModelIndex& index) const
{
    // The empty row is selectable too, so the grid can have a current cell with no files listed.
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}
