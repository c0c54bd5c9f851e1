/*
 * Gives screen readers a window role for TFmMain and a pane role for TPanel, through a factory
 * matched on class names.
 */
#include "WindowRoles.h"

#include <QAccessibleWidget>

namespace {

QAccessibleInterface* WindowPart(const QString& className, QObject* object)
{
    // Null leaves the object to Qt's other factories and its defaults.
    if (!object || !object->isWidgetType())
        return nullptr;
    auto* widget = static_cast<QWidget*>(object);
    if (className == QLatin1String("TFmMain"))
        return new QAccessibleWidget(widget, QAccessible::Window);
    if (className == QLatin1String("TPanel"))
        return new QAccessibleWidget(widget, QAccessible::Pane);
    return nullptr;
}

} // namespace

TPanel::TPanel(QWidget* parent) : QFrame(parent)
{
    setFrameStyle(QFrame::Panel | QFrame::Raised);
}

void ExposeWindowRoles()
{
    // The static's initializer runs once, so further calls install no second factory.
    static const bool installed = [] {
        QAccessible::installFactory(WindowPart);
        return true;
    }();
    (void)installed;
}
