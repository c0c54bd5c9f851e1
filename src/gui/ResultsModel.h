#pragma once

#include "Matches.h"
#include "SignalColors.h"
#include "uQuillonAux.h"

#include <QAbstractTableModel>
#include <QColor>
#include <QStringList>

// The results grid's contents, read straight from the entries of the found-file list: nothing
// is copied per row. Row i is entry i of the list; the grid's fixed header row is the view's
// header. With no list shown, or an empty one, the grid holds one empty row.
class TResultsModel : public QAbstractTableModel, public TGridObjects {
    Q_OBJECT
public:
    explicit TResultsModel(QObject* parent);

    static constexpr int ColCount = 3;

    void SetHeader(const QStringList& header);
    // Shows the list as it is now, attached a row to an entry; it must stay until ShowNothing.
    void Show(const TListFindedFiles& files);
    // One empty row, and no entry.
    void ShowNothing();
    // The index in the list of the entry shown on a row; nothing on the empty row.
    [[nodiscard]] std::optional<int> Entry(int row) const;
    [[nodiscard]] int EntryCount() const { return FShown; }
    // Repaints the mark of one row, or of every row.
    void RowMarkChanged(int row);
    void MarksChanged();
    // Where flagged rows learn what their files hold: look-alikes only are drawn apart.
    void SetMatches(const TMatches* matches) { FMatches = matches; }
    // The colours of the rows drawn apart, for the palette in use.
    void SetColors(const TSignalColors& colors);
    // Repaints every row after more became known of their contents.
    void ContentsChanged();

    // TGridObjects: the rows of the grid, its header row included (with no entry, the empty row).
    [[nodiscard]] int RowCount() const override { return (FFiles && FFiles->Count() > 0 ? FFiles->Count() : 1) + 1; }
    void SetObject(int col, int row, int entry) override;

    // QAbstractTableModel
    [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override;
    [[nodiscard]] int columnCount(const QModelIndex& parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;
    [[nodiscard]] QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    [[nodiscard]] Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    [[nodiscard]] const TFindedFile* EntryOf(const QModelIndex& index) const;

    QStringList FHeader;
    const TListFindedFiles* FFiles = nullptr;
    int FShown = 0; // entries shown, row i for entry i
    const TMatches* FMatches = nullptr;
    TSignalColors FColors;
};
