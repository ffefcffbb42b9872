// The debugging and the editing features in one window: zoom, the pane's margin and marks, the
// keys, replacing the pane's text, the top row and the tab order.

#include "editor_fixture.h"
#include "ui/breakpoint_marks.h"
#include "ui/examples_list.h"
#include "ui/line_heat.h"
#include "ui/open_save.h"
#include "ui/source_editor.h"
#include "ui/step_field.h"
#include "ui/zoom.h"

#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableView>
#include <QTextBlock>

namespace korin {
namespace {

// Paints pixel (3, 0) with grey 3 at step 2, then spins.
constexpr const char* kStore = " mov r1 #3\n str r1 r1\nend b end";
// Counted from 1, as the source lines are; block numbers in the document are one less.
constexpr int kStoreLine = 2;

class Together : public EditorTest {
protected:
    // The cast is unchecked, so it relies on the pane having been created as a SourceEditor.
    SourceEditor* editor() const { return static_cast<SourceEditor*>(pane()); }
    Zoom* zoom() const { return form->findChild<Zoom*>(); }

    // Goes back to the base zoom first, so that the result does not depend on the zoom before. It
    // then presses Ctrl+= until the percentage is reached or passed; a target above the highest
    // zoom would keep the loop running for ever.
    void zoomTo(int percent) const {
        key(Qt::Key_0, Qt::ControlModifier);
        while (zoom()->percent() < percent) {
            key(Qt::Key_Equal, Qt::ControlModifier);
        }
    }

    /// Presses the pane's margin `x` pixels from its left edge, at source line n.
    void pressMargin(int x, int n) const {
        const QTextBlock block = pane()->document()->findBlockByNumber(n - 1);
        // Only the height of the line is taken from the caret's rectangle; the x of the click is
        // the caller's.
        const QRect caret = pane()->cursorRect(QTextCursor(block));
        // The margin is found by position, as the child widget 2 pixels inside the pane's top left
        // corner.
        QWidget* margin = pane()->childAt(pane()->contentsRect().topLeft() + QPoint(2, 2));
        ASSERT_NE(margin, nullptr);
        // The rectangle is in the viewport's coordinates and the click needs the margin's, so the
        // point goes from viewport to pane and then from pane to margin.
        const QPoint inPane = pane()->viewport()->mapTo(pane(), caret.center());
        QTest::mouseClick(margin, Qt::LeftButton, {},
                          QPoint(x, margin->mapFrom(pane(), inPane).y()));
    }

    /// The lines with a breakpoint tint, and those with a wavy underline.
    std::pair<std::vector<int>, std::vector<int>> tintsAndUnderlines() const {
        std::pair<std::vector<int>, std::vector<int>> found;
        for (const QTextEdit::ExtraSelection& extra : pane()->extraSelections()) {
            const int line = extra.cursor.blockNumber() + 1;
            // The heat of the lines that ran is a tint of its own.
            if (extra.format.hasProperty(QTextFormat::FullWidthSelection) &&
                !extra.format.hasProperty(LineHeat::kHeatProperty)) {
                found.first.push_back(line);
            }
            if (extra.format.underlineStyle() == QTextCharFormat::WaveUnderline) {
                found.second.push_back(line);
            }
        }
        return found;
    }

    std::uint64_t step() const { return child<StepField>("timelineStep")->value(); }
    QString readout() const { return child<QLabel>("lcdReadout")->text(); }
    void caretTo(int n) const {
        pane()->setTextCursor(QTextCursor(pane()->document()->findBlockByNumber(n - 1)));
    }
};

TEST_F(Together, ZoomScalesTheDebuggersViewsMarksAndLcdReadout) {
    assemble(kStore);
    click("stepProg");
    click("stepProg");
    auto* program = child<QTableView>("programView");
    auto* memory = child<QTableView>("memoryTable");
    // The sizes at the base zoom, kept for comparing at 200 percent and again after the reset.
    const int rowHeight = memory->verticalHeader()->defaultSectionSize();
    const int programColumn = program->columnWidth(1);
    const int memoryColumn = memory->columnWidth(0);

    // Room for the doubled LCD, whatever the screen.
    form->setWindowState(Qt::WindowNoState);
    form->resize(1500, 900);
    zoomTo(200);
    EXPECT_EQ(program->columnWidth(1), 2 * programColumn);
    EXPECT_EQ(memory->columnWidth(0), 2 * memoryColumn);
    EXPECT_EQ(memory->verticalHeader()->defaultSectionSize(), memory->fontMetrics().height() + 4);
    // Font heights need not double exactly, so the row is only required to grow by more than half.
    EXPECT_GT(memory->verticalHeader()->defaultSectionSize(), rowHeight * 3 / 2);
    EXPECT_EQ(program->verticalHeader()->defaultSectionSize(), program->fontMetrics().height() + 4);

    // Each LCD pixel is two by two now: (7, 1) is pixel (3, 0).
    QWidget* lcd = child<QWidget>("Picture1");
    QTest::mouseMove(lcd, QPoint(7, 1));
    EXPECT_TRUE(readout().startsWith("x 3 y 0 @3 = 3\n")) << readout().toStdString();
    // 2 * 255 + 1 = 511 is the last position inside the doubled LCD and still maps to pixel 255;
    // 512, tried next, is outside and must empty the readout.
    QTest::mouseMove(lcd, QPoint(2 * 255 + 1, 2 * 255 + 1));
    EXPECT_TRUE(readout().startsWith("x 255 y 255 ")) << readout().toStdString();
    QTest::mouseMove(lcd, QPoint(2 * 256, 10)); // the box's edge
    EXPECT_EQ(readout(), "");
    // A click on a pixel travels to just before the instruction that painted it: the mov is done,
    // which is step 1, and the str is selected in the pane.
    QTest::mouseClick(lcd, Qt::LeftButton, {}, QPoint(7, 1));
    EXPECT_EQ(step(), 1); // before the store
    EXPECT_EQ(pane()->textCursor().selectedText().trimmed(), "str r1 r1");

    // The marks' layer doubled too: 20 pixels in is still a mark, not a line number.
    pressMargin(20, 1);
    EXPECT_EQ(tintsAndUnderlines().first, std::vector<int>{1});

    key(Qt::Key_0, Qt::ControlModifier);
    EXPECT_EQ(program->columnWidth(1), programColumn);
    EXPECT_EQ(memory->verticalHeader()->defaultSectionSize(), rowHeight);
    QTest::mouseMove(lcd, QPoint(7, 1));
    EXPECT_TRUE(readout().startsWith("x 7 y 1 ")) << readout().toStdString();
}

TEST_F(Together, TheMarksLieLeftOfTheNumbersAndEachLayerTakesItsOwnClicks) {
    pane()->setPlainText(kStore);
    // The caret is put on another line than the one clicked, so that a click which moved it would
    // be noticed.
    caretTo(1);
    // The marks' layer first, from the left edge.
    pressMargin(BreakpointMarks::kWidth / 2, kStoreLine);
    EXPECT_EQ(tintsAndUnderlines().first, std::vector<int>{kStoreLine});
    EXPECT_EQ(pane()->textCursor().blockNumber(), 0); // the caret stays

    // A number selects its line and sets no breakpoint.
    pressMargin(editor()->marginWidth() - 2, 3);
    EXPECT_EQ(pane()->textCursor().selectedText(), "end b end");
    EXPECT_EQ(tintsAndUnderlines().first, std::vector<int>{kStoreLine});
    EXPECT_EQ(form->focusWidget(), pane());

    // A second click on the same line takes the breakpoint away, and x = 1 shows that the layer
    // reaches to the left edge.
    pressMargin(1, kStoreLine);
    EXPECT_TRUE(tintsAndUnderlines().first.empty());
}

TEST_F(Together, TheBreakpointTintTheErrorUnderlineAndTheSelectionShowTogether) {
    pane()->setPlainText(" mov r1 #3\n stx r1 r1\nend b end");
    caretTo(kStoreLine);
    key(Qt::Key_F9);
    // The underline comes from a check of the source that runs some time after the edit, hence the
    // wait; the tint needs none.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !tintsAndUnderlines().second.empty(); }, 2000));
    form->selectLine(kStoreLine);
    const auto [tints, underlines] = tintsAndUnderlines();
    EXPECT_EQ(tints, std::vector<int>{kStoreLine});
    EXPECT_EQ(underlines, std::vector<int>{kStoreLine});
    EXPECT_TRUE(pane()->textCursor().selectedText().startsWith(" stx r1 r1"));

    // On the screen: the tint right of the text, the selection's colour over the text, and the
    // red of the underline under it.
    const QImage shot = pane()->viewport()->grab().toImage();
    const QRect row =
        pane()->cursorRect(QTextCursor(pane()->document()->findBlockByNumber(kStoreLine - 1)));
    // A caret's rectangle is only as wide as the caret, so it is widened to the whole row.
    const QRect line(0, row.top(), shot.width(), row.height());
    const QColor highlight = pane()->palette().color(QPalette::Active, QPalette::Highlight);
    bool tinted = false;
    bool selected = false;
    bool red = false;
    // Goes 2 pixels below the row, where the wave may reach, but not past the end of the picture.
    for (int y = line.top(); y <= line.bottom() + 2 && y < shot.height(); ++y) {
        for (int x = 0; x < shot.width(); ++x) {
            const QColor c = shot.pixelColor(x, y);
            tinted |= c == QColor(255, 225, 225);
            selected |= c == highlight;
            // The margins keep the tint from passing as the underline: in (255, 225, 225) red
            // exceeds green by just 30.
            red |= c.red() > c.green() + 60 && c.red() > c.blue() + 40; // blended with the blue
        }
    }
    EXPECT_TRUE(tinted);
    EXPECT_TRUE(selected);
    EXPECT_TRUE(red);
}

TEST_F(Together, TheDebuggersKeysWorkWithTheFindBarOpenAndF1OpensHelp) {
    pane()->setPlainText(kStore);
    caretTo(kStoreLine);
    // The find field takes the focus here, so the keys up to F1 are pressed with the focus outside
    // the pane.
    key(Qt::Key_F, Qt::ControlModifier);
    QWidget* find = child<QWidget>("findText");
    ASSERT_EQ(form->focusWidget(), find);
    key(Qt::Key_F9);
    EXPECT_EQ(tintsAndUnderlines().first, std::vector<int>{kStoreLine});
    key(Qt::Key_F3);
    ASSERT_TRUE(button("runProg")->isEnabled());
    key(Qt::Key_F5); // runs into the breakpoint
    EXPECT_EQ(step(), 1);
    key(Qt::Key_F7);
    // F7 goes forward over the store, to step 2, and F8 below goes back over it, to step 1.
    EXPECT_EQ(step(), 2);
    key(Qt::Key_F8);
    EXPECT_EQ(step(), 1);
    key(Qt::Key_F9, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(tintsAndUnderlines().first.empty());
    EXPECT_TRUE(child<QWidget>("findBar")->isVisible());

    key(Qt::Key_F1);
    auto* panel = child<QTabWidget>("sidePanel");
    EXPECT_EQ(panel->tabText(panel->currentIndex()), "Help");
    EXPECT_EQ(form->focusWidget(), child<QWidget>("helpReference"));
    // From the help page too, F12 takes the machine back to its start, step 0.
    key(Qt::Key_F12);
    EXPECT_EQ(step(), 0);
}

TEST_F(Together, ReplacingThePanesTextDropsTheBreakpointsAndLeavesTheMachine) {
    assemble(kStore);
    // One step puts the machine at a position other than its start, so that a reset caused by the
    // new text would show in the step and the pc.
    click("stepProg");
    caretTo(kStoreLine);
    key(Qt::Key_F9);
    caretTo(1);
    key(Qt::Key_F9);
    ASSERT_EQ(tintsAndUnderlines().first.size(), 2U);
    const Word pc = machine().pc();

    // An example, through the Help tab's list.
    boxes.answerWith(QMessageBox::Discard);
    key(Qt::Key_F1);
    auto* list = child<QListWidget>("examplesList");
    list->setFocus();
    list->setCurrentItem(list->findItems("line", Qt::MatchExactly).value(0));
    key(Qt::Key_Return);
    // An assertion, because the checks below mean nothing if the text was not replaced.
    ASSERT_EQ(paneText(), ExamplesList::textOf("line"));
    EXPECT_TRUE(tintsAndUnderlines().first.empty());
    EXPECT_EQ(step(), 1);
    EXPECT_EQ(machine().pc(), pc);
    EXPECT_TRUE(button("runProg")->isEnabled());
    // The check of the new text runs later than the replacement, so its result in the status line
    // is waited for.
    EXPECT_TRUE(QTest::qWaitFor([&] { return status()->checkText().contains("words"); }, 2000));

    // A file, through Open; Run still runs the program assembled last.
    caretTo(1);
    // Loading the example removed the breakpoints, so a new one is needed for the file to drop.
    key(Qt::Key_F9);
    const QString file = filePath("other.txt");
    QFile other(file);
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.write(" nop\r\n nop\r\n");
    other.close();
    ASSERT_TRUE(form->findChild<OpenSave*>()->openFile(file));
    EXPECT_EQ(paneText(), " nop\n nop\n");
    EXPECT_TRUE(tintsAndUnderlines().first.empty());
    // The second step of kStore is its str, which sets pixel (3, 0) to 3. The nops now in the pane
    // could not paint it, so the assembled program is still the one that runs.
    click("stepProg");
    EXPECT_EQ(step(), 2);
    EXPECT_EQ(form->emulator().lcd().pixel(3, 0), 3);
}

TEST_F(Together, TheTopRowButtonsKeepTheirSpacingAndTheTabOrderRunsThroughEveryFeature) {
    const std::vector<const char*> row{"Assemble",    "runProg",  "stepProg",
                                       "resetProg",   "stepBack", "runBack",
                                       "runToCursor", "openFile", "saveAs"};
    for (std::size_t n = 1; n < row.size(); ++n) {
        const QRect left = button(row[n - 1])->geometry();
        const QRect right = button(row[n])->geometry();
        EXPECT_GE(right.left() - left.right() - 1, 7) << row[n];
        EXPECT_EQ(right.top(), 16) << row[n];
    }
    EXPECT_EQ(button("stepBack")->x(), 312);
    EXPECT_EQ(button("runBack")->x(), 384);
    EXPECT_EQ(button("runToCursor")->x(), 456);
    EXPECT_EQ(button("openFile")->x(), 528);
    EXPECT_EQ(button("saveAs")->x(), 600);
    EXPECT_LE(button("saveAs")->geometry().right(), 711); // left of the panel

    // The window's own controls and the find bar's, in the order Tab visits them.
    QStringList order;
    QWidget* findBar = child<QWidget>("findBar");
    QWidget* widget = child<QWidget>("instructionDisp");
    for (int n = 0; n < 200 && widget != pane(); ++n) {
        const bool ours = widget->parentWidget() == form.get() || widget->parentWidget() == findBar;
        if (ours && (widget->focusPolicy() & Qt::TabFocus) != 0) {
            order << widget->objectName();
        }
        widget = widget->nextInFocusChain();
    }
    EXPECT_EQ(order, QStringList({"instructionDisp", "sidePanel",   "stepBack",   "runBack",
                                  "runToCursor",     "stepOver",    "stepOut",    "timeline",
                                  "timelineStep",    "speed",       "darkTheme",  "openFile",
                                  "saveAs",          "statusLine",  "findText",   "findNext",
                                  "findPrevious",    "replaceText", "replaceOne", "replaceAll",
                                  "matchCase",       "findClose"}));
}

} // namespace
} // namespace korin
