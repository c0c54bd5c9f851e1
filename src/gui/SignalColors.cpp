#include "SignalColors.h"

#include <QEvent>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace {

constexpr double ReadableContrast = 4.5;
// The hues as the window was drawn: dark red rows, blue key names; and a purple that neither
// colour-blind eye takes for the red.
constexpr QRgb LookAlikeHue = 0xFF8B0000;
constexpr QRgb SameAudioHue = 0xFF6A1B9A;
constexpr QRgb KeyNameHue = 0xFF0000FF;

double Linear(double channel)
{
    return channel <= 0.03928 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}

double Luminance(const QColor& color)
{
    return 0.2126 * Linear(color.redF()) + 0.7152 * Linear(color.greenF()) + 0.0722 * Linear(color.blueF());
}

// Watches a text's palette and keeps its colour readable on it.
class TKeyNameColor : public QObject {
public:
    explicit TKeyNameColor(QWidget* text) : QObject(text) { Apply(text); }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::PaletteChange)
            Apply(static_cast<QWidget*>(watched));
        return false;
    }

private:
    static void Apply(QWidget* text)
    {
        QPalette palette = text->palette();
        const QColor color = TSignalColors::For(palette).KeyName;
        if (palette.color(QPalette::WindowText) == color)
            return; // already so: setting it again would report another change
        palette.setColor(QPalette::WindowText, color);
        text->setPalette(palette);
    }
};

} // namespace

void ShowAsKeyName(QWidget* text)
{
    text->installEventFilter(new TKeyNameColor(text));
}

double ContrastRatio(const QColor& a, const QColor& b)
{
    const double la = Luminance(a), lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor ReadableOn(const QColor& hue, const QColor& background)
{
    if (ContrastRatio(hue, background) >= ReadableContrast)
        return hue;
    // Darker on a light background, lighter on a dark one, a step at a time.
    const bool darken = Luminance(background) > 0.18;
    float h = 0, s = 0, l = 0, a = 1;
    hue.getHslF(&h, &s, &l, &a);
    for (float lightness = l; lightness >= 0.0F && lightness <= 1.0F; lightness += darken ? -0.02F : 0.02F) {
        const QColor candidate = QColor::fromHslF(h, s, lightness);
        if (ContrastRatio(candidate, background) >= ReadableContrast)
            return candidate;
    }
    return darken ? QColor(Qt::black) : QColor(Qt::white);
}

TSignalColors TSignalColors::For(const QPalette& palette)
{
    const QColor grid = palette.color(QPalette::Button); // the grid takes the button face
    const QColor window = palette.color(QPalette::Window);
    return {ReadableOn(QColor(LookAlikeHue), grid), ReadableOn(QColor(SameAudioHue), grid),
            ReadableOn(QColor(KeyNameHue), window)};
}
