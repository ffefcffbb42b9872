#include "cli/encoding.h"

#include <gtest/gtest.h>
#include <vector>

namespace korin {
namespace {

struct ConversionCase {
    std::string_view from;
    std::string_view to;
};

TEST(Windows1252ToUtf8, ConvertsTheCodePageAndMarksUndefinedBytes) {
    const std::vector<ConversionCase> cases{
        {"", ""},
        {"Bad Register - 'r9'", "Bad Register - 'r9'"},
        {"'f\xF8o' \xE6\xE5\xA4", "'f\u00F8o' \u00E6\u00E5\u00A4"},
        {"\x80\x9F\xFF", "\u20AC\u0178\u00FF"},
        {"a\x81"
         "b\x8D\x8F\x90\x9D",
         "a?b????"},
    };
    for (const ConversionCase& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.from)));
        EXPECT_EQ(windows1252ToUtf8(c.from), c.to);
    }
}

TEST(Utf8ToWindows1252, KeepsWhatTheCodePageHoldsAndMarksTheRest) {
    const std::vector<ConversionCase> cases{
        {"", ""},
        {"add r1 r2 r3\r\n", "add r1 r2 r3\r\n"},
        {"\u00C6\u00D8\u00C5 \u00A4 \u20AC", "\xC6\xD8\xC5 \xA4 \x80"},
        // One "?" a character, however many bytes it takes.
        {"x\u0151y\U0001F600z", "x?y?z"},
        // Bytes that are no UTF-8: a stray continuation, an invalid lead, a cut-off sequence.
        {"a\x80"
         "b\xFF"
         "c",
         "a?b?c"},
        {"ab\xE2\x82", "ab??"},
        {"\xE2\x82"
         "a",
         "??a"},
    };
    for (const ConversionCase& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.from)));
        EXPECT_EQ(utf8ToWindows1252(c.from), c.to);
    }
}

TEST(Utf8ToWindows1252, ReversesWindows1252ToUtf8ForEveryDefinedByte) {
    std::string all;
    for (int byte = 0; byte < 256; ++byte) {
        if (byte != 0x81 && byte != 0x8D && byte != 0x8F && byte != 0x90 && byte != 0x9D) {
            all += static_cast<char>(byte);
        }
    }
    EXPECT_EQ(utf8ToWindows1252(windows1252ToUtf8(all)), all);
}

TEST(SourceText, ConvertsOnlyUtf8SourcesAndDropsTheirByteOrderMark) {
    EXPECT_EQ(sourceText("\xEF\xBB\xBFx\xC3\xB8", SourceEncoding::utf8), "x\xF8");
    EXPECT_EQ(sourceText("x\xC3\xB8", SourceEncoding::utf8), "x\xF8");
    EXPECT_EQ(sourceText("\xEF\xBB\xBFx\xF8", SourceEncoding::windows1252), "\xEF\xBB\xBFx\xF8");
}

} // namespace
} // namespace korin
