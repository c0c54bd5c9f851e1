#include "uQuillon.h"

#include "Application.h"
#include "ButtonEdit.h"
#include "FileNames.h"
#include "ProfileFile.h"

#include <QCheckBox>
#include <QLayout>
#include <QRadioButton>
#include <QTableView>

#include <algorithm>

namespace {

const std::string kForm = "Form";
const std::string kControls = "Controls";

// Radio buttons of one group clear each other when set; stored settings may also leave both
// cleared, which the group would otherwise refuse.
void SetRadio(QRadioButton* button, bool checked)
{
    if (checked || !button->isChecked()) {
        button->setChecked(checked);
        return;
    }
    button->setAutoExclusive(false);
    button->setChecked(false);
    button->setAutoExclusive(true);
}

} // namespace

void TFmMain::ApplyDefaults()
{
    resize(MinWidth, MinHeight);
    move(100, 100);
    LayOutNow();
    const int nameWidth = (gr->width() - gr->columnWidth(0)) / 2;
    SetColWidths(nameWidth, nameWidth);
    cbRecursive->setChecked(true);
    SetRadio(rbShowAll, false);
    SetRadio(rbShowOnlyDuplicate, true);
}

void TFmMain::LayOutNow()
{
    // The column widths depend on the grid's width, needed before the window is first shown.
    layout()->activate();
    pnl1->layout()->activate();
}

void TFmMain::ReadSettings()
{
    resize(FIni->ReadInteger(kForm, "Width", MinWidth), height());
    resize(width(), FIni->ReadInteger(kForm, "Height", MinHeight));
    move(x(), FIni->ReadInteger(kForm, "Top", 100));
    move(FIni->ReadInteger(kForm, "Left", 100), y());
    LayOutNow();

    const int nameWidth = FIni->ReadInteger(kControls, "ColWidths[1]", (gr->width() - gr->columnWidth(0)) / 2);
    SetColWidths(nameWidth, gr->columnWidth(2));
    SetColWidths(gr->columnWidth(1), FIni->ReadInteger(kControls, "ColWidths[2]", gr->columnWidth(1)));
    edbtn->setText(FromBytes(FIni->ReadString(kControls, "Path", "")));
    // What could have been typed: at most four characters, in lower case.
    edExt->setText(FromBytes(FIni->ReadString(kControls, "FileExt", "mp3")).toLower());
    cbRecursive->setChecked(FIni->ReadBool(kControls, "cbRecursive", true));
    SetRadio(rbShowAll, FIni->ReadBool(kControls, "rbShowAll", false));
    SetRadio(rbShowOnlyDuplicate, FIni->ReadBool(kControls, "rbShowOnlyDuplicate", true));
}

void TFmMain::SetColWidths(int nameWidth, int folderWidth)
{
    gr->setColumnWidth(1, std::max(MinColWidth, nameWidth));
    gr->setColumnWidth(2, std::max(MinColWidth, folderWidth));
    FFittedGridWidth = gr->width();
}

void TFmMain::WriteSettings()
{
    // A minimized window is stored as it will come back; a maximized one as it stands.
    QRect bounds(pos(), size());
    if (isMinimized()) {
        const QPoint frame = geometry().topLeft() - pos();
        bounds = normalGeometry().translated(-frame);
    }
    FIni->WriteInteger(kForm, "Width", bounds.width());
    FIni->WriteInteger(kForm, "Height", bounds.height());
    FIni->WriteInteger(kForm, "Top", bounds.top());
    FIni->WriteInteger(kForm, "Left", bounds.left());
    FIni->WriteInteger(kControls, "ColWidths[1]", gr->columnWidth(1));
    FIni->WriteInteger(kControls, "ColWidths[2]", gr->columnWidth(2));
    FIni->WriteBool(kControls, "cbRecursive", cbRecursive->isChecked());
    FIni->WriteBool(kControls, "rbShowAll", rbShowAll->isChecked());
    FIni->WriteBool(kControls, "rbShowOnlyDuplicate", rbShowOnlyDuplicate->isChecked());
}

void TFmMain::WriteFolderChoice()
{
    // The folder is remembered as soon as it is confirmed; a refusal costs only that memory.
    try {
        FIni->WriteString(kControls, "Path", ToBytes(edbtn->text()));
        FIni->WriteString(kControls, "FileExt", ToBytes(edExt->text()));
    } catch (const TProfileWriteError&) {
    }
}
