#include "uQuillon.h"

#include "Application.h"
#include "ButtonEdit.h"
#include "FileNames.h"
#include "ProfileFile.h"
#include "ResultsView.h"
#include "WindowSettings.h"

#include <QCheckBox>
#include <QGuiApplication>
#include <QLayout>
#include <QRadioButton>
#include <QScreen>
#include <QTableView>
#include <QWindow>

#include <algorithm>
#include <stdexcept>

namespace {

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

// A stored size or place is kept within what a widget can take, so that a corner plus a size
// still fits in an int when the window is fitted to its screen.
int StoredLength(int stored)
{
    return std::clamp(stored, 0, QWIDGETSIZE_MAX);
}

int StoredCoordinate(int stored)
{
    return std::clamp(stored, -QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
}

} // namespace

void TFmMain::ApplyDefaults()
{
    const TSettingsReader defaults(nullptr);
    resize(defaults.Integer(TSetting::Width), defaults.Integer(TSetting::Height));
    move(defaults.Integer(TSetting::Left), defaults.Integer(TSetting::Top));
    LayOutNow();
    // The visible width split evenly, the folder column taking an odd pixel.
    const int nameWidth = defaults.Width(TSetting::NameColWidth, (GridVisibleWidth() - gr->columnWidth(0)) / 2);
    SetColWidths(nameWidth,
                 defaults.Width(TSetting::FolderColWidth, GridVisibleWidth() - gr->columnWidth(0) - nameWidth));
    ApplyChoices(defaults);
}

void TFmMain::LayOutNow()
{
    // The column widths depend on the grid's width, needed before the window is first shown.
    layout()->activate();
    pnl1->layout()->activate();
}

void TFmMain::ReadSettings()
{
    const TSettingsReader stored(FIni.get());
    resize(StoredLength(stored.Integer(TSetting::Width)), height());
    resize(width(), StoredLength(stored.Integer(TSetting::Height)));
    move(x(), StoredCoordinate(stored.Integer(TSetting::Top)));
    move(StoredCoordinate(stored.Integer(TSetting::Left)), y());
    LayOutNow();

    const int nameWidth = stored.Width(TSetting::NameColWidth, (GridVisibleWidth() - gr->columnWidth(0)) / 2);
    SetColWidths(nameWidth, gr->columnWidth(2));
    SetColWidths(gr->columnWidth(1), stored.Width(TSetting::FolderColWidth, gr->columnWidth(1)));
    ApplyChoices(stored);
}

void TFmMain::ApplyChoices(const TSettingsReader& settings)
{
    edbtn->setText(FromBytes(settings.String(TSetting::Path)));
    // What could have been typed: at most four characters, in lower case, no dot before them.
    edExt->setText(TypedExtension(FromBytes(settings.String(TSetting::FileExt))));
    cbRecursive->setChecked(settings.Bool(TSetting::Recursive));
    cbSameMusic->setChecked(settings.Bool(TSetting::SameMusic));
    SetRadio(rbShowAll, settings.Bool(TSetting::ShowAll));
    SetRadio(rbShowOnlyDuplicate, settings.Bool(TSetting::ShowOnlyDuplicate));
}

void TFmMain::SetColWidths(int nameWidth, int folderWidth)
{
    pnl1->SetColWidths(nameWidth, folderWidth);
}

void TFmMain::WriteSettings()
{
    // A minimized window is stored as it will come back; a maximized one as it stands.
    QRect bounds(pos(), size());
    if (isMinimized()) {
        const QPoint frame = geometry().topLeft() - pos();
        bounds = normalGeometry().translated(-frame);
    }
    TSettingsEdit edit;
    edit.Integer(TSetting::Width, bounds.width())
        .Integer(TSetting::Height, bounds.height())
        .Integer(TSetting::Top, bounds.top())
        .Integer(TSetting::Left, bounds.left())
        .Integer(TSetting::NameColWidth, gr->columnWidth(1))
        .Integer(TSetting::FolderColWidth, gr->columnWidth(2))
        .Bool(TSetting::Recursive, cbRecursive->isChecked())
        .Bool(TSetting::SameMusic, cbSameMusic->isChecked())
        .Bool(TSetting::ShowAll, rbShowAll->isChecked())
        .Bool(TSetting::ShowOnlyDuplicate, rbShowOnlyDuplicate->isChecked());
    // One write of the file: all of them, or none with the settings file's own error.
    if (!FIni->Write(edit.Edit()))
        throw std::runtime_error("Unable to write to " + FIni->FileName());
}

void TFmMain::WriteFolderChoice()
{
    // The folder is remembered as soon as it is confirmed, with its extension in the same write;
    // a refusal costs only that memory.
    (void)FIni->Write(TSettingsEdit()
                          .String(TSetting::Path, ToBytes(edbtn->text()))
                          .String(TSetting::FileExt, ToBytes(edExt->text()))
                          .Edit());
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
