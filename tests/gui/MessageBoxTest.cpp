/*
 * Opens message boxes and checks which keys and clicks close them, and with what answer. open
 * returns at once, unlike exec, so the test itself can send the input and then read Answer. The
 * box with Abort and Ignore has to withstand Enter and Esc, while the one with OK and Cancel takes
 * them as its answers.
 */
#include "MessageBox.h"

#include <QAbstractButton>
#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Act gets the box and the widget the key should go to. Answer is compared only if the box closed,
// so the cases that stay open leave it as {}.
struct KeyCase {
    const char* Title;
    std::function<void(TMessageBox&, QWidget* focused)> Act;
    bool StaysOpen;
    TMsgAnswer Answer; // once closed
};

const KeyCase kAbortIgnoreKeys[] = {
    {"Return", [](TMessageBox&, QWidget* w) { QTest::keyClick(w, Qt::Key_Return); }, true, {}},
    {"Enter", [](TMessageBox&, QWidget* w) { QTest::keyClick(w, Qt::Key_Enter, Qt::KeypadModifier); }, true, {}},
    {"Esc", [](TMessageBox&, QWidget* w) { QTest::keyClick(w, Qt::Key_Escape); }, true, {}},
    {"AltI", [](TMessageBox&, QWidget* w) { QTest::keyClick(w, Qt::Key_I, Qt::AltModifier); }, false,
     TMsgAnswer::Ignore},
    {"AltA", [](TMessageBox&, QWidget* w) { QTest::keyClick(w, Qt::Key_A, Qt::AltModifier); }, false,
     TMsgAnswer::Abort},
    {"ClickAbort", [](TMessageBox& box, QWidget*) { box.buttons().at(0)->click(); }, false, TMsgAnswer::Abort},
    {"Closed", [](TMessageBox& box, QWidget*) { box.close(); }, false, TMsgAnswer::Ignore},
};

TEST(MessageBoxTest, TheQuestionOnAFileAnswersNoStrayKey)
{
    for (const KeyCase& c : kAbortIgnoreKeys) {
        TMessageBox box({QStringLiteral("Error"), QStringLiteral("eroare la stergerea fisierului : /a.mp3"),
                         TMsgIcon::Error, TMsgButtons::AbortIgnore});
        box.open();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&box)) << c.Title;
        const QList<QAbstractButton*> buttons = box.buttons();
        ASSERT_EQ(buttons.size(), 2) << c.Title;
        EXPECT_EQ(buttons[0]->text(), QStringLiteral("&Abort"));
        EXPECT_EQ(buttons[1]->text(), QStringLiteral("&Ignore"));
        EXPECT_LT(buttons[0]->x(), buttons[1]->x()) << "Abort stands left of Ignore";

        // Keys go to the widget with the focus, as from a keyboard, or to the box itself when none
        // has it.
        c.Act(box, QApplication::focusWidget() ? QApplication::focusWidget() : &box);
        // A button pressed by its shortcut clicks a moment later.
        const bool closed = QTest::qWaitFor([&] { return !box.isVisible(); }, 300);
        // A box that stays open uses up the whole 300 ms, as only the timeout shows that nothing
        // closed it.
        EXPECT_EQ(closed, !c.StaysOpen) << c.Title;
        if (closed) {
            EXPECT_EQ(box.Answer(), c.Answer) << c.Title;
        }
    }
}

TEST(MessageBoxTest, TheConfirmationTakesEnterAsOkAndEscAsCancel)
{
    // The first element spells out std::pair so that the list's type can be deduced; the second is
    // then converted to it.
    for (const auto& [key, answer] :
         {std::pair{Qt::Key_Return, TMsgAnswer::Ok}, {Qt::Key_Escape, TMsgAnswer::Cancel}}) {
        TMessageBox box({QStringLiteral("Confirm"), QStringLiteral("stergeti fisierul/fisierele selectate ?"),
                         TMsgIcon::Question, TMsgButtons::OkCancel});
        box.open();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&box));
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &box, key);
        // No wait is needed here: Return and Esc are handled before keyClick returns.
        EXPECT_FALSE(box.isVisible());
        EXPECT_EQ(box.Answer(), answer);
    }
}

} // namespace
