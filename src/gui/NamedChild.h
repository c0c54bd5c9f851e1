#pragma once

#include <QFont>
#include <QString>

#include <utility>

// Creates a control owned by its parent, named after its member so that tests can find it.
template <class T, class Parent, class... Args> T* CreateChild(Parent* parent, const char* name, Args&&... args)
{
    auto* child = new T(std::forward<Args>(args)..., parent);
    child->setObjectName(QString::fromLatin1(name));
    return child;
}

// The font at a height in pixels, as the layout was drawn.
[[nodiscard]] inline QFont PixelFont(QFont font, int pixels, bool bold)
{
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}
