// Step Over and Step Out in the window, with their keys and buttons, and the Calls tab.

#include "editor_fixture.h"
#include "ui/step_field.h"
#include "ui/subroutines.h"
#include "workbench/session.h"

#include <QTabWidget>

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
    // A call and a return every four words; a run far longer than a slice follows.
    assemble("loop bl sub\n b loop\nsub add r1 r1 #1\n ret\n");
    child<QTabWidget>("sidePanel")->setCurrentWidget(calls());
    const auto longRun = [this] {
        after(200, [this] { click("runProg"); });
        click("runProg");
    };
    longRun();
    ASSERT_EQ(rows().size(), 1U);
    EXPECT_EQ(rows()[0].first, session_text::kFollowing);
    EXPECT_TRUE(button("stepOut")->isEnabled()); // the session tells when no call is open
    // The tab fills in from the window's event loop, which takes the keys meanwhile.
    const std::uint64_t stopped = step();
    key(Qt::Key_F7);
    EXPECT_EQ(step(), stopped + 1);
    EXPECT_TRUE(
        QTest::qWaitFor([this] { return rows()[0].first != session_text::kFollowing; }, 60'000));
    EXPECT_EQ(rows().back().first, "program");
    EXPECT_EQ(button("stepOut")->isEnabled(), rows().size() > 1);

    // After another long run, Step Out follows in its own slices up to sub's return.
    longRun();
    while (machine().pc() != 2) {
        key(Qt::Key_F7);
    }
    const std::uint64_t inSub = step();
    key(Qt::Key_F11, Qt::ShiftModifier);
    EXPECT_EQ(step(), inSub + 2);
    EXPECT_EQ(rows(), (Rows{{"program", "2"}}));
    EXPECT_FALSE(button("stepOut")->isEnabled());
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
