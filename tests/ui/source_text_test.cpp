/*
 * Checks the conversions between the text of a file, of the pane and of a Qt document, and between
 * text and Windows-1252 bytes. Line ends and code page are tested apart, each in both directions,
 * with the lossy cases last.
 */
#include "ui/source_text.h"

#include <gtest/gtest.h>

namespace korin {
namespace {

TEST(SourceText, LineEndsBecomeThePanesAndBack) {
    EXPECT_EQ(toPaneText(u"a\r\nb\nc\rd\r\n"), QString("a\nb\nc\nd\n"));
    // A lone CR, a CR LF pair and a lone LF: three line ends, so the pair must not count twice.
    EXPECT_EQ(toPaneText(u"\r\r\n\n"), QString("\n\n\n"));
    EXPECT_EQ(toCrLfText(u"a\nb\n\nc"), QString("a\r\nb\r\n\r\nc"));
    EXPECT_EQ(toCrLfText(u"abc"), QString("abc"));
}

TEST(SourceText, DocumentSeparatorsBecomeLineEndsAndNoBreakSpacesStay) {
    const QString raw = QString::fromUtf16(u"ab\u2029c\u00A0d\u2028e");
    EXPECT_EQ(fromDocumentText(raw), QString::fromUtf16(u"ab\nc\u00A0d\ne"));
}

TEST(SourceText, EveryWindows1252ByteSurvivesDecodingAndEncoding) {
    QByteArray all;
    // The counter is an int, since an 8-bit one would wrap at 255 and never end the loop.
    for (int code = 0; code < 256; ++code) {
        all.append(static_cast<char>(code));
    }
    const QString text = fromWindows1252(all);
    // One character for each byte, so that the indexes below are byte values; an assertion,
    // because at() needs a valid index.
    ASSERT_EQ(text.size(), 256);
    EXPECT_EQ(text.at(0x80), QChar(0x20AC)); // the euro sign
    EXPECT_EQ(text.at(0xA0), QChar(0x00A0));
    EXPECT_EQ(toWindows1252(text), all);
}

TEST(SourceText, CharactersOutsideTheCodePageAreWrittenAsQuestionMarks) {
    struct Case {
        const char16_t* text;
        QByteArray bytes;
    };
    const Case cases[] = {
        {u"\u20AC5 \u00E6", QByteArray("\x80"
                                       "5 \xE6")},
        {u"a\u4E2Db", QByteArray("a?b")},
        {u"x\U0001F600y", QByteArray("x?y")},   // one character, two UTF-16 units
        {u"\u001A\u4E2D", QByteArray("\x1A?")}, // SUB itself is a character of the page
        {u"a\u2192b", QByteArray("a?b")},       // no SUB for the arrow either
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.text).toStdString());
        EXPECT_EQ(toWindows1252(QString::fromUtf16(c.text)), c.bytes);
    }
    // A lone surrogate is no character at all.
    EXPECT_EQ(toWindows1252(QString(QChar(0xD800)) + "z"), QByteArray("?z"));
}

} // namespace
} // namespace korin
