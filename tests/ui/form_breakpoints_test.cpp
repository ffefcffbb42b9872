#include "debugging_fixture.h"
#include "ui/breakpoints_tab.h"
#include "ui/debugger.h"
#include "ui/memory_view.h"
#include "ui/program_view.h"

#include <QApplication>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTextBlock>
#include <QToolTip>
#include <set>

namespace korin {
namespace {

constexpr int kStoreLine = kPainterStoreLine;

/// The Breakpoints tab at hand.
class TeachingDebugger : public DebuggingTest {
protected:
    BreakpointsTab* tab() const {
        auto* panel = child<QTabWidget>("sidePanel");
        auto* page = child<BreakpointsTab>("breakpointsTab");
        panel->setCurrentWidget(page);
        return page;
    }

    QString cell(int row, int column) const {
        const QTableWidgetItem* item = tab()->table()->item(row, column);
        return item == nullptr ? QString("(none)") : item->text();
    }

    /// Types into a cell of the breakpoint table as a user does: the cell chosen, its text
    /// typed over, Enter.
    void typeInCell(int row, int column, const QString& text) const {
        QTableWidget* table = tab()->table();
        table->setFocus();
        table->setCurrentCell(row, column);
        QTest::keyClick(table, Qt::Key_F2);
        auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        ASSERT_NE(editor, nullptr);
        editor->selectAll();
        QTest::keyClick(editor, Qt::Key_Backspace);
        QTest::keyClicks(editor, text);
        QTest::keyClick(editor, Qt::Key_Return);
        // The view takes the edit from its queue.
        QCoreApplication::processEvents();
    }

    /// Types a watchpoint into the fields and clicks Add.
    void addWatch(const QString& place, const QString& value = {}) const {
        BreakpointsTab* page = tab();
        for (auto [field, text] :
             {std::pair{page->placeField(), place}, {page->valueField(), value}}) {
            field->setFocus();
            field->selectAll();
            QTest::keyClick(field, Qt::Key_Backspace);
            QTest::keyClicks(field, text);
        }
        QTest::mouseClick(page->addButton(), Qt::LeftButton);
    }
};

TEST_F(TeachingDebugger, ConditionsAndHitCountsAreEditedInTheTabAndDecideTheStops) {
    assemble(kPainter);
    caretTo(kStoreLine);
    key(Qt::Key_F9);
    caretTo(4);
    key(Qt::Key_F9);
    ASSERT_EQ(tab()->table()->rowCount(), 2);
    EXPECT_EQ(cell(0, BreakpointsTab::lineColumn), "3");
    EXPECT_EQ(cell(1, BreakpointsTab::lineColumn), "4");

    // A condition the session cannot read stays in its cell with the reason, and the
    // breakpoint stops as before.
    typeInCell(0, BreakpointsTab::conditionColumn, "r9 == 1");
    EXPECT_EQ(cell(0, BreakpointsTab::conditionColumn), "r9 == 1");
    EXPECT_EQ(cell(0, BreakpointsTab::noteColumn), "Unknown value 'r9'");
    EXPECT_TRUE(form->workbench().breakpoints().has(kStoreLine));
    click("runProg");
    EXPECT_EQ(machine().reg(1), 1);

    // Line 4's breakpoint goes; line 3 stops where r1 is 5, then at every second hit after it.
    caretTo(4);
    key(Qt::Key_F9);
    typeInCell(0, BreakpointsTab::conditionColumn, "r1 >= 5");
    EXPECT_EQ(cell(0, BreakpointsTab::noteColumn), "");
    typeInCell(0, BreakpointsTab::hitColumn, "% 2");
    EXPECT_EQ(cell(0, BreakpointsTab::hitColumn), "% 2");
    click("runProg");
    EXPECT_EQ(machine().reg(1), 6);
    EXPECT_EQ(regLine(7), "PC  2");
    click("runProg");
    EXPECT_EQ(machine().reg(1), 8);
    // A bad hit count says why too.
    typeInCell(0, BreakpointsTab::hitColumn, "x");
    EXPECT_TRUE(cell(0, BreakpointsTab::noteColumn).startsWith("A hit count is a number"));
    EXPECT_EQ(form->emulator().machine().reg(1), 8);

    // A line typed above moves the breakpoint with its condition; a run back stops only where
    // the condition holds.
    caretTo(1);
    QTest::keyClick(pane(), Qt::Key_Return);
    ASSERT_EQ(tab()->table()->rowCount(), 1);
    EXPECT_EQ(cell(0, BreakpointsTab::lineColumn), "4");
    EXPECT_EQ(cell(0, BreakpointsTab::conditionColumn), "r1 >= 5");
    typeInCell(0, BreakpointsTab::hitColumn, "");
    typeInCell(0, BreakpointsTab::conditionColumn, "r1 == 20");
    click("runProg");
    EXPECT_EQ(machine().reg(1), 20);
    key(Qt::SHIFT | Qt::Key_F8);
    EXPECT_EQ(step(), 0U); // no earlier stop where r1 is 20
    EXPECT_TRUE(boxes.seen().empty());
}

TEST_F(TeachingDebugger, WatchpointsStopRunsAfterTheStoreAndRunBackAtTheLastOne) {
    assemble(kPainter);
    // What the session cannot read stays in the fields with its reason.
    addWatch("pixel 300 0");
    EXPECT_EQ(tab()->watchProblem()->text(), "A pixel is 'pixel X Y', X and Y from 0 to 255");
    EXPECT_EQ(tab()->placeField()->text(), "pixel 300 0");
    EXPECT_EQ(tab()->watchList()->count(), 0);
    addWatch("100");
    EXPECT_EQ(tab()->watchProblem()->text(), "");
    ASSERT_EQ(tab()->watchList()->count(), 1);
    EXPECT_EQ(tab()->watchList()->item(0)->text(), "[100]");

    click("runProg");
    EXPECT_EQ(machine().reg(1), 100);
    EXPECT_EQ(step(), 3U * 99 + 2 + 1);
    EXPECT_TRUE(note().startsWith("Stored 100 to [100]")) << note().toStdString();
    // A pixel with a value: column 44, row 1 is address 300.
    addWatch("pixel 44 1", "x");
    EXPECT_EQ(tab()->watchProblem()->text(), "A watched value is a number from 0 to 65535: 'x'");
    addWatch("pixel 44 1", "300");
    EXPECT_EQ(tab()->watchList()->item(1)->text(), "[300] = 300");
    EXPECT_EQ(tab()->watchList()->count(), 2);
    click("runProg");
    EXPECT_EQ(machine().reg(1), 300);
    EXPECT_TRUE(note().startsWith("Stored 300 to [300]"));

    // Run Back stops at the last store to a watched address, whatever its value.
    click("runBack");
    EXPECT_EQ(machine().dataMem[100], 100);
    EXPECT_EQ(step(), 3U * 99 + 2 + 1);
    EXPECT_TRUE(note().startsWith("Stored 100 to [100]"));
    // Removed with the keyboard or the button, the watchpoints stop nothing.
    QListWidget* list = tab()->watchList();
    list->setFocus();
    list->setCurrentRow(0);
    QTest::keyClick(list, Qt::Key_Delete);
    list->setCurrentRow(0);
    QTest::mouseClick(tab()->removeButton(), Qt::LeftButton);
    EXPECT_EQ(list->count(), 0);
    EXPECT_TRUE(form->findChild<Debugger*>()->watches().empty());
    runUntil([&] { return machine().reg(1) > 400; });
    EXPECT_GT(machine().reg(1), 400);
    EXPECT_FALSE(note().startsWith("Stored"));
    // A Reset ends what the status line tells of a stop.
    addWatch("100");
    click("Assemble");
    click("runProg");
    ASSERT_TRUE(note().startsWith("Stored 100 to [100]"));
    click("resetProg");
    EXPECT_FALSE(note().startsWith("Stored"));
    EXPECT_TRUE(boxes.seen().empty());
}

TEST_F(TeachingDebugger, PixelsAndDataWordsAreGivenAtStepZero) {
    // r2 = the grey of pixel (3, 0), painted on pixel (4, 0).
    assemble(" ldr r2 #3\n str r2 #4\nend b end");
    auto* lcd = child<QWidget>("Picture1");
    const auto doubleClickPixel = [&] {
        QTest::mouseDClick(lcd, Qt::LeftButton, {}, {3, 0});
    };
    ASSERT_TRUE(answerBox("0x80", doubleClickPixel));
    EXPECT_EQ(form->workbench().lcd().load(3), 0x80);

    MemoryView* memory = child<MemoryView>("memoryView");
    child<QTabWidget>("sidePanel")->setCurrentWidget(memory);
    QCoreApplication::processEvents(); // laid out
    QTableView* table = memory->table();
    const QRect row = table->visualRect(table->model()->index(10, MemoryModel::valueColumn));
    const auto doubleClickWord = [&] {
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, row.center());
        QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, row.center());
    };
    ASSERT_TRUE(answerBox("1234", doubleClickWord));
    EXPECT_EQ(machine().dataMem[10], 1234);
    EXPECT_EQ(table->model()->index(10, MemoryModel::valueColumn).data().toString(), "1234");
    // A bad number says why and changes nothing.
    ASSERT_TRUE(answerBox("70000", doubleClickWord));
    EXPECT_EQ(machine().dataMem[10], 1234);
    EXPECT_TRUE(note().startsWith("value '70000' is not a number from 0 to 65535"))
        << note().toStdString();

    click("stepProg");
    click("stepProg");
    EXPECT_EQ(machine().reg(2), 0x80);
    EXPECT_EQ(form->workbench().lcd().load(4), 0x80);
    // Past step 0 the status line says why nothing is asked.
    EXPECT_FALSE(answerBox("5", doubleClickPixel));
    EXPECT_TRUE(note().startsWith("Inputs are given before the first word: go to step 0"));
    // Back at step 0 the run replays from what was given; Enter on a row asks its word.
    click("stepBack");
    click("stepBack");
    ASSERT_EQ(step(), 0U);
    EXPECT_EQ(form->workbench().lcd().load(3), 0x80);
    EXPECT_EQ(machine().dataMem[10], 1234);
    table->setFocus();
    table->setCurrentIndex(table->model()->index(10, MemoryModel::valueColumn));
    ASSERT_TRUE(answerBox("7", [&] { QTest::keyClick(table, Qt::Key_Return); }));
    EXPECT_EQ(note(), "");
    ASSERT_TRUE(answerBox("0x40", doubleClickPixel));
    click("stepProg");
    EXPECT_EQ(machine().reg(2), 0x40);
    EXPECT_EQ(machine().dataMem[10], 7);
    EXPECT_TRUE(boxes.seen().empty());
}

TEST_F(TeachingDebugger, RegistersAndMemoryShowTheirValuesInEveryForm) {
    assemble(" mov r1 #-1\n mov r2 #40\n str r1 #9\nend b end");
    for (int n = 0; n < 3; ++n) {
        click("stepProg");
    }
    option(1)->click(); // the display shows hexadecimal; the tip every form
    auto* registers = child<QPlainTextEdit>("regDisp");
    const auto tipAt = [&](int line) {
        const QTextBlock block = registers->document()->findBlockByNumber(line);
        const QPoint at = registers->cursorRect(QTextCursor(block)).center();
        QHelpEvent help(QEvent::ToolTip, at, registers->viewport()->mapToGlobal(at));
        QApplication::sendEvent(registers->viewport(), &help);
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    };
    EXPECT_EQ(tipAt(1), "R1: decimal 65535, hexadecimal FFFF, binary 1111111111111111, signed "
                        "-1, grey 255");
    EXPECT_EQ(tipAt(2), "R2: decimal 40, hexadecimal 0028, binary 0000000000101000, signed 40, "
                        "grey 40");
    EXPECT_TRUE(tipAt(7).startsWith("PC: decimal 3,"));
    const QAbstractItemModel* memory = child<MemoryView>("memoryView")->table()->model();
    EXPECT_EQ(memory->data(memory->index(9, MemoryModel::valueColumn), Qt::ToolTipRole).toString(),
              "[9] decimal 65535, hexadecimal FFFF, binary 1111111111111111, signed -1, grey 255");
}

TEST_F(TeachingDebugger, ToCursorAfterEditsRunsToTheLineThePaneShows) {
    assemble(kPainter);
    // Two lines typed above the program: the store, assembled as line 3, is line 5 now.
    caretTo(1);
    for (const char* comment : {"; counts", "; and paints"}) {
        QTest::keyClicks(pane(), comment);
        QTest::keyClick(pane(), Qt::Key_Return);
    }
    ASSERT_EQ(pane()->document()->findBlockByNumber(4).text(), " str r1 r1");
    caretTo(5);
    click("runToCursor");
    EXPECT_EQ(machine().reg(1), 1);
    EXPECT_EQ(regLine(7), "PC  2");
    // The pane selects the line it shows, and the next To Cursor stops there again.
    EXPECT_EQ(pane()->textCursor().selectedText().trimmed(), "str r1 r1");
    caretTo(5);
    key(Qt::CTRL | Qt::Key_F10);
    EXPECT_EQ(machine().reg(1), 2);
    // The line of the branch, assembled as line 4 and now line 6.
    caretTo(6);
    click("runToCursor");
    EXPECT_EQ(regLine(7), "PC  3");
    EXPECT_EQ(pane()->textCursor().selectedText().trimmed(), "b loop");

    // A double-click on the store's row in the Program tab gives the pane's line 5 the
    // breakpoint, which the row shows.
    auto* program = child<ProgramView>("programView");
    child<QTabWidget>("sidePanel")->setCurrentWidget(program);
    QCoreApplication::processEvents(); // laid out
    const QAbstractItemModel* rows = program->model();
    const QRect row = program->visualRect(rows->index(2, ProgramModel::wordColumn));
    QTest::mouseClick(program->viewport(), Qt::LeftButton, {}, row.center());
    QTest::mouseDClick(program->viewport(), Qt::LeftButton, {}, row.center());
    EXPECT_EQ(form->workbench().breakpoints().lines(), std::set<int>{5});
    EXPECT_FALSE(rows->index(2, ProgramModel::markColumn).data().toString().isEmpty());
    EXPECT_TRUE(rows->index(3, ProgramModel::markColumn).data().toString().isEmpty());
    click("runProg");
    EXPECT_EQ(machine().reg(1), 3);
    EXPECT_EQ(regLine(7), "PC  2");
}

} // namespace
} // namespace korin
