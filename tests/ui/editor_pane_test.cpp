/*
 * Drives the source pane of an open window with key presses, clicks and help events, and checks
 * what a user would see: margin, colours, indentation, search, line jumps and tooltips. Steps
 * within a test build on the cursor, selection, focus or option left by the step before, so their
 * order matters. Selections are pairs of start and end positions in the whole text, counted from
 * 0, with a line break taking one position.
 */
#include "editor_fixture.h"
#include "ui/source_editor.h"
#include "ui/source_highlighter.h"

#include <QHelpEvent>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QTextBlock>
#include <QTextLayout>
#include <QToolTip>

namespace korin {
namespace {

using EditorPane = EditorTest;

/// The text colour of column `column` of line `line` (0-based), as the highlighter set it.
std::optional<QColor> colourAt(const QPlainTextEdit* pane, int line, int column) {
    const QTextBlock block = pane->document()->findBlockByNumber(line);
    // The colours are read from the layout's format ranges, each covering start up to but not
    // including start + length. A column that no range covers gives nullopt, which the tests use
    // to mean uncoloured.
    for (const QTextLayout::FormatRange& range : block.layout()->formats()) {
        if (column >= range.start && column < range.start + range.length) {
            return range.format.foreground().color();
        }
    }
    return std::nullopt;
}

TEST_F(EditorPane, LineNumbersTakeRoomInsideThePaneWithoutMovingIt) {
    const auto* editor = child<SourceEditor>("progWin");
    EXPECT_EQ(editor->geometry(), QRect(8, 72, 265, 537));
    const int twoDigits = editor->marginWidth();
    EXPECT_GT(twoDigits, 0);
    // The text area must begin exactly where the margin ends, so that numbers and text neither
    // overlap nor leave a gap.
    EXPECT_EQ(editor->viewport()->geometry().left(), editor->contentsRect().left() + twoDigits);

    // A thousand lines need a wider margin; the box stays where it is.
    pane()->setPlainText(QString(" nop\n").repeated(1000));
    EXPECT_GT(editor->marginWidth(), twoDigits);
    EXPECT_EQ(editor->geometry(), QRect(8, 72, 265, 537));
}

TEST_F(EditorPane, ColoursFollowTheAssemblersReading) {
    constexpr std::nullopt_t plain = std::nullopt;
    // Columns count UTF-16 units from 0. In the last case the emoji takes units 0 and 1 and the
    // blank unit 2, so the mnemonic starts at 3; counting characters instead would shift the
    // colours by one.
    const struct {
        QString line;
        int column;
        std::optional<SyntaxKind> kind;
    } cases[] = {
        {"loop adds r1 r2 #3 ' count", 0, SyntaxKind::label},
        {"loop adds r1 r2 #3 ' count", 5, SyntaxKind::mnemonic},
        {"loop adds r1 r2 #3 ' count", 8, SyntaxKind::mnemonic}, // the suffix too
        {"loop adds r1 r2 #3 ' count", 10, SyntaxKind::registerName},
        {"loop adds r1 r2 #3 ' count", 16, SyntaxKind::literal},
        {"loop adds r1 r2 #3 ' count", 21, SyntaxKind::ignored},
        {" mov r1 #&FF", 8, SyntaxKind::literal},
        {" mov r1 #%101", 8, SyntaxKind::literal},
        {" b loop", 3, SyntaxKind::labelReference},
        {" ldr r2 table", 8, SyntaxKind::labelReference},
        {" add r9 r1 r2", 5, plain},  // no register the encoder takes
        {" add r1 r2 #x", 11, plain}, // no literal
        {" foo r1", 1, plain},        // no mnemonic
        {QString::fromUtf16(u"\U0001F600 mov r1 #1"), 3, SyntaxKind::mnemonic}, // columns kept
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line.toStdString() + " @" + std::to_string(c.column));
        pane()->setPlainText(c.line);
        const std::optional<QColor> colour = colourAt(pane(), 0, c.column);
        if (c.kind) {
            EXPECT_EQ(colour, SourceHighlighter::colourOf(*c.kind));
        } else {
            // Plain text must have no format at all; a format that happened to use the default
            // text colour would fail here.
            EXPECT_EQ(colour, plain);
        }
    }
}

TEST_F(EditorPane, TabIndentsAndCtrlTabMovesTheFocus) {
    pane()->setPlainText("loop nop\n\tnop\nx");
    pane()->moveCursor(QTextCursor::Start);
    key(Qt::Key_Tab);
    EXPECT_EQ(paneText(), "\tloop nop\n\tnop\nx");
    key(Qt::Key_Backtab, Qt::ShiftModifier);
    key(Qt::Key_Backtab, Qt::ShiftModifier); // none left on this line
    EXPECT_EQ(paneText(), "loop nop\n\tnop\nx");

    // A selection over several lines indents and unindents each of them.
    QTextCursor cursor = pane()->textCursor();
    // Positions 2 and 12 lie inside the first and second lines, so neither is wholly selected, yet
    // both are to be indented. The third line starts at 14, outside the selection, and must stay
    // as it is.
    cursor.setPosition(2);
    cursor.setPosition(12, QTextCursor::KeepAnchor);
    pane()->setTextCursor(cursor);
    key(Qt::Key_Tab);
    EXPECT_EQ(paneText(), "\tloop nop\n\t\tnop\nx");
    // Takes one tab from each selected line, so the second line keeps the one it had from the
    // start.
    key(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(paneText(), "loop nop\n\tnop\nx");
    EXPECT_EQ(form->focusWidget(), pane());

    key(Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(form->focusWidget(), button("Assemble"));
    EXPECT_EQ(paneText(), "loop nop\n\tnop\nx");
    pane()->setFocus();
    key(Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_NE(form->focusWidget(), pane());
    EXPECT_EQ(paneText(), "loop nop\n\tnop\nx");

    // Every other control keeps Tab for the focus (Run is disabled before an assembly).
    button("Assemble")->setFocus();
    // With Run disabled, the next control in line after Assemble is the register display.
    key(Qt::Key_Tab);
    EXPECT_EQ(form->focusWidget(), child<QWidget>("regDisp"));
}

TEST_F(EditorPane, TabStopsStandEveryEightColumnsAtEveryZoom) {
    // The examples indent with eight blanks; a tab typed on the next line reaches as far.
    pane()->setPlainText("        nop\n");
    pane()->moveCursor(QTextCursor::End);
    key(Qt::Key_Tab);
    QTest::keyClicks(pane(), "nop");
    ASSERT_EQ(paneText(), "        nop\n\tnop");
    // Gives the x position of the cursor before a column of a line, so that places on different
    // lines can be compared in pixels.
    const auto left = [&](int line, int column) {
        QTextCursor cursor(pane()->document()->findBlockByNumber(line));
        cursor.setPosition(cursor.position() + column);
        return pane()->cursorRect(cursor).left();
    };
    for (const int zoomSteps : {0, 4}) {
        SCOPED_TRACE(zoomSteps);
        for (int n = 0; n < zoomSteps; ++n) {
            key(Qt::Key_Equal, Qt::ControlModifier);
        }
        // The place after the single tab must match the place after eight blanks. The second round
        // presses zoom four times on top of the unzoomed first round, so the tab width has to
        // follow the font.
        EXPECT_EQ(left(1, 1), left(0, 8));
    }
}

TEST_F(EditorPane, FindsAndReplaces) {
    pane()->setPlainText(" mov R1 #1\n add r1 r1 #1\n b loop");
    pane()->moveCursor(QTextCursor::Start);
    key(Qt::Key_F, Qt::ControlModifier);
    auto* bar = child<QWidget>("findBar");
    auto* find = child<QLineEdit>("findText");
    ASSERT_TRUE(bar->isVisible());
    EXPECT_FALSE(child<QWidget>("replaceText")->isVisible());
    EXPECT_EQ(form->focusWidget(), find);

    QTest::keyClicks(find, "r1");
    key(Qt::Key_Return);
    EXPECT_EQ(selection(), std::make_pair(5, 7)); // "R1": case ignored
    key(Qt::Key_Return);
    EXPECT_EQ(selection(), std::make_pair(16, 18));
    // From here case counts, so "R1" at 5 no longer matches. Going back from 16 therefore finds
    // nothing earlier and wraps to 19, and going forward from there wraps to 16 rather than 5.
    QTest::mouseClick(child<QWidget>("matchCase"), Qt::LeftButton);
    click("findPrevious");
    EXPECT_EQ(selection(), std::make_pair(19, 21)); // round the start to the end
    click("findNext");
    EXPECT_EQ(selection(), std::make_pair(16, 18));

    key(Qt::Key_Escape);
    EXPECT_FALSE(bar->isVisible());
    EXPECT_EQ(form->focusWidget(), pane());

    // Ctrl+H opens it with the pane's selection as the text to find.
    key(Qt::Key_H, Qt::ControlModifier);
    ASSERT_TRUE(child<QWidget>("replaceText")->isVisible());
    EXPECT_EQ(find->text(), "r1");
    QTest::keyClicks(child<QLineEdit>("replaceText"), "r2");
    // Replaces the selected match at 16. The new text is as long as the old, so the next match is
    // still at 19.
    click("replaceOne");
    EXPECT_EQ(paneText(), " mov R1 #1\n add r2 r1 #1\n b loop");
    EXPECT_EQ(selection(), std::make_pair(19, 21)); // on to the next match
    // Switches case matching off again, so that replacing all takes "R1" at 5 as well as "r1" at
    // 19; hence the count of 2.
    QTest::mouseClick(child<QWidget>("matchCase"), Qt::LeftButton);
    click("replaceAll");
    EXPECT_EQ(paneText(), " mov r2 #1\n add r2 r2 #1\n b loop");
    EXPECT_EQ(child<QLabel>("findResult")->text(), "2 replaced");
    // The result has room of its own beside the other controls of the bar.
    const QRect result = child<QLabel>("findResult")->geometry();
    // A label narrower than its size hint would cut off the result text.
    EXPECT_GE(result.width(), child<QLabel>("findResult")->sizeHint().width());
    for (const char* other : {"matchCase", "findClose", "replaceAll"}) {
        EXPECT_FALSE(result.intersects(child<QWidget>(other)->geometry())) << other;
    }
    EXPECT_TRUE(bar->rect().contains(result));
    // A single undo has to bring back both replacements, while the earlier single one at 16 stays.
    pane()->undo(); // one edit
    EXPECT_EQ(paneText(), " mov R1 #1\n add r2 r1 #1\n b loop");

    find->setText("nothing");
    click("findNext");
    EXPECT_EQ(child<QLabel>("findResult")->text(), "Not found");
}

TEST_F(EditorPane, CtrlGGoesToALine) {
    pane()->setPlainText("a\nb\nc\nd");
    // The answer must be waiting before Ctrl+G is pressed, because the cursor is checked straight
    // after the key press and the dialog has to be finished by then.
    ModalAnswer<QInputDialog> answer([](QInputDialog* dialog) {
        auto* field = dialog->findChild<QSpinBox*>();
        ASSERT_NE(field, nullptr);
        // Selecting the old number makes the typed 3 replace it instead of being added to its
        // digits.
        field->selectAll();
        QTest::keyClicks(field, "3");
        QTest::keyClick(field, Qt::Key_Return);
    });
    key(Qt::Key_G, Qt::ControlModifier);
    EXPECT_EQ(pane()->textCursor().blockNumber(), 2);
    EXPECT_EQ(pane()->textCursor().positionInBlock(), 0);
    EXPECT_EQ(form->focusWidget(), pane());
}

TEST_F(EditorPane, HoverShowsHelpForWhatIsUnderTheMouse) {
    pane()->setPlainText("loop mov r1 #&10\n b loop");
    QTest::qWait(400); // the check that knows the label's address
    const QFontMetrics metrics(pane()->font());
    const auto help = [&](int line, int column) {
        const QTextBlock block = pane()->document()->findBlockByNumber(line);
        QTextCursor at(block);
        at.setPosition(block.position() + column);
        // The cursor rectangle stands at the left edge of the character; half the width of an "m"
        // moves the point onto the character itself.
        const QPoint point =
            pane()->cursorRect(at).center() + QPoint(metrics.horizontalAdvance('m') / 2, 0);
        QToolTip::hideText();
        // Waits until the previous tooltip is gone, or its text could be taken for the answer to
        // this event.
        EXPECT_TRUE(QTest::qWaitFor([] { return !QToolTip::isVisible(); }));
        QHelpEvent event(QEvent::ToolTip, point, pane()->viewport()->mapToGlobal(point));
        QApplication::sendEvent(pane()->viewport(), &event);
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    };
    EXPECT_TRUE(help(0, 5).startsWith("mov")) << help(0, 5).toStdString();
    // Column 13 is the "&" inside the literal, so the whole literal is explained and not just the
    // character under the mouse.
    EXPECT_EQ(help(0, 13), "#&10: decimal 16, hexadecimal 0x0010, binary 0000 0000 0001 0000");
    // Column 4 of the second line is within "loop", which labels the first instruction and so has
    // address 0.
    EXPECT_TRUE(help(1, 4).contains("address 0")) << help(1, 4).toStdString();
    EXPECT_EQ(help(0, 4), ""); // a blank
}

} // namespace
} // namespace korin
