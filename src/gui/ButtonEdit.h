#pragma once

#include <QLineEdit>

class QAction;

// An edit box with two buttons at its right end: the main button and the alternate one. Neither
// has a keyboard shortcut; disabling the box disables both.
class TButtonEdit : public QLineEdit {
    Q_OBJECT
public:
    TButtonEdit(const QIcon& buttonIcon, const QIcon& altBtnIcon, QWidget* parent);

    [[nodiscard]] QAction* Button() const { return FButton; }
    [[nodiscard]] QAction* AltBtn() const { return FAltBtn; }

Q_SIGNALS:
    void ButtonClick();
    void AltBtnClick();

private:
    QAction* FButton;
    QAction* FAltBtn;
};
