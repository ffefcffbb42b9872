#include "form_fixture.h"

namespace korin {
namespace {

/// The window active, so that keys reach its focus widget as they do from the keyboard.
class Keyboard : public FormTest {
protected:
    void SetUp() override {
        open();
        form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    }

    void key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) const {
        QTest::keyClick(form->windowHandle(), key, modifiers);
    }
};

TEST_F(Keyboard, AltWithALetterNeverTypesIntoTheSource) {
    pane()->setPlainText(" nop");
    pane()->setFocus();
    pane()->moveCursor(QTextCursor::End);
    // Run and Step are disabled before the first assembly; Q and T are no access keys now.
    for (const Qt::Key letter : {Qt::Key_R, Qt::Key_S, Qt::Key_Q, Qt::Key_T}) {
        key(letter, Qt::AltModifier);
    }
    EXPECT_EQ(paneText(), " nop");

    // An enabled control's access key clicks it, after a short animation of the button.
    key(Qt::Key_A, Qt::AltModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return button("runProg")->isEnabled(); }));
    EXPECT_EQ(fileBytes("program.txt"), " nop");

    // During a run Assemble and Step are disabled; S&top is live.
    pane()->setPlainText("loop b loop");
    click("Assemble");
    after(20, [&] {
        pane()->setFocus();
        key(Qt::Key_A, Qt::AltModifier);
        key(Qt::Key_S, Qt::AltModifier);
        key(Qt::Key_T, Qt::AltModifier);
    });
    click("runProg"); // ends when Alt+T has stopped the run
    EXPECT_EQ(paneText(), "loop b loop");
    EXPECT_EQ(button("runProg")->text(), "&Run");
}

TEST_F(Keyboard, AfterAStepClickSpaceAndEnterKeepStepping) {
    assemble(" mov r1 #1\n mov r2 #2\n mov r3 #3\n mov r4 #4\n nop");
    QTest::mouseClick(button("stepProg"), Qt::LeftButton);
    EXPECT_EQ(form->focusWidget(), button("stepProg"));
    key(Qt::Key_Space);
    key(Qt::Key_Return);
    key(Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(machine().pc(), 4);
    EXPECT_EQ(machine().reg(4), 4); // no Reset in between
    EXPECT_EQ(form->focusWidget(), button("stepProg"));
}

TEST_F(Keyboard, ARunGivesTheFocusBackUnlessItWasMovedDuringTheRun) {
    assemble("loop b loop");
    QTest::mouseClick(button("stepProg"), Qt::LeftButton);
    // Started and stopped as window-wide keys would, with the focus on Step, which the run
    // disables.
    after(20, [&] { button("runProg")->click(); });
    button("runProg")->click();
    EXPECT_EQ(form->focusWidget(), button("stepProg"));

    after(20, [&] {
        QTest::mouseClick(pane(), Qt::LeftButton);
        after(20, [&] { button("runProg")->click(); });
    });
    button("runProg")->click();
    EXPECT_EQ(form->focusWidget(), pane());
}

} // namespace
} // namespace korin
