/*
 * Pins down how a 1-based line number turns into a stretch of text to select. crlfLineRange takes
 * CR LF text and gives start and length, paneLineRange takes the pane's LF text and gives start
 * and end, and PaneLines answers for a live QTextDocument. The first two are checked against
 * tables; the third is compared with paneLineRange, so the document tests rest on the pane table.
 */
#include "ui/line_selection.h"
#include "ui/source_text.h"

#include <QString>
#include <QTextCursor>
#include <QTextDocument>
#include <gtest/gtest.h>

namespace korin {
namespace {

// A range of nullopt means that there is nothing to select, which is not the same as an empty
// range such as {4, 4}.
template <class Range> struct Case {
    const char16_t* text;
    int line;
    std::optional<Range> range;
};

template <class Range, std::size_t count, class Select>
void expectRanges(const Case<Range> (&cases)[count], Select select) {
    for (const Case<Range>& c : cases) {
        const QString text = QString::fromUtf16(c.text);
        SCOPED_TRACE(text.toStdString() + " line " + std::to_string(c.line));
        EXPECT_EQ(select(text, c.line), c.range);
    }
}

TEST(CrLfLineRange, SelectsFromTheLfBeforeTheLineToTheCrAfterIt) {
    const Case<TextRange> cases[] = {
        {u"abc\r\ndef\r\nghi", 1, TextRange{0, 4}},
        {u"abc\r\ndef\r\nghi", 2, TextRange{4, 5}},
        {u"abc\r\ndef\r\nghi", 3, TextRange{9, kSelectToEnd}},
        {u"abc\r\ndef\r\nghi", 4, std::nullopt},
        {u"abc\r\ndef\r\nghi", 0, std::nullopt},
        {u"abc\r\ndef\r\nghi", -3, std::nullopt},
        {u"abc", 1, TextRange{0, kSelectToEnd}},
        {u"a", 1, std::nullopt}, // shorter than two characters
        {u"", 1, std::nullopt},
        {u"\r\n", 2, TextRange{1, kSelectToEnd}},
        {u"abc\r\n", 1, TextRange{0, 4}},
        {u"abc\r\n\r\nx", 2, TextRange{4, 2}},            // an empty line: its LF and the next CR
        {u"abc\ndef", 2, std::nullopt},                   // a lone LF is no line break
        {u"ab\rcd\r\nef", 2, TextRange{6, kSelectToEnd}}, // nor is a lone CR
        {u"\r\r\n\n", 2, TextRange{2, kSelectToEnd}},
    };
    expectRanges(cases, crlfLineRange);
}

// The second number is an end here: def starts at 4 and its LF is at 7, so the end is 8. A final
// LF is followed by one more, empty line, hence {4, 4}.
TEST(PaneLineRange, CoversTheLineAndItsLineEndInThePane) {
    const Case<PaneRange> cases[] = {
        {u"abc\ndef\nghi", 1, PaneRange{0, 4}},
        {u"abc\ndef\nghi", 2, PaneRange{4, 8}},
        {u"abc\ndef\nghi", 3, PaneRange{8, 11}}, // the last line runs to the end
        {u"abc\ndef\nghi", 4, std::nullopt},
        {u"abc\ndef\nghi", 0, std::nullopt},
        {u"abc\n\nghi", 2, PaneRange{4, 5}},
        {u"abc\n", 2, PaneRange{4, 4}},
        {u"\n", 2, PaneRange{1, 1}},
        {u"a", 1, std::nullopt},
    };
    expectRanges(cases, paneLineRange);
}

/// PaneLines finds every line, and misses every number that names none, as the scan through
/// the whole pane text does.
void expectSameAsTextScan(const QTextDocument& document, PaneLines& lines) {
    const QString pane = fromDocumentText(document.toRawText());
    SCOPED_TRACE(pane.left(40).toStdString());
    const int count = static_cast<int>(pane.count(u'\n')) + 1;
    for (int n = -1; n <= count + 2; ++n) {
        EXPECT_EQ(lines.lineRange(n), paneLineRange(pane, n)) << "line " << n;
    }
}

TEST(PaneLines, FindTheLinesOfTheTextScan) {
    const QString longLine(70000, u'x'); // longer than the selection length of a last line
    const QString texts[] = {"",
                             "a",
                             "\n",
                             "\n\n",
                             "abc",
                             "abc\n",
                             "abc\ndef\nghi",
                             "abc\n\nghi",
                             longLine,
                             "abc\n" + longLine,
                             QString::fromUtf16(u"ab\u2028cd\nef"), // Shift+Enter's line separator
                             QString::fromUtf16(u"\u2028")};
    for (const QString& text : texts) {
        QTextDocument document;
        auto* lines = new PaneLines(&document);
        document.setPlainText(text);
        expectSameAsTextScan(document, *lines);
    }
}

TEST(PaneLines, FollowLineSeparatorsTypedAndDeleted) {
    QTextDocument document;
    auto* lines = new PaneLines(&document);
    document.setPlainText("abc\ndef\nghi");
    QTextCursor cursor(&document);
    cursor.setPosition(1);
    // The separator splits a line without starting a new block: the document keeps 3 blocks but
    // now has 4 lines, so block numbers alone cannot give the line.
    cursor.insertText(QString(QChar::LineSeparator));
    EXPECT_EQ(lines->lineRange(2), (PaneRange{2, 5})); // "bc" and the separator
    expectSameAsTextScan(document, *lines);
    cursor.deletePreviousChar();
    EXPECT_EQ(lines->lineRange(2), (PaneRange{4, 8}));
    expectSameAsTextScan(document, *lines);
    document.undo();
    expectSameAsTextScan(document, *lines);
}

} // namespace
} // namespace korin
