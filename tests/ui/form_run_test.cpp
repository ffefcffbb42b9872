#include "form_fixture.h"
#include "ui/program_view.h"
#include "ui/status_line.h"

#include <QImage>
#include <QScreen>

namespace korin {
namespace {

constexpr const char* kSelfLoop = "loop b loop"; // the branch leaves PC at 255 until advanced

class RunControl : public FormTest {
protected:
    void SetUp() override { open(); }

    RunState state() const { return form->workbench().state(); }
    QString regLine(int n) const { return boxText("regDisp").split("\r\n").value(n); }

    /// The buttons as the idle window has them after an assembly.
    void expectIdle() const {
        EXPECT_EQ(state(), RunState::idle);
        EXPECT_EQ(button("runProg")->text(), "&Run");
        EXPECT_TRUE(button("runProg")->isEnabled());
        EXPECT_TRUE(button("stepProg")->isEnabled());
        EXPECT_TRUE(button("Assemble")->isEnabled());
    }

    void expectRunning() const {
        EXPECT_EQ(state(), RunState::running);
        EXPECT_EQ(button("runProg")->text(), "S&top");
        EXPECT_TRUE(button("runProg")->isEnabled());
        EXPECT_FALSE(button("stepProg")->isEnabled());
        EXPECT_FALSE(button("Assemble")->isEnabled());
    }
};

TEST_F(RunControl, AStepExecutesOneWordAndShowsTheNextLine) {
    assemble(" mov r1 #5\n addcs r1 r1 #1\n mov r2 #6");
    click("stepProg");
    EXPECT_EQ(regLine(1), "R1  5");
    EXPECT_EQ(regLine(7), "PC  1");
    EXPECT_EQ(selection(), (std::pair{11, 27}));
    expectIdle();

    // The condition fails (C is false): only PC moves.
    click("stepProg");
    EXPECT_EQ(regLine(1), "R1  5");
    EXPECT_EQ(regLine(7), "PC  2");

    // Sequential execution wraps within the page.
    machine().reg(kPC) = 255;
    click("stepProg");
    EXPECT_EQ(regLine(7), "PC  0");
    EXPECT_EQ(machine().progPage, 0);
    EXPECT_TRUE(boxes.seen().empty());
}

TEST_F(RunControl, EditsSinceTheAssembleAreShownAndTheMachinesLinesFollowThem) {
    const QString caption = Form1::kCaption;
    auto* status = child<StatusLine>("statusLine");
    assemble(" mov r1 #5\n mov r2 #6\nend b end");
    EXPECT_EQ(form->windowTitle(), caption);
    EXPECT_FALSE(status->noteText().contains(Form1::kChangedNote));

    // A line typed above the program: the machine still holds the program assembled before.
    pane()->setFocus();
    pane()->moveCursor(QTextCursor::Start);
    QTest::keyClicks(pane(), " nop");
    QTest::keyClick(pane(), Qt::Key_Return);
    EXPECT_TRUE(status->noteText().startsWith(Form1::kChangedNote))
        << status->noteText().toStdString();
    EXPECT_EQ(form->windowTitle(), caption + "*");

    // Step and the PC tint go by the assembled lines, wherever the edits moved them.
    click("stepProg");
    EXPECT_EQ(pane()->textCursor().selectedText().trimmed(), "mov r2 #6");
    EXPECT_EQ(regLine(2), "R2  0");
    auto* program = child<ProgramView>("programView")->programModel();
    EXPECT_EQ(program->index(0, ProgramModel::sourceColumn).data().toString(), " mov r1 #5");
    EXPECT_EQ(program->index(0, ProgramModel::lineColumn).data().toInt(), 1);
    runUntil([] { return true; });
    EXPECT_EQ(pane()->textCursor().selectedText().trimmed(), "end b end");

    // Assembled again, the pane's text is the machine's.
    click("Assemble");
    EXPECT_EQ(form->windowTitle(), caption);
    EXPECT_FALSE(status->noteText().contains(Form1::kChangedNote));
    click("stepProg");
    EXPECT_EQ(pane()->textCursor().selectedText().trimmed(), "mov r1 #5");

    // Another text in the pane: no line of it is the machine's.
    pane()->setPlainText(" nop\n nop\n nop\n nop");
    EXPECT_TRUE(status->noteText().startsWith(Form1::kChangedNote));
    click("stepProg");
    EXPECT_EQ(regLine(7), "PC  2");
    EXPECT_FALSE(pane()->textCursor().hasSelection());
    EXPECT_EQ(program->index(1, ProgramModel::sourceColumn).data().toString(), " mov r1 #5");
    EXPECT_TRUE(boxes.seen().empty());
}

TEST_F(RunControl, StopEndsTheRunAtTheLoopsNextTest) {
    assemble(kSelfLoop);
    bool checked = false;
    after(30, [&] {
        expectRunning();
        click("runProg");
        // Stop requested: the caption waits for the loop to see the Stop.
        EXPECT_EQ(state(), RunState::stopRequested);
        EXPECT_EQ(button("runProg")->text(), "S&top");
        EXPECT_FALSE(button("stepProg")->isEnabled());
        checked = true;
    });
    click("runProg");
    EXPECT_TRUE(checked);
    expectIdle();
    EXPECT_EQ(regLine(7), "PC  0"); // the branch ran and PC was advanced to its target
    EXPECT_EQ(selection(), (std::pair{0, 11}));
}

TEST_F(RunControl, AnIllegalWordStopsTheRunWithoutAdvancingAndIsReportedAgain) {
    assemble(" mov r1 #3\n\n equ #&e1c0\n nop");
    std::pair<int, int> selectedWhileOpen;
    boxes.whileOpen([&] { selectedWhileOpen = selection(); });
    for (int attempt = 0; attempt < 2; ++attempt) {
        SCOPED_TRACE(attempt);
        machine().reg(1) = 0;
        click("runProg");
        ASSERT_EQ(boxes.seen().size(), static_cast<std::size_t>(attempt + 1));
        const SeenBox& box = boxes.seen().back();
        EXPECT_EQ(box.text, "Illegal Instruction!");
        EXPECT_EQ(box.title, QGuiApplication::applicationDisplayName());
        EXPECT_EQ(box.buttons, QMessageBox::Ok);
        EXPECT_EQ(box.icon, QMessageBox::NoIcon);
        if (attempt == 0) {
            EXPECT_NE(selectedWhileOpen, (std::pair{12, 24})); // selected after the box
        }
        EXPECT_EQ(selection(), (std::pair{12, 24}));
        EXPECT_EQ(regLine(7), "PC  1");
        expectIdle();
    }
    // The first run executed the mov; the second started at the illegal word.
    EXPECT_EQ(machine().reg(1), 0);
}

TEST_F(RunControl, TheIllegalInstructionBoxShowsOverTheLcdAsTheRunLeftIt) {
    // The store and the illegal word run in one go, with no events dispatched in between.
    assemble(" mov r1 #0\n mov r2 #0\n str r1 r2\n equ #&e1c0");
    QCoreApplication::processEvents(); // the screen shows the LCD after the assembly's reset
    QColor shown;
    boxes.whileOpen([&] {
        const QImage screen = form->screen()->grabWindow(form->winId()).toImage();
        shown = screen.pixelColor(child<QWidget>("Picture1")->mapTo(form.get(), QPoint(0, 0)));
    });
    click("runProg");
    ASSERT_EQ(boxes.seen().size(), 1U);
    EXPECT_EQ(form->emulator().lcd().pixel(0, 0), 0);
    EXPECT_EQ(shown, QColor(Qt::black));
}

TEST_F(RunControl, TheStepsLastEventPassFindsTheWindowIdle) {
    assemble(" nop\n nop");
    bool handled = false;
    QMetaObject::invokeMethod(
        form.get(),
        [&] {
            expectIdle();
            handled = true;
        },
        Qt::QueuedConnection);
    click("stepProg");
    EXPECT_TRUE(handled);
}

TEST_F(RunControl, ARunContinuesWhereTheStepLeftTheMachine) {
    assemble(" mov r1 #3\n mov r2 #4\n equ #&e1c0");
    click("stepProg");
    machine().reg(1) = 0;
    click("runProg");
    EXPECT_EQ(machine().reg(1), 0);
    EXPECT_EQ(machine().reg(2), 4);
    EXPECT_EQ(boxes.seen().size(), 1U);
}

TEST_F(RunControl, ABaseChangeDuringARunShowsTheStateBetweenAWordAndItsAdvance) {
    assemble(kSelfLoop);
    after(20, [&] {
        QTest::mouseClick(option(1), Qt::LeftButton);
        EXPECT_EQ(regLine(7), "PC  00FF"); // the branch wrote 255, the advance is still due
        expectRunning();
        after(20, [&] { click("runProg"); });
    });
    click("runProg");
    EXPECT_EQ(regLine(7), "PC  0000");
    expectIdle();
}

TEST_F(RunControl, AResetDuringARunGoesOnOverTheResetMemory) {
    assemble("loop add r1 r1 #1\n b loop");
    bool stillRunning = false;
    after(20, [&] {
        click("resetProg");
        EXPECT_EQ(regLine(7), "PC  0");
        after(20, [&] {
            stillRunning = state() == RunState::running;
            click("runProg");
        });
    });
    click("runProg");
    EXPECT_TRUE(stillRunning);
    expectIdle();
    // Only skipped fill words ran after the reset.
    EXPECT_EQ(machine().reg(1), 0);
    EXPECT_EQ(machine().progMem[0], kFillWord);
    EXPECT_FALSE(machine().cFlag);
}

TEST_F(RunControl, ASecondRunClickAfterAStopRunsANestedLoop) {
    assemble(kSelfLoop);
    bool insideFirstPass = false;
    bool nestedRan = false;
    after(20, [&] {
        insideFirstPass = true;
        after(20, [&] {
            nestedRan = insideFirstPass;
            expectRunning();
            click("runProg");
        });
        click("runProg"); // Stop
        click("runProg"); // a new run, nested in this pass
        insideFirstPass = false;
        // The nested run has ended; the outer loop ends at its next test.
        EXPECT_EQ(state(), RunState::idle);
        EXPECT_EQ(button("runProg")->text(), "&Run");
    });
    click("runProg");
    EXPECT_TRUE(nestedRan);
    expectIdle();
}

TEST_F(RunControl, ClosingTheWindowDuringARunEndsItThere) {
    assemble(kSelfLoop);
    after(20, [&] { form->close(); });
    click("runProg");
    EXPECT_FALSE(form->isVisible());
    // The loop never resumed: no advance, no end-of-run refresh.
    EXPECT_EQ(machine().pc(), 255);
    EXPECT_EQ(button("runProg")->text(), "S&top");
    EXPECT_TRUE(boxes.seen().empty());
}

TEST_F(RunControl, CancellingTheClosePromptDuringARunLetsTheRunGoOn) {
    assemble(kSelfLoop);
    pane()->appendPlainText(" nop");
    boxes.answerWith(QMessageBox::Cancel);
    bool stillRunning = false;
    after(20, [&] {
        EXPECT_FALSE(form->close());
        after(20, [&] {
            stillRunning = state() == RunState::running;
            click("runProg");
        });
    });
    click("runProg");
    ASSERT_EQ(boxes.seen().size(), 1U);
    EXPECT_EQ(boxes.seen()[0].text, "Save changes to program.txt?");
    EXPECT_TRUE(stillRunning);
    EXPECT_TRUE(form->isVisible());
    expectIdle();
}

TEST_F(RunControl, TheLcdRepaintsWhileARunDrawsOnIt) {
    assemble(" mov r1 #0\n mov r2 #0\nloop str r1 r2\n add r2 r2 #1\n b loop");
    QCoreApplication::processEvents();
    PaintCounter paints(child<QWidget>("Picture1"));
    int paintsDuringRun = 0;
    after(60, [&] {
        paintsDuringRun = paints.count;
        click("runProg");
    });
    click("runProg");
    EXPECT_GE(paintsDuringRun, 2);
    EXPECT_EQ(form->emulator().lcd().pixel(0, 0), 0);
}

} // namespace
} // namespace korin
