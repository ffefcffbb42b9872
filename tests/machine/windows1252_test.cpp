#include "machine/windows1252.h"

#include <gtest/gtest.h>
#include <set>
#include <string>
#include <vector>

namespace korin::windows1252 {
namespace {

std::string everyByte() {
    std::string all;
    for (int byte = 0; byte < 256; ++byte) {
        all += static_cast<char>(byte);
    }
    return all;
}

TEST(Windows1252, EveryByteHasItsOwnCharacterAndComesBackFromIt) {
    std::set<char32_t> seen;
    for (int byte = 0; byte < 256; ++byte) {
        const char32_t c = toCodePoint(static_cast<unsigned char>(byte));
        EXPECT_TRUE(seen.insert(c).second) << byte;
        EXPECT_EQ(static_cast<unsigned char>(fromCodePoint(c)), byte);
        if (byte < 0x80 || byte >= 0xA0) {
            EXPECT_EQ(c, static_cast<char32_t>(byte)); // ASCII and Latin-1 as they are
        }
    }
    EXPECT_EQ(toCodePoint(0x80), U'€');
    EXPECT_EQ(toCodePoint(0x8A), U'Š');
    EXPECT_EQ(toCodePoint(0x96), U'–');
    EXPECT_EQ(toCodePoint(0x9F), U'Ÿ');
    EXPECT_EQ(fromUtf8(toUtf8(everyByte())), everyByte());
}

struct ConversionCase {
    std::string from;
    std::string to;
};

TEST(Windows1252, ToUtf8ConvertsEveryByte) {
    const std::vector<ConversionCase> cases{
        {"", ""},
        {"Bad Register - 'r9'", "Bad Register - 'r9'"},
        {"'f\xF8o' \xE6\xE5\xA4", "'f\u00F8o' \u00E6\u00E5\u00A4"},
        {"\x80\x9F\xFF", "\u20AC\u0178\u00FF"},
        // The unassigned bytes as the control characters of the same number.
        {"a\x81"
         "b\x9D",
         "a\xC2\x81"
         "b\xC2\x9D"},
    };
    for (const ConversionCase& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.from));
        EXPECT_EQ(toUtf8(c.from), c.to);
    }
}

TEST(Windows1252, FromUtf8KeepsWhatTheCodePageHoldsAndMarksTheRest) {
    const std::vector<ConversionCase> cases{
        {"", ""},
        {"add r1 r2 r3\r\n", "add r1 r2 r3\r\n"},
        {"\u00C6\u00D8\u00C5 \u00A4 \u20AC", "\xC6\xD8\xC5 \xA4 \x80"},
        // One "?" a character, however many bytes it takes; the arrow is no SUB (0x1A).
        {"x\u0151y\U0001F600z\u2192", "x?y?z?"},
        // Bytes that are no UTF-8: a stray continuation, an invalid lead, a cut-off sequence,
        // an overlong form and a surrogate, each byte one "?".
        {"a\x80"
         "b\xFF"
         "c",
         "a?b?c"},
        {"ab\xE2\x82", "ab??"},
        {"\xE2\x82"
         "a",
         "??a"},
        {"\xC0\xAF", "??"},
        {"\xED\xA0\x80", "???"},
        {"\xF4\x90\x80\x80", "????"}, // past U+10FFFF
    };
    for (const ConversionCase& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.from));
        EXPECT_EQ(fromUtf8(c.from), c.to);
    }
}

TEST(Windows1252, Utf16IsOneUnitAByteAndMapsPositionsBack) {
    EXPECT_EQ(fromUtf16(toUtf16(everyByte())), everyByte());
    EXPECT_EQ(toUtf16("\x80\xC6"), u"\u20AC\u00C6");
    struct Utf16Case {
        std::u16string from;
        std::string to;
        std::vector<std::size_t> units;
    };
    const std::vector<Utf16Case> cases{
        {u"", "", {0}},
        {u"add r1", "add r1", {0, 1, 2, 3, 4, 5, 6}},
        // A pair is one character and one "?"; the byte after it comes from two units later.
        {u"a\U0001F600b", "a?b", {0, 1, 3, 4}},
        // Lone surrogates, high and low, and a character the code page lacks.
        {u"\xD800x\xDC00\u0151", "?x??", {0, 1, 2, 3, 4}},
        {u"x\xD83D", "x?", {0, 1, 2}},
    };
    for (const Utf16Case& c : cases) {
        std::vector<std::size_t> units;
        EXPECT_EQ(fromUtf16(c.from, &units), c.to);
        EXPECT_EQ(units, c.units);
    }
}

} // namespace
} // namespace korin::windows1252
