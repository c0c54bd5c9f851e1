#include "uQuillon.h"

#include "Application.h"
#include "ButtonEdit.h"
#include "FileNames.h"
#include "ProfileFile.h"

#include <QCheckBox>
#include <QGuiApplication>
#include <QScreen>
#include <QWindow>
#include <QLayout>
#include <QRadioButton>
#include <QTableView>

#include <algorithm>
#include <stdexcept>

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
    // The visible width split evenly, the folder column taking an odd pixel.
    const int nameWidth = (GridVisibleWidth() - gr->columnWidth(0)) / 2;
    SetColWidths(nameWidth, GridVisibleWidth() - gr->columnWidth(0) - nameWidth);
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

    const int nameWidth = FIni->ReadInteger(kControls, "ColWidths[1]", (GridVisibleWidth() - gr->columnWidth(0)) / 2);
    SetColWidths(nameWidth, gr->columnWidth(2));
    SetColWidths(gr->columnWidth(1), FIni->ReadInteger(kControls, "ColWidths[2]", gr->columnWidth(1)));
    edbtn->setText(FromBytes(FIni->ReadString(kControls, "Path", "")));
    // What could have been typed: at most four characters, in lower case, no dot before them.
    edExt->setText(TypedExtension(FromBytes(FIni->ReadString(kControls, "FileExt", "mp3"))));
    cbRecursive->setChecked(FIni->ReadBool(kControls, "cbRecursive", true));
    SetRadio(rbShowAll, FIni->ReadBool(kControls, "rbShowAll", false));
    SetRadio(rbShowOnlyDuplicate, FIni->ReadBool(kControls, "rbShowOnlyDuplicate", true));
}

void TFmMain::SetColWidths(int nameWidth, int folderWidth)
{
    gr->setColumnWidth(1, std::max(MinColWidth, nameWidth));
    gr->setColumnWidth(2, std::max(MinColWidth, folderWidth));
}

void TFmMain::WriteSettings()
{
    // A minimized window is stored as it will come back; a maximized one as it stands.
    QRect bounds(pos(), size());
    if (isMinimized()) {
        const QPoint frame = geometry().topLeft() - pos();
        bounds = normalGeometry().translated(-frame);
    }
    TProfileEdit edit;
    edit.Integer(kForm, "Width", bounds.width())
        .Integer(kForm, "Height", bounds.height())
        .Integer(kForm, "Top", bounds.top())
        .Integer(kForm, "Left", bounds.left())
        .Integer(kControls, "ColWidths[1]", gr->columnWidth(1))
        .Integer(kControls, "ColWidths[2]", gr->columnWidth(2))
        .Bool(kControls, "cbRecursive", cbRecursive->isChecked())
        .Bool(kControls, "rbShowAll", rbShowAll->isChecked())
        .Bool(kControls, "rbShowOnlyDuplicate", rbShowOnlyDuplicate->isChecked());
    // One write of the file: all of them, or none with the settings file's own error.
    if (!FIni->Write(edit))
        throw std::runtime_error("Unable to write to " + FIni->FileName());
}

void TFmMain::WriteFolderChoice()
{
    // The folder is remembered as soon as it is confirmed, with its extension in the same write;
    // a refusal costs only that memory.
    (void)FIni->Write(TProfileEdit()
                          .String(kControls, "Path", ToBytes(edbtn->text()))
                          .String(kControls, "FileExt", ToBytes(edExt->text())));
}

void TFmMain::FitToScreens()
{
    // Stored geometry is taken as it stands, then the whole window, its frame and title bar as
    // far as the window system has told them, is kept to the screen it is on (the first one when
    // it is on none): no larger than its free area, no smaller than the window's least, and
    // wholly on it.
    const QMargins frame = windowHandle() ? windowHandle()->frameMargins() : QMargins();
    const QRect bounds(pos(), size().grownBy(frame));
    const QScreen* screen = QGuiApplication::screenAt(bounds.center());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    const QSize fitted = bounds.size().boundedTo(area.size()).expandedTo(minimumSize().grownBy(frame));
    resize(fitted.shrunkBy(frame));
    move(std::clamp(x(), area.left(), std::max(area.left(), area.right() + 1 - fitted.width())),
         std::clamp(y(), area.top(), std::max(area.top(), area.bottom() + 1 - fitted.height())));
}
