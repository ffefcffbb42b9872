#include "machine/source_encoding.h"

#include <gtest/gtest.h>

namespace korin {
namespace {

TEST(SourceText, ConvertsOnlyUtf8SourcesAndDropsTheirByteOrderMark) {
    EXPECT_EQ(sourceText("\xEF\xBB\xBFx\xC3\xB8", SourceEncoding::utf8), "x\xF8");
    EXPECT_EQ(sourceText("x\xC3\xB8\xE2\x86\x92", SourceEncoding::utf8), "x\xF8?");
    EXPECT_EQ(sourceText("\xEF\xBB\xBFx\xF8", SourceEncoding::windows1252), "\xEF\xBB\xBFx\xF8");
}

TEST(LooksLikeUtf8, OnlyValidUtf8BeyondAscii) {
    struct Case {
        std::string_view bytes;
        bool utf8;
    };
    const Case cases[] = {
        {"mov r1 #1\n", false},              // ASCII reads the same either way
        {"k\xC3\xA4ke b k\xC3\xA4ke", true}, // a label with an umlaut
        {"\xEF\xBB\xBFmov", true},           // a byte order mark
        {"\xF0\x9F\x98\x80", true},          // four bytes
        {"k\xE4ke", false},                  // Windows-1252
        {"\xC3", false},                     // cut short
        {"\xC0\x80", false},                 // an overlong form
        {"\xED\xA0\x80", false},             // a surrogate
        {"\xF4\x90\x80\x80", false},         // beyond U+10FFFF
        {"\xC3\xA4\x80", false},             // a stray continuation byte
    };
    for (const Case& c : cases) {
        EXPECT_EQ(looksLikeUtf8(c.bytes), c.utf8) << testing::PrintToString(std::string(c.bytes));
    }
}

TEST(LooksLikeUtf16, AByteOrderMarkOrAsciiBesideAZeroByte) {
    using namespace std::string_view_literals;
    EXPECT_TRUE(looksLikeUtf16("\xFF\xFEm\0"sv));
    EXPECT_TRUE(looksLikeUtf16("\xFE\xFF\0m"sv));
    EXPECT_TRUE(looksLikeUtf16("m\0o\0"sv));
    EXPECT_TRUE(looksLikeUtf16("\0m\0o"sv));
    EXPECT_FALSE(looksLikeUtf16("mov"sv));
    EXPECT_FALSE(looksLikeUtf16("m"sv));
    EXPECT_FALSE(looksLikeUtf16("\xC3\xA4"sv));
}

TEST(SourceEncodingNamed, TheNamesOfTheEncodingOption) {
    EXPECT_EQ(sourceEncodingNamed("windows-1252"), SourceEncoding::windows1252);
    EXPECT_EQ(sourceEncodingNamed("utf-8"), SourceEncoding::utf8);
    EXPECT_EQ(sourceEncodingNamed("UTF-8"), std::nullopt);
    EXPECT_EQ(sourceEncodingNamed("utf8"), std::nullopt);
    EXPECT_EQ(sourceEncodingNamed(""), std::nullopt);
}

} // namespace
} // namespace korin
