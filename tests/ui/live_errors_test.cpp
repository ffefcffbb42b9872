#include "editor_fixture.h"
#include "ui/live_errors.h"

#include <QDir>
#include <QTextBlock>
#include <tuple>
#include <vector>

namespace korin {
namespace {

using LiveErrorsInWindow = EditorTest;

/// The lines (1-based) that carry a wavy underline.
std::vector<int> underlinedLines(const QPlainTextEdit* pane) {
    std::vector<int> lines;
    for (const QTextEdit::ExtraSelection& selection : pane->extraSelections()) {
        // The underline style picks out the error marks in case the pane carries extra selections
        // of other kinds. Block numbers count from 0 and match the lines here because these
        // sources hold no line separators.
        if (selection.format.underlineStyle() == QTextCharFormat::WaveUnderline) {
            lines.push_back(selection.cursor.block().blockNumber() + 1);
        }
    }
    return lines;
}

TEST_F(LiveErrorsInWindow, EachKindOfErrorShowsItsLineAndMessage) {
    const Machine before = machine();
    const struct {
        QString source;
        int line;
        QString text;
        std::vector<int> alsoUnderlined = {};
    } cases[] = {
        // The status line shows the first error; every error is underlined.
        {" nop\n add r1 r2 #16\n foo", 2, "line 2: Bad immediate - '#16'", {3}},
        {" nop\n\n addx r1 r2 r3", 3, "line 3: Bad Condition Code - 'x'"},
        {" nop\n b nowhere", 2, "line 2: Unknown label - 'nowhere'"},
        {" ldr r1 x\n" + QString(" nop\n").repeated(15) + "x equ #1", 1,
         "line 1: Label 'x'out of reach at position 16 Reach is 0-15"},
        {QString(" nop\n").repeated(3585), 3585, "line 3585: Program memory full"},
        {"start nop\n b start", 0, "2 words, the last at address 1"},
        {"", 0, "No words"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        pane()->setPlainText(c.source);
        ASSERT_TRUE(statusShows(c.text)) << status()->checkText().toStdString();
        EXPECT_EQ(status()->checkLine(), c.line);
        std::vector<int> underlined = c.line == 0 ? std::vector<int>{} : std::vector<int>{c.line};
        underlined.insert(underlined.end(), c.alsoUnderlined.begin(), c.alsoUnderlined.end());
        EXPECT_EQ(underlinedLines(pane()), underlined);
    }
    // Nothing was written, and the machine was not touched.
    EXPECT_EQ(fileBytes("program.txt"), "");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"program.txt"});
    EXPECT_EQ(machine().progMem, before.progMem);
    EXPECT_EQ(machine().lineMap, before.lineMap);
    EXPECT_EQ(machine().regFile, before.regFile);
    EXPECT_FALSE(button("runProg")->isEnabled());
}

TEST_F(LiveErrorsInWindow, UnderlinesTheTokenOfEveryError) {
    // A character beyond the Basic Multilingual Plane is one byte to the assembler and two
    // positions to the pane; the underline after it stays under its token.
    pane()->setPlainText(QString::fromUtf8("x\U0001F600 add r1 r2 #16\n nop\n foo r1\n add r1 r2\n"
                                           " b nowhere"));
    ASSERT_TRUE(statusShows("line 1: Bad immediate - '#16'"))
        << status()->checkText().toStdString();
    std::vector<std::tuple<int, int, QString>> found;
    for (const QTextEdit::ExtraSelection& selection : pane()->extraSelections()) {
        if (selection.format.underlineStyle() == QTextCharFormat::WaveUnderline) {
            const QTextCursor& cursor = selection.cursor;
            found.emplace_back(cursor.block().blockNumber() + 1,
                               cursor.selectionStart() - cursor.block().position(),
                               cursor.selectedText());
        }
    }
    const std::vector<std::tuple<int, int, QString>> expected = {
        {1, 14, "#16"}, {3, 1, "foo"}, {4, 9, "2"}, {5, 3, "nowhere"}};
    EXPECT_EQ(found, expected);
}

TEST_F(LiveErrorsInWindow, TheCheckWaitsUntilTypingStops) {
    pane()->setPlainText(" nop");
    ASSERT_TRUE(statusShows("1 word, at address 0")) << status()->checkText().toStdString();
    typeAtEnd("\n add r8 r1 r1");
    // Keys come faster than the delay: no check yet.
    QTest::qWait(LiveErrors::kDelayMs / 3);
    EXPECT_EQ(status()->checkText(), "1 word, at address 0");
    ASSERT_TRUE(statusShows("line 2: Bad destination Register - 'r8'"))
        << status()->checkText().toStdString();
    // Seven backspaces take off "8 r1 r1" and leave " add r"; the text typed next completes it to
    // " add r1 r1 r1".
    for (int n = 0; n < 7; ++n) {
        key(Qt::Key_Backspace);
    }
    typeAtEnd("1 r1 r1");
    ASSERT_TRUE(statusShows("2 words, the last at address 1"))
        << status()->checkText().toStdString();
}

TEST_F(LiveErrorsInWindow, ClickingTheStatusLineGoesToTheErrorsLine) {
    pane()->setPlainText(" nop\n nop\n  foo line\n nop");
    pane()->moveCursor(QTextCursor::End);
    ASSERT_TRUE(statusShows("line 3: Unknown instruction - 'foo'"))
        << status()->checkText().toStdString();
    // Takes the focus off the pane, whose cursor is already on the last line, so that both checks
    // after the click depend on the jump.
    button("Assemble")->setFocus();
    QTest::mouseClick(status(), Qt::LeftButton);
    EXPECT_EQ(pane()->textCursor().blockNumber(), 2);
    EXPECT_EQ(form->focusWidget(), pane());

    // And from the keyboard.
    pane()->moveCursor(QTextCursor::End);
    status()->setFocus();
    key(Qt::Key_Return);
    EXPECT_EQ(pane()->textCursor().blockNumber(), 2);
}

TEST_F(LiveErrorsInWindow, ChecksDuringARunWithoutTouchingTheRunningMachine) {
    assemble("loop adds r1 r1 #1\n b loop");
    const auto program = machine().progMem;
    const auto lines = machine().lineMap;
    const QByteArray saved = fileBytes("program.txt");
    bool checked = false;
    int counted = 0;
    after(20, [&] { typeAtEnd("\n add r1 r9 r1"); });
    // The typing comes at about 20 ms and the check one delay later, which leaves roughly one more
    // delay to spare before this looks.
    after(20 + 2 * LiveErrors::kDelayMs, [&] {
        checked = status()->checkText() == "line 3: Bad Register - 'r9'";
        counted = machine().reg(1);
        EXPECT_EQ(machine().progMem, program);
        EXPECT_EQ(machine().lineMap, lines);
        // The run goes on after the check, with its own program.
        after(20, [&] {
            EXPECT_NE(machine().reg(1), counted);
            // The program loops for ever, so without this click the call that started the run
            // would not return.
            button("runProg")->click(); // Stop
        });
    });
    click("runProg");
    EXPECT_TRUE(checked);
    EXPECT_EQ(underlinedLines(pane()), std::vector<int>{3});
    EXPECT_EQ(fileBytes("program.txt"), saved);
    EXPECT_EQ(machine().progMem, program);
}

} // namespace
} // namespace korin
