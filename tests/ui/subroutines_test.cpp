// Step Over and Step Out in the window, with their keys and buttons, and the Calls tab.

#include "editor_fixture.h"
#include "ui/step_field.h"
#include "ui/subroutines.h"
#include "workbench/session.h"

#include <QTabWidget>
#include <QTextBlock>
#include <QTextCursor>

namespace korin {
namespace {

// outer keeps r6 in r5 over its call of inner; the end loop is line 2.
constexpr const char* kCalls = " bl outer\n"
                               "end b end\n"
                               "outer add r5 r6 #0\n"
                               " bl inner\n"
                               " add pc r5 #1\n"
                               "inner nop\n"
                               " ret\n";

class Subroutine : public EditorTest {
protected:
    CallStackView* calls() const { return child<CallStackView>("callStack"); }
    std::uint64_t step() const { return child<StepField>("timelineStep")->value(); }

    /// Each row's subroutine and line.
    std::vector<std::pair<QString, QString>> rows() const {
        std::vector<std::pair<QString, QString>> found;
        for (int row = 0; row < calls()->rowCount(); ++row) {
            found.emplace_back(calls()->item(row, CallStackView::nameColumn)->text(),
                               calls()->item(row, CallStackView::lineColumn)->text());
        }
        return found;
    }
    using Rows = std::vector<std::pair<QString, QString>>;
};

TEST_F(Subroutine, KeysAndButtonsStepOverAndOutWhileTheCallsTabFollows) {
    auto* panel = child<QTabWidget>("sidePanel");
    panel->setCurrentWidget(calls());
    EXPECT_EQ(panel->tabText(panel->currentIndex()), "Calls");
    EXPECT_FALSE(button("stepOver")->isEnabled());
    assemble(kCalls);
    pane()->setFocus();
    EXPECT_EQ(rows(), (Rows{{"program", "1"}}));
    EXPECT_TRUE(button("stepOver")->isEnabled());
    EXPECT_FALSE(button("stepOut")->isEnabled()); // no call is open
    for (int n = 0; n < 3; ++n) {
        key(Qt::Key_F7);
    }
    EXPECT_EQ(rows(), (Rows{{"inner", "6"}, {"outer", "4"}, {"program", "1"}}));
    EXPECT_TRUE(button("stepOut")->isEnabled());

    key(Qt::Key_F11, Qt::ShiftModifier);
    EXPECT_EQ(rows(), (Rows{{"outer", "5"}, {"program", "1"}}));
    QTest::mouseClick(button("stepOut"), Qt::LeftButton);
    EXPECT_EQ(rows(), (Rows{{"program", "2"}}));
    EXPECT_EQ(step(), 6U);
    EXPECT_FALSE(button("stepOut")->isEnabled());

    // Back to the start, then over the first call with both subroutines.
    key(Qt::Key_F8, Qt::ShiftModifier);
    EXPECT_EQ(step(), 0U);
    key(Qt::Key_F10);
    EXPECT_EQ(rows(), (Rows{{"program", "2"}}));
    EXPECT_EQ(step(), 6U);
    EXPECT_EQ(boxes.seen().size(), 0U);
}

TEST_F(Subroutine, ADoubleClickOnACallSelectsItsLineAndAnIllegalWordShowsItsBox) {
    assemble(kCalls);
    for (int n = 0; n < 3; ++n) {
        click("stepProg");
    }
    child<QTabWidget>("sidePanel")->setCurrentWidget(calls());
    QTest::qWait(0); // laid out
    const QRect row = calls()->visualItemRect(calls()->item(1, CallStackView::nameColumn));
    QTest::mouseClick(calls()->viewport(), Qt::LeftButton, {}, row.center());
    QTest::mouseDClick(calls()->viewport(), Qt::LeftButton, {}, row.center());
    EXPECT_EQ(pane()->textCursor().selectedText().trimmed(), "bl inner");

    assemble(" bl sub\n nop\nsub equ #&e1c0\n");
    QTest::mouseClick(button("stepOver"), Qt::LeftButton);
    ASSERT_EQ(boxes.seen().size(), 1U);
    EXPECT_EQ(boxes.seen()[0].text, "Illegal Instruction!");
    EXPECT_EQ(pane()->textCursor().selectedText().trimmed(), "sub equ #&e1c0");
    EXPECT_EQ(rows(), (Rows{{"sub", "3"}, {"program", "1"}}));
}

TEST_F(Subroutine, TheRunButtonStopsAStepOverThatNeverReturns) {
    assemble(" bl sub\n nop\nsub add r1 r1 #1\n b sub\n");
    after(100, [this] {
        EXPECT_EQ(button("runProg")->text(), "S&top");
        click("runProg");
    });
    QTest::mouseClick(button("stepOver"), Qt::LeftButton);
    EXPECT_EQ(button("runProg")->text(), "&Run");
    EXPECT_GT(machine().reg(1), 0);
    EXPECT_EQ(rows(),
              (Rows{{"sub", QString::number(machine().pc() == 2 ? 3 : 4)}, {"program", "1"}}));
}

TEST_F(Subroutine, AfterALongRunTheCallsTabFillsInWhileTheWindowTakesItsKeys) {
    // A call every five words, a million times (r3 counts 16 rounds of r2's 65536), then a last
    // call on line 10 with a breakpoint: a run far longer than a slice follows, and of as many
    // words however fast this build runs them.
    assemble(" mov r3 #255\n swp r3 r3\n mov r4 #240\n add r3 r3 r4\n"
             "loop bl sub\n adds r2 r2 #1\n bne loop\n adds r3 r3 #1\n bne loop\n"
             " bl sub\nend b end\nsub add r1 r1 #1\n ret\n");
    child<QTabWidget>("sidePanel")->setCurrentWidget(calls());
    pane()->setTextCursor(QTextCursor(pane()->document()->findBlockByNumber(9)));
    key(Qt::Key_F9);
    click("runProg"); // to the breakpoint
    ASSERT_EQ(rows().size(), 1U);
    EXPECT_EQ(rows()[0].first, session_text::kFollowing);
    EXPECT_TRUE(button("stepOut")->isEnabled()); // the session tells when no call is open
    // The tab fills in from the window's event loop, which takes the keys meanwhile.
    const std::uint64_t stopped = step();
    key(Qt::Key_F7);
    EXPECT_EQ(step(), stopped + 1);
    EXPECT_TRUE(
        QTest::qWaitFor([this] { return rows()[0].first != session_text::kFollowing; }, 60'000));
    EXPECT_EQ(rows(), (Rows{{"sub", "12"}, {"program", "10"}}));
    EXPECT_TRUE(button("stepOut")->isEnabled());
}

TEST_F(Subroutine, TheButtonsCoverNoOtherControl) {
    for (const char* name : {"stepOver", "stepOut"}) {
        const QRect place = button(name)->geometry();
        for (QWidget* other : form->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (other != button(name) && other->isVisible()) {
                EXPECT_FALSE(place.intersects(other->geometry()))
                    << name << " over " << other->objectName().toStdString();
            }
        }
    }
}

} // namespace
} // namespace korin
