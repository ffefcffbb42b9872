#include "debugging_fixture.h"
#include "ui/breakpoint_marks.h"
#include "ui/line_heat.h"
#include "ui/memory_view.h"
#include "ui/program_view.h"
#include "ui/source_editor.h"
#include "ui/status_line.h"
#include "ui/step_field.h"
#include "ui/theme.h"
#include "ui/timeline.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableView>
#include <QTextBlock>

namespace korin {
namespace {

constexpr int kStoreLine = kPainterStoreLine;

class Debugging : public DebuggingTest {
protected:
    bool marked(int line) const {
        const auto* editor = static_cast<SourceEditor*>(pane());
        // The tints of the breakpoint lines are the pane's extra selections, beside the heat of
        // the lines that ran.
        int tinted = 0;
        for (const QTextEdit::ExtraSelection& tint : editor->extraSelections()) {
            const bool wholeLine = tint.format.hasProperty(QTextFormat::FullWidthSelection) &&
                                   !tint.format.hasProperty(LineHeat::kHeatProperty);
            tinted += wholeLine && tint.cursor.blockNumber() + 1 == line ? 1 : 0;
        }
        return tinted == 1;
    }

    /// Presses the breakpoint margin at source line n.
    void pressMargin(int n) const {
        const QTextBlock block = pane()->document()->findBlockByNumber(n - 1);
        const QRect caret = pane()->cursorRect(QTextCursor(block));
        QWidget* margin = pane()->childAt(pane()->contentsRect().topLeft() + QPoint(2, 2));
        ASSERT_NE(margin, nullptr);
        const QPoint inPane = pane()->viewport()->mapTo(pane(), caret.center());
        const QPoint at(BreakpointMarks::kWidth / 2, margin->mapFrom(pane(), inPane).y());
        QTest::mouseClick(margin, Qt::LeftButton, {}, at);
    }

    StepField* timelineField() const { return child<StepField>("timelineStep"); }
    /// Types a step number into the timeline's field and enters it.
    void typeStep(const QString& text) const {
        StepField* field = timelineField();
        field->setFocus();
        field->selectAll();
        QTest::keyClicks(field, text);
        QTest::keyClick(field, Qt::Key_Return);
    }

    /// The machine after `words` words of a plain run from the assembled program's start.
    std::unique_ptr<Emulator> plainRun(std::uint64_t words) const {
        auto emulator = std::make_unique<Emulator>();
        emulator->resetMachine();
        emulator->machine().progMem = form->emulator().machine().progMem;
        emulator->run(words);
        return emulator;
    }

    void expectState(const Emulator& expected) {
        const Emulator& actual = form->emulator();
        EXPECT_EQ(actual.machine().regFile, expected.machine().regFile);
        EXPECT_EQ(actual.machine().zFlag, expected.machine().zFlag);
        EXPECT_EQ(actual.machine().cFlag, expected.machine().cFlag);
        EXPECT_EQ(actual.machine().dataMem, expected.machine().dataMem);
        EXPECT_TRUE(
            std::equal(actual.lcd().data(), actual.lcd().data() + 65536, expected.lcd().data()));
    }

    void expectIdle() const {
        EXPECT_EQ(button("runProg")->text(), "&Run");
        EXPECT_EQ(form->workbench().state(), RunState::idle);
        EXPECT_TRUE(button("stepProg")->isEnabled());
        EXPECT_TRUE(button("Assemble")->isEnabled());
    }
};

TEST_F(Debugging, TheNewControlsSitInTheFreeSpaceAndTheirCaptionsFit) {
    const struct {
        const char* name;
        QRect place;
    } controls[] = {{"stepBack", {312, 16, 65, 25}},          {"runBack", {384, 16, 65, 25}},
                    {"runToCursor", {456, 16, 65, 25}},       {"lcdReadout", {440, 337, 257, 30}},
                    {"timeline", {440, 393, 257, 21}},        {"speed", {280, 433, 153, 21}},
                    {"timelineCaption", {440, 372, 257, 17}}, {"timelineStep", {587, 417, 110, 21}},
                    {"stepOver", {440, 464, 65, 25}},         {"stepOut", {512, 464, 65, 25}}};
    for (const auto& control : controls) {
        SCOPED_TRACE(control.name);
        EXPECT_EQ(child<QWidget>(control.name)->geometry(), control.place);
    }
    for (const char* name : {"stepBack", "runBack", "runToCursor", "stepOver", "stepOut"}) {
        QPushButton* pushButton = button(name);
        const QString caption = pushButton->text().remove('&');
        // The style's frame and padding leave this much of the width for the caption.
        EXPECT_LE(pushButton->fontMetrics().horizontalAdvance(caption), 65 - 12) << name;
    }
    // A step of a run of hundreds of billions of words shows whole, in the field and the
    // caption.
    auto* field = child<StepField>("timelineStep");
    field->setMaximum(172388382668);
    field->setValue(172388382668);
    const QRect shown = field->findChild<QLineEdit*>()->geometry();
    EXPECT_LE(field->fontMetrics().horizontalAdvance("172388382668"), shown.width() - 4);
    auto* caption = child<QLabel>("timelineCaption");
    EXPECT_LE(caption->fontMetrics().horizontalAdvance("step 172388382668 of 172388382668"),
              caption->width());
    EXPECT_EQ(button("stepBack")->text(), "Step Bac&k");
    auto* panel = child<QTabWidget>("sidePanel");
    ASSERT_EQ(panel->count(), 7);
    EXPECT_EQ(panel->tabText(0), "Program");
    EXPECT_EQ(panel->tabText(1), "Memory");
    EXPECT_EQ(panel->tabText(2), "Help");
    EXPECT_EQ(panel->tabText(3), "Tests");
    EXPECT_EQ(panel->tabText(4), "Explain");
    EXPECT_EQ(panel->tabText(5), "Breakpoints");
    EXPECT_EQ(panel->tabText(6), "Calls");
    // The new controls follow the panel in the tab order.
    QWidget* widget = child<QWidget>("sidePanel");
    for (const char* name : {"stepBack", "runBack", "runToCursor", "stepOver", "stepOut",
                             "timeline", "timelineStep"}) {
        do {
            widget = widget->nextInFocusChain();
        } while (widget->parentWidget() != form.get() || widget->focusPolicy() == Qt::NoFocus);
        EXPECT_EQ(widget->objectName(), name);
    }
    // Before the first assembly nothing can be travelled.
    for (const char* name : {"stepBack", "runBack", "runToCursor", "stepOver", "stepOut",
                             "timeline", "timelineStep"}) {
        EXPECT_FALSE(child<QWidget>(name)->isEnabled()) << name;
    }
}

TEST_F(Debugging, EveryWindowKeyActsWhateverHasTheFocusAndOnlyWhileItsControlWorks) {
    pane()->setPlainText(kPainter);
    pane()->setFocus();
    key(Qt::Key_F7); // Step is disabled before an assembly
    EXPECT_EQ(boxText("regDisp"), "");
    key(Qt::Key_F3);
    ASSERT_TRUE(button("runProg")->isEnabled());
    EXPECT_TRUE(fileBytes("program.txt").endsWith("\r\n b loop"));

    child<QWidget>("Picture1")->setFocus();
    key(Qt::Key_F7);
    key(Qt::Key_F7);
    EXPECT_EQ(regLine(7), "PC  2");
    key(Qt::Key_F8);
    EXPECT_EQ(regLine(7), "PC  1");

    caretTo(kStoreLine);
    key(Qt::Key_F9);
    EXPECT_TRUE(marked(kStoreLine));
    button("resetProg")->setFocus();
    key(Qt::Key_F5); // runs to the breakpoint
    EXPECT_EQ(regLine(7), "PC  2");
    EXPECT_EQ(machine().reg(1), 1);
    key(Qt::Key_F5);
    EXPECT_EQ(machine().reg(1), 2);
    key(Qt::SHIFT | Qt::Key_F8); // back to the stop before
    EXPECT_EQ(machine().reg(1), 1);
    EXPECT_EQ(step(), 2U);
    key(Qt::CTRL | Qt::SHIFT | Qt::Key_F9);
    EXPECT_FALSE(marked(kStoreLine));
    key(Qt::SHIFT | Qt::Key_F8); // no breakpoint: back to the start
    EXPECT_EQ(step(), 0U);

    caretTo(4);
    key(Qt::CTRL | Qt::Key_F10);
    EXPECT_EQ(regLine(7), "PC  3");

    // F5 stops a run as a click on Stop does.
    after(30, [&] { key(Qt::Key_F5); });
    key(Qt::Key_F5);
    expectIdle();
    EXPECT_GT(machine().reg(1), 100);

    key(Qt::Key_F12);
    EXPECT_EQ(regLine(1), "R1  0");
    EXPECT_EQ(step(), 0U);
    EXPECT_TRUE(boxes.seen().empty());

    const struct {
        const char* name;
        const char* key;
    } tips[] = {{"Assemble", "F3"},   {"runProg", "F5"},       {"stepProg", "F7"},
                {"stepBack", "F8"},   {"runBack", "Shift+F8"}, {"runToCursor", "Ctrl+F10"},
                {"resetProg", "F12"}, {"programView", "F9"},   {"programView", "Ctrl+Shift+F9"}};
    for (const auto& tip : tips) {
        EXPECT_TRUE(child<QWidget>(tip.name)->toolTip().contains(QString("(%1)").arg(tip.key)))
            << tip.name << " " << child<QWidget>(tip.name)->toolTip().toStdString();
    }
}

TEST_F(Debugging, ARunStopsBeforeABreakpointWordAndGoesOnFromIt) {
    assemble(kPainter);
    pressMargin(kStoreLine);
    ASSERT_TRUE(marked(kStoreLine));
    for (int round = 1; round <= 3; ++round) {
        SCOPED_TRACE(round);
        click("runProg");
        expectIdle();
        EXPECT_EQ(regLine(7), "PC  2");
        EXPECT_EQ(machine().reg(1), round);
        EXPECT_EQ(pane()->textCursor().selectedText().trimmed(), "str r1 r1");
        EXPECT_EQ(step(), static_cast<std::uint64_t>(3 * round - 1));
    }
    // Step runs the breakpoint word itself and the next ones.
    click("stepProg");
    click("stepProg");
    EXPECT_EQ(regLine(7), "PC  1");
    // A breakpoint on a line without a word is drawn hollow and never stops a run.
    pressMargin(kStoreLine);
    pane()->appendPlainText("");
    caretTo(5);
    key(Qt::Key_F9);
    EXPECT_TRUE(marked(5));
    // Stopped once the run has gone well past the line, however slow the machine is today.
    runUntil([&] { return machine().reg(1) > 100; });
    EXPECT_GT(machine().reg(1), 100);
    EXPECT_TRUE(boxes.seen().empty());
}

TEST_F(Debugging, BreakpointsMoveWithTheirLinesAndSurviveAssembleAndReset) {
    assemble(kPainter);
    caretTo(kStoreLine);
    key(Qt::Key_F9);
    // A line typed above moves the breakpoint down with its line.
    caretTo(1);
    QTest::keyClick(pane(), Qt::Key_Return);
    EXPECT_TRUE(marked(kStoreLine + 1));
    EXPECT_FALSE(marked(kStoreLine));
    // Until the next assembly the moved line keeps its word, so the run stops there.
    click("runProg");
    EXPECT_EQ(machine().reg(1), 1);
    click("resetProg");
    click("Assemble");
    EXPECT_TRUE(marked(kStoreLine + 1));
    click("runProg");
    EXPECT_EQ(regLine(7), "PC  2"); // the blank first line holds no word
    EXPECT_EQ(machine().reg(1), 1);
    // Deleting the line removes its breakpoint; the next line keeps none.
    QTextCursor cursor(pane()->document()->findBlockByNumber(kStoreLine));
    cursor.movePosition(QTextCursor::NextBlock, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    EXPECT_FALSE(marked(kStoreLine));
    EXPECT_FALSE(marked(kStoreLine + 1));
    // A breakpoint on a blank line stays with it when a line is typed after it.
    caretTo(1);
    key(Qt::Key_F9);
    ASSERT_TRUE(marked(1));
    QTest::keyClick(pane(), Qt::Key_Return);
    QTest::keyClicks(pane(), " nop");
    EXPECT_TRUE(marked(1));
    EXPECT_FALSE(marked(2));
}

TEST_F(Debugging, RunToCursorStopsOnceAtTheCaretsLine) {
    assemble(kPainter);
    caretTo(kStoreLine);
    click("runToCursor");
    expectIdle();
    EXPECT_EQ(machine().reg(1), 1);
    EXPECT_EQ(regLine(7), "PC  2");
    // The breakpoint was for that run only.
    caretTo(1);
    // Stopped once the run has gone well past the line, however slow the machine is today.
    runUntil([&] { return machine().reg(1) > 100; });
    EXPECT_GT(machine().reg(1), 100);
}

TEST_F(Debugging, StepBackAndTheTimelineReachThePlainRunOfThatManyWords) {
    assemble(kPainter);
    for (int n = 0; n < 20; ++n) {
        click("stepProg");
    }
    EXPECT_EQ(child<QLabel>("timelineCaption")->text(), "step 20 of 20");
    click("stepBack");
    expectState(*plainRun(19));
    EXPECT_EQ(regLine(7), QString("PC  %1").arg(plainRun(19)->machine().pc()));
    // Jumps back and forth, then steps on: always the plain run of that many words.
    child<QSlider>("timeline")->setValue(5);
    expectState(*plainRun(5));
    EXPECT_EQ(child<QLabel>("timelineCaption")->text(), "step 5 of 20");
    typeStep("17");
    expectState(*plainRun(17));
    click("stepProg");
    click("stepProg");
    expectState(*plainRun(19));
    click("stepBack");
    click("stepBack");
    click("stepBack");
    expectState(*plainRun(16));
    EXPECT_EQ(child<QSlider>("timeline")->value(), 16);
    EXPECT_EQ(child<QLabel>("timelineCaption")->text(), "step 16 of 20");
    // A run goes on from there; during it the timeline is disabled.
    bool disabledDuringRun = false;
    after(30, [&] {
        disabledDuringRun = !child<QWidget>("timeline")->isEnabled() &&
                            !timelineField()->isEnabled() && !button("stepBack")->isEnabled();
        click("runProg");
    });
    click("runProg");
    EXPECT_TRUE(disabledDuringRun);
    EXPECT_TRUE(child<QWidget>("timeline")->isEnabled());
    // Reset starts the history again, also during a run.
    after(30, [&] {
        click("resetProg");
        after(30, [&] { click("runProg"); });
    });
    click("runProg");
    // Its first step is the machine as the Reset left it, PC advanced by the loop.
    child<QSlider>("timeline")->setValue(0);
    EXPECT_EQ(regLine(1), "R1  0");
    EXPECT_EQ(regLine(7), "PC  1");
    click("resetProg");
    EXPECT_EQ(child<QLabel>("timelineCaption")->text(), "step 0 of 0");
}

TEST(Timeline, SpreadsAHistoryLongerThanTheSliderOverItsPositions) {
    constexpr std::uint64_t kIntMax = 2147483647;
    for (const std::uint64_t length :
         {std::uint64_t{0}, std::uint64_t{20}, kIntMax, kIntMax + 1, std::uint64_t{172388382668},
          std::numeric_limits<std::uint64_t>::max()}) {
        SCOPED_TRACE(length);
        const int maximum = sliderMaximum(length);
        EXPECT_EQ(maximum, static_cast<int>(std::min(length, kIntMax)));
        EXPECT_EQ(sliderPosition(0, length), 0);
        EXPECT_EQ(sliderPosition(length, length), maximum);
        EXPECT_EQ(stepAtSlider(0, length), 0U);
        EXPECT_EQ(stepAtSlider(maximum, length), length);
        // Every position gives a step that shows there, in order.
        std::uint64_t previous = 0;
        for (const int position : {1, 2, maximum / 3, maximum / 2, maximum - 1}) {
            if (position <= 0 || position >= maximum) {
                continue;
            }
            const std::uint64_t step = stepAtSlider(position, length);
            EXPECT_EQ(sliderPosition(step, length), position);
            EXPECT_GT(step, previous);
            previous = step;
        }
    }
}

TEST(Timeline, StepFieldHoldsAndTakesStepsPastTwoThousandMillion) {
    StepField field(nullptr);
    std::vector<std::uint64_t> entered;
    QObject::connect(&field, &StepField::valueChanged,
                     [&](std::uint64_t step) { entered.push_back(step); });
    field.setMaximum(172388382668);
    field.setValue(172388382668);
    EXPECT_EQ(field.value(), 172388382668U);
    EXPECT_EQ(field.text(), "172388382668");
    field.show();
    field.setFocus();
    field.selectAll();
    QTest::keyClicks(&field, "5000000000");
    EXPECT_TRUE(entered == std::vector<std::uint64_t>{172388382668}); // not digit by digit
    QTest::keyClick(&field, Qt::Key_Return);
    EXPECT_EQ(field.value(), 5000000000U);
    QTest::keyClick(&field, Qt::Key_Up);
    EXPECT_EQ(field.value(), 5000000001U);
    // A number past the end cannot be typed; the last digit is refused.
    field.selectAll();
    QTest::keyClicks(&field, "999999999999");
    QTest::keyClick(&field, Qt::Key_Return);
    EXPECT_EQ(field.value(), 99999999999U);
    EXPECT_TRUE(
        (entered == std::vector<std::uint64_t>{172388382668, 5000000000, 5000000001, 99999999999}));
}

TEST_F(Debugging, AClickOnAPixelTravelsToTheStoreThatPaintedIt) {
    assemble(kPainter);
    for (int n = 0; n < 2 + 3 * 5; ++n) {
        click("stepProg");
    }
    QWidget* lcd = child<QWidget>("Picture1");
    QTest::mouseMove(lcd, QPoint(3, 0));
    EXPECT_EQ(child<QLabel>("lcdReadout")->text(),
              "x 3 y 0 @3 = 3\ngrey 3, stored at step 9 by line 3");
    QTest::mouseClick(lcd, Qt::LeftButton, {}, QPoint(3, 0));
    EXPECT_EQ(step(), 8U);
    EXPECT_EQ(regLine(7), "PC  2");
    EXPECT_EQ(regLine(1), "R1  3");
    EXPECT_EQ(pane()->textCursor().selectedText().trimmed(), "str r1 r1");
    EXPECT_EQ(form->emulator().lcd().pixel(3, 0), 255);
    EXPECT_EQ(child<QLabel>("lcdReadout")->text(),
              "x 3 y 0 @3 = 0\ngrey 255, kept from before the history started");
    // A pixel nothing painted leaves the machine where it is.
    QTest::mouseClick(lcd, Qt::LeftButton, {}, QPoint(200, 200));
    EXPECT_EQ(step(), 8U);
}

TEST_F(Debugging, TheLinesThatChangedAreTintedAndTheirTextStaysAsDesigned) {
    assemble(kPainter);
    const auto tintedLines = [&](const char* name) {
        std::vector<int> lines;
        for (const auto& tint : child<QPlainTextEdit>(name)->extraSelections()) {
            lines.push_back(tint.cursor.blockNumber());
        }
        return lines;
    };
    EXPECT_TRUE(tintedLines("regDisp").empty());
    click("stepProg"); // mov r1 #0: only PC changes
    EXPECT_EQ(tintedLines("regDisp"), std::vector<int>{7});
    click("stepProg"); // adds r1 r1 #1
    EXPECT_EQ(tintedLines("regDisp"), (std::vector<int>{1, 7}));
    EXPECT_EQ(tintedLines("flagDisp"), std::vector<int>{0}); // Z became false
    EXPECT_EQ(boxText("regDisp"),
              "R0  0\r\nR1  1\r\nR2  0\r\nR3  0\r\nR4  0\r\nR5  0\r\nR6  0\r\nPC  2\r\n");
    EXPECT_EQ(boxText("flagDisp"), " Z = False\r\n C = False");
    // A change of base rewrites the text and keeps the tints.
    QTest::mouseClick(option(1), Qt::LeftButton);
    EXPECT_EQ(regLine(1), "R1  0001");
    EXPECT_EQ(tintedLines("regDisp"), (std::vector<int>{1, 7}));
    click("stepBack");
    EXPECT_EQ(tintedLines("regDisp"), (std::vector<int>{1, 7}));
    EXPECT_EQ(tintedLines("flagDisp"), std::vector<int>{0});
}

TEST_F(Debugging, APacedRunShowsItsWordsOnceAFrameAndStopsAtOnceAtEverySpeed) {
    assemble(kPainter);
    auto* speed = child<QSpinBox>("speed");
    EXPECT_EQ(speed->text(), "Full speed");
    const auto position = [&] {
        return form->workbench().position();
    };
    const struct {
        int rate;
        int runMs;
    } cases[] = {{40, 300}, {200, 300}, {1000, 300}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rate);
        click("resetProg");
        click("Assemble");
        speed->setValue(c.rate);
        std::vector<QString> shown;
        const QMetaObject::Connection watch =
            QObject::connect(child<QPlainTextEdit>("regDisp"), &QPlainTextEdit::textChanged,
                             form.get(), [&] { shown.push_back(regLine(7)); });
        std::uint64_t atStop = 0;
        after(c.runMs, [&] {
            atStop = position();
            click("runProg");
        });
        QElapsedTimer clock;
        clock.start();
        click("runProg");
        const qint64 took = clock.elapsed();
        QObject::disconnect(watch);
        expectIdle();
        // The Stop ended the run before a further word.
        EXPECT_EQ(position(), atStop);
        EXPECT_GT(atStop, 0U);
        // At most one redraw a frame (and the one at the end), every word shown while the rate
        // is below the frame rate.
        ASSERT_GT(shown.size(), 2U);
        EXPECT_LE(shown.size(), static_cast<std::size_t>(took / 16 + 3));
        if (c.rate < 60) {
            for (std::size_t n = 1; n + 1 < shown.size(); ++n) {
                EXPECT_NE(shown[n], shown[n - 1]) << n;
            }
        }
        EXPECT_TRUE(child<QLabel>("speedReached")->text().startsWith("reached "));
    }

    // At one word a second a Stop does not wait for the next word.
    speed->setValue(1);
    EXPECT_EQ(speed->text(), "1 word/s");
    click("resetProg");
    click("Assemble");
    after(100, [&] { click("runProg"); });
    click("runProg");
    expectIdle();
    EXPECT_EQ(position(), 1U);
    speed->setValue(2);
    EXPECT_EQ(speed->text(), "2 words/s");
}

TEST_F(Debugging, TypingDuringAPacedRunChangesOnlyWhatIsTyped) {
    const QString source = QString(kPainter) + "\n nop";
    assemble(source);
    child<QSpinBox>("speed")->setValue(100);
    // The caret at the end of the last line, then typing while the run marks line after line.
    pane()->setFocus();
    pane()->moveCursor(QTextCursor::End);
    after(100, [&] {
        QTest::keyClicks(pane(), " ; here");
        QTest::qWait(100);
        EXPECT_TRUE(pane()->textCursor().selectedText().isEmpty());
        // The line at PC (as last shown) is marked with a tint, not selected.
        int marked = 0;
        for (const QTextEdit::ExtraSelection& extra : pane()->extraSelections()) {
            if (extra.format.background().color() == markColours(pane()->palette()).pcTint) {
                marked = extra.cursor.blockNumber() + 1;
            }
        }
        EXPECT_GE(marked, 1);
        EXPECT_LE(marked, 4);
        click("runProg");
    });
    click("runProg");
    expectIdle();
    EXPECT_EQ(paneText(), source + " ; here");
    // The run's end selects the line of PC as designed.
    EXPECT_FALSE(pane()->textCursor().selectedText().isEmpty());
}

TEST_F(Debugging, TypingGoesOnWhereTheUserTypedAfterABreakpointStopsAPacedRun) {
    assemble(kPainter);
    pressMargin(kStoreLine);
    child<QSpinBox>("speed")->setValue(5); // the breakpoint is reached after 200 ms
    pane()->setFocus();
    pane()->moveCursor(QTextCursor::End);
    const QString before = paneText();
    after(30, [&] { QTest::keyClicks(pane(), " ; x"); });
    click("runProg");
    expectIdle();
    EXPECT_EQ(regLine(7), "PC  2"); // stopped by the breakpoint, not by a Stop
    // The line of PC is tinted, and the caret stays where the user typed.
    EXPECT_TRUE(pane()->textCursor().selectedText().isEmpty());
    QTest::keyClicks(pane(), "yz");
    EXPECT_EQ(paneText(), before + " ; xyz");
}

TEST_F(Debugging, TheProgramViewFollowsPcAndTogglesBreakpoints) {
    assemble(kPainter);
    auto* view = child<ProgramView>("programView");
    ProgramModel* model = view->programModel();
    ASSERT_EQ(model->rowCount(), 4);
    EXPECT_EQ(model->index(2, ProgramModel::instructionColumn).data().toString(), "str r1 r1");
    EXPECT_EQ(model->index(2, ProgramModel::sourceColumn).data().toString(), " str r1 r1");
    EXPECT_EQ(model->index(3, ProgramModel::instructionColumn).data().toString(), "b loop");
    EXPECT_EQ(model->pcRow(), 0);
    click("stepProg");
    click("stepProg");
    EXPECT_EQ(model->pcRow(), 2);
    EXPECT_TRUE(model->index(2, 0).data(Qt::BackgroundRole).isValid());
    EXPECT_FALSE(model->index(1, 0).data(Qt::BackgroundRole).isValid());
    QTest::mouseClick(option(1), Qt::LeftButton);
    EXPECT_EQ(model->index(2, ProgramModel::addressColumn).data().toString(), "0:02");

    const QRect row = view->visualRect(model->index(2, ProgramModel::wordColumn));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, row.center());
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, row.center());
    EXPECT_TRUE(marked(kStoreLine));
    EXPECT_FALSE(model->index(2, ProgramModel::markColumn).data().toString().isEmpty());
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, row.center());
    EXPECT_FALSE(marked(kStoreLine));
}

TEST_F(Debugging, TheMemoryViewGoesToAnyAddressAndTintsTheLastStore) {
    assemble(kPainter);
    child<QTabWidget>("sidePanel")->setCurrentIndex(1);
    auto* view = child<MemoryView>("memoryView");
    MemoryModel* model = view->memoryModel();
    EXPECT_EQ(model->rowCount(), 65536);
    for (int n = 0; n < 3; ++n) {
        click("stepProg"); // the third word stores 1 at address 1
    }
    EXPECT_EQ(model->changedRow(), 1);
    EXPECT_EQ(model->index(1, MemoryModel::valueColumn).data().toString(), "1");
    EXPECT_EQ(model->index(1, MemoryModel::greyColumn).data().toString(), "1");
    click("stepProg");
    EXPECT_EQ(model->changedRow(), std::nullopt);

    QLineEdit* field = view->goToField();
    QTest::keyClicks(field, "&FF00");
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(view->table()->currentIndex().row(), 0xFF00);
    EXPECT_TRUE(view->table()->visualRect(model->index(0xFF00, 0)).isValid());
    field->clear();
    QTest::keyClicks(field, "r7");
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(field->text(), "r7");
    EXPECT_EQ(child<QLabel>("memoryGoToProblem")->text(), "\"r7\" is no address");
    EXPECT_EQ(view->table()->currentIndex().row(), 0xFF00);
}

/// The register and flag displays take inputs by hand at step 0.
class HandInputs : public Debugging {
protected:
    /// Where line n of a display shows, in its viewport.
    QPoint lineAt(const char* name, int n) const {
        auto* display = child<QPlainTextEdit>(name);
        return display->cursorRect(QTextCursor(display->document()->findBlockByNumber(n))).center();
    }
    /// Double-clicks register line n and types `value` into the box that asks it; false when
    /// no box asked.
    bool giveRegister(int n, const QString& value) {
        return answerBox(value, [&] {
            QTest::mouseDClick(child<QPlainTextEdit>("regDisp")->viewport(), Qt::LeftButton, {},
                               lineAt("regDisp", n));
        });
    }
    void clickFlag(int n) const {
        QTest::mouseClick(child<QPlainTextEdit>("flagDisp")->viewport(), Qt::LeftButton, {},
                          lineAt("flagDisp", n));
    }
};

TEST_F(HandInputs, RegistersAndFlagsAreGivenAtStepZeroAndTheRunStartsFromThem) {
    // r1 = r2 + 1, then r3 = r1 + r4.
    assemble(" add r1 r2 #1\n add r3 r1 r4\nend b end");
    ASSERT_TRUE(giveRegister(2, "0x10"));
    EXPECT_EQ(regLine(2), "R2  16");
    clickFlag(1);
    EXPECT_EQ(boxText("flagDisp"), " Z = True\r\n C = True");
    EXPECT_EQ(note().indexOf("step 0"), -1);
    // Enter asks the register of the caret's line.
    auto* registers = child<QPlainTextEdit>("regDisp");
    registers->setFocus();
    QTextCursor caret(registers->document()->findBlockByNumber(4));
    registers->setTextCursor(caret);
    after(0, [] {
        auto* box = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        box->setTextValue("7");
        box->accept();
    });
    QTest::keyClick(registers, Qt::Key_Return);
    EXPECT_EQ(regLine(4), "R4  7");

    // A bad value says why and changes nothing.
    ASSERT_TRUE(giveRegister(3, "-1"));
    EXPECT_EQ(regLine(3), "R3  0");
    EXPECT_TRUE(note().startsWith("value '-1' is not a number from 0 to 65535"))
        << note().toStdString();

    // The run starts from the values given.
    click("stepProg");
    EXPECT_EQ(regLine(1), "R1  17");
    EXPECT_EQ(machine().reg(4), 7);
    // Past step 0 nothing is asked or switched: the status line says why.
    EXPECT_FALSE(giveRegister(2, "5"));
    EXPECT_TRUE(note().startsWith("Inputs are given before the first word: go to step 0"))
        << note().toStdString();
    clickFlag(0);
    EXPECT_EQ(boxText("flagDisp").left(9), " Z = True");

    // Back at step 0 they can be given again, and the run replays from them.
    click("stepBack");
    EXPECT_EQ(step(), 0U);
    ASSERT_TRUE(giveRegister(2, "0x20"));
    EXPECT_EQ(note().indexOf("step 0"), -1);
    click("stepProg");
    click("stepProg");
    EXPECT_EQ(regLine(1), "R1  33");
    EXPECT_EQ(regLine(3), "R3  40");
    click("stepBack");
    click("stepBack");
    EXPECT_EQ(regLine(2), "R2  32");
}

} // namespace
} // namespace korin
