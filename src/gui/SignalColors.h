#pragma once

#include <QColor>
#include <QPalette>

class QWidget;

// The colours that tell something, each chosen for the background it is read on with a contrast
// of at least 4.5:1 (the usual floor for text), in light and dark palettes alike: the hue stays,
// its lightness moves away from the background's until the text reads.
struct TSignalColors {
    QColor LookAlike; // a flagged row whose contents differ from its match's
    QColor SameAudio; // a flagged row whose audio is its match's, under other tags
    QColor KeyName;   // the keys named in the legend

    // For the grid's background (the palette's button face) and the window's.
    [[nodiscard]] static TSignalColors For(const QPalette& palette);
};

// The contrast of two colours as the accessibility guidelines reckon it, from 1 to 21.
[[nodiscard]] double ContrastRatio(const QColor& a, const QColor& b);
// The hue made light or dark enough to read on the background.
[[nodiscard]] QColor ReadableOn(const QColor& hue, const QColor& background);

// Draws a text that names a key in the key-name colour for the palette it is shown on, chosen
// again whenever that palette changes, whoever changes it: the desktop, the window, a parent.
void ShowAsKeyName(QWidget* text);
