#include "ResultsModel.h"

#include "FileNames.h"
#include "MatchText.h"

#include <QColor>

namespace {

QString MarkOf(const TFindedFile& entry)
{
    if (entry.Selected)
        return QString(QLatin1Char(TListFindedFiles::SelectedMark));
    if (entry.Duplicate)
        return QString(QLatin1Char(TListFindedFiles::DuplicateMark));
    return {};
}

} // namespace

TResultsModel::TResultsModel(QObject* parent) : QAbstractTableModel(parent), FHeader(ColCount), FObjects(2, nullptr)
{
}

void TResultsModel::SetHeader(const QStringList& header)
{
    FHeader = header;
    Q_EMIT headerDataChanged(Qt::Horizontal, 0, ColCount - 1);
}

void TResultsModel::Rebuild(int rowCount, const std::function<void(TGridObjects&)>& fill)
{
    beginResetModel();
    FObjects.assign(static_cast<std::size_t>(rowCount), nullptr);
    if (fill)
        fill(*this);
    endResetModel();
}

TFindedFile* TResultsModel::Objects(int row) const
{
    return row >= 0 && row < RowCount() ? FObjects[static_cast<std::size_t>(row)] : nullptr;
}

void TResultsModel::RowMarkChanged(int row)
{
    const QModelIndex cell = index(row - 1, 0);
    Q_EMIT dataChanged(cell, cell, {Qt::DisplayRole});
}

void TResultsModel::MarksChanged()
{
    Q_EMIT dataChanged(index(0, 0), index(rowCount() - 1, 0), {Qt::DisplayRole});
}

void TResultsModel::SetObject(int col, int row, TFindedFile* entry)
{
    // Only the name column carries objects; the other columns read the same entry.
    if (col == 1)
        FObjects[static_cast<std::size_t>(row)] = entry;
}

int TResultsModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : RowCount() - 1;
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
    const TFindedFile* entry = Objects(index.row() + 1);
    if (role == Qt::ForegroundRole) {
        // A file that only looks like its match stands out from the true copies.
        const bool lookAlike = entry && entry->Duplicate && FMatches &&
                               FMatches->ContentOf(*entry) == TContent::Differs;
        return lookAlike ? QVariant(QColor(LookAlikeColor)) : QVariant();
    }
    if (role == Qt::ToolTipRole && index.column() == 0 && entry && entry->Duplicate && FMatches) {
        const auto match = FMatches->MatchOf(*entry);
        return match ? QVariant(MatchText(*match)) : QVariant();
    }
    if (role != Qt::DisplayRole)
        return {};
    if (!entry)
        return QString();
    switch (index.column()) {
    case 0: return MarkOf(*entry);
    case 1: return FromBytes(entry->Info.Name());
    case 2: return FromBytes(entry->Info.Path());
    default: return {};
    }
}

QVariant TResultsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal || section < 0 || section >= ColCount)
        return QAbstractTableModel::headerData(section, orientation, role);
    return FHeader[section];
}

Qt::ItemFlags TResultsModel::flags(const QModelIndex& index) const
{
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}
