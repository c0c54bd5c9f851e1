#pragma once

#include "Matches.h"
#include "uQuillonAux.h"

#include <QAbstractTableModel>
#include <QColor>
#include <QStringList>

#include <functional>
#include <vector>

// The results grid's contents, read straight from the entries of the found-file list: nothing
// is copied per row. Grid row 0 is the header (the view's horizontal header); grid row r >= 1
// is the model's row r - 1, and its object slot in column 1 points at the entry it shows.
class TResultsModel : public QAbstractTableModel, public TGridObjects {
    Q_OBJECT
public:
    explicit TResultsModel(QObject* parent);

    static constexpr int ColCount = 3;
    static constexpr QRgb LookAlikeColor = 0xFF8B0000; // dark red

    void SetHeader(const QStringList& header);
    // Starts over with rowCount grid rows (header included), every slot empty, and lets fill
    // attach the entries before the view sees the new rows.
    void Rebuild(int rowCount, const std::function<void(TGridObjects&)>& fill);
    // The entry shown on grid row r, or nothing on an empty row.
    [[nodiscard]] TFindedFile* Objects(int row) const;
    // Repaints the mark of one grid row, or of every row.
    void RowMarkChanged(int row);
    void MarksChanged();
    // Where flagged rows learn what their files hold: look-alikes only are drawn apart.
    void SetMatches(const TMatches* matches) { FMatches = matches; }
    // Repaints every row after more became known of their contents.
    void ContentsChanged();

    // TGridObjects
    [[nodiscard]] int RowCount() const override { return static_cast<int>(FObjects.size()); }
    void SetObject(int col, int row, TFindedFile* entry) override;

    // QAbstractTableModel
    [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override;
    [[nodiscard]] int columnCount(const QModelIndex& parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;
    [[nodiscard]] QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    [[nodiscard]] Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    QStringList FHeader;
    std::vector<TFindedFile*> FObjects; // per grid row, header row included
    const TMatches* FMatches = nullptr;
};
