#pragma once

#include "Prompts.h"

#include <QMessageBox>

#include <vector>

// One of the program's message boxes, as it stands on the screen. Its buttons answer a click
// and their Alt+letter. The Abort/Ignore question about a file answers nothing else: neither
// Enter nor Esc, so that a stray key never decides what happens to the user's files; closing it
// goes on, as Ignore. A box with OK alone closes on Esc too, and answers Cancel then: the user
// asked for more than its closing (a running search stops).
class TMessageBox : public QMessageBox {
public:
    explicit TMessageBox(const TMessage& message, QWidget* parent = nullptr);

    // What the user answered, once the box is closed.
    [[nodiscard]] TMsgAnswer Answer() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    struct TButton {
        QAbstractButton* Button;
        TMsgAnswer Answer;
    };
    void AddButtons();

    const TMsgButtons FButtons;
    std::vector<TButton> FAnswers;
    bool FEscaped = false;
};
