/*
 * Builds a line edit with two trailing actions as its buttons and passes their triggered signals
 * on as signals of the box, so that users of the box can connect to it alone.
 */
#include "ButtonEdit.h"

#include <QAction>

TButtonEdit::TButtonEdit(const QIcon& buttonIcon, const QIcon& altBtnIcon, QWidget* parent)
    : QLineEdit(parent), FButton(addAction(buttonIcon, QLineEdit::TrailingPosition)),
      FAltBtn(addAction(altBtnIcon, QLineEdit::TrailingPosition))
{
    FButton->setObjectName(QStringLiteral("Button"));
    FAltBtn->setObjectName(QStringLiteral("AltBtn"));
    connect(FButton, &QAction::triggered, this, &TButtonEdit::ButtonClick);
    connect(FAltBtn, &QAction::triggered, this, &TButtonEdit::AltBtnClick);
}
