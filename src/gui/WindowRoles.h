#pragma once

#include <QFrame>

// A panel of the window: a raised frame holding a group of controls. A screen reader takes it
// for a part of the window, not for a window of its own, so the focus inside it is in the window.
class TPanel : public QFrame {
    Q_OBJECT
public:
    explicit TPanel(QWidget* parent);
};

// Tells screen readers that the main window is a window and its panels are panels: without it
// the window reads as a filler and each panel as a frame, and a screen reader that speaks only
// for the active window stays silent inside them. Done once, before anything is asked of them.
void ExposeWindowRoles();
