#include "ui/line_selection.h"

#include <QString>
#include <gtest/gtest.h>

namespace korin {
namespace {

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

} // namespace
} // namespace korin
