/*
 * Builds a palette for tests from Fusion's standard one by replacing the main roles, then greying
 * the text of disabled widgets.
 */
#pragma once

#include <QPalette>
#include <QStyle>
#include <QStyleFactory>

#include <utility>

// A dark palette as a desktop's dark theme gives it: light text on dark grey.
inline QPalette DarkPalette()
{
    // Roles not listed below keep Fusion's standard colours.
    QPalette dark = QStyleFactory::create(QStringLiteral("Fusion"))->standardPalette();
    // Only the first pair spells out its type; the braced ones after it are converted to that.
    for (const auto& [role, color] : {std::pair{QPalette::Window, QColor(0x30, 0x30, 0x30)},
                                      {QPalette::WindowText, QColor(0xE0, 0xE0, 0xE0)},
                                      {QPalette::Base, QColor(0x20, 0x20, 0x20)},
                                      {QPalette::AlternateBase, QColor(0x2A, 0x2A, 0x2A)},
                                      {QPalette::Text, QColor(0xE0, 0xE0, 0xE0)},
                                      {QPalette::Button, QColor(0x35, 0x35, 0x35)},
                                      {QPalette::ButtonText, QColor(0xE0, 0xE0, 0xE0)},
                                      {QPalette::Highlight, QColor(0x2A, 0x82, 0xDA)},
                                      {QPalette::HighlightedText, QColor(0xFF, 0xFF, 0xFF)}})
        dark.setColor(role, color);
    // setColor without a group sets the role for all groups, so the disabled colours must come
    // after the loop above or they would be overwritten.
    for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        dark.setColor(QPalette::Disabled, role, QColor(0x80, 0x80, 0x80));
    return dark;
}
