#include "editor/live_check.h"

#include <gtest/gtest.h>
#include <string>
#include <tuple>
#include <vector>

namespace korin {
namespace {

std::string lines(std::string_view line, int count) {
    std::string text;
    for (int n = 0; n < count; ++n) {
        text.append(line).append("\r\n");
    }
    return text;
}

TEST(LiveCheck, ReportsTheFirstErrorWithTheBoxMessage) {
    struct Case {
        std::string source;
        std::int32_t line;
        std::string text;
    };
    const Case cases[] = {
        {"  nop\r\n  add r1 r2 #16\r\n  foo\r\n", 2, "line 2: Bad immediate - '#16'"},
        {"\r\n\r\n  FOO r1\r\n", 3, "line 3: Unknown instruction - 'foo'"},
        // The reach message is two lines in its box; here its CR LF is one blank.
        {"  ldr r1 x\r\n" + lines("  nop", 15) + "x equ #1\r\n", 1,
         "line 1: Label 'x'out of reach at position 16 Reach is 0-15"},
        {"  nop\r\n  b y\r\n", 2, "line 2: Unknown label - 'y'"},
        {lines("  nop", 3585), 3585, "line 3585: Program memory full"},
        // The source is Windows-1252, the status UTF-8.
        {"  f\xF8o r1\r\n", 1, "line 1: Unknown instruction - 'f\u00F8o'"},
    };
    LiveChecker checker;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const LiveStatus status = checker.check(c.source);
        EXPECT_EQ(status.errorLine, c.line);
        EXPECT_EQ(status.text, c.text);
    }
}

TEST(LiveCheck, ListsEveryErrorWithItsSpan) {
    LiveChecker checker;
    const LiveStatus status =
        checker.check("  nop\r\n  add r1 r2 #16\r\n  foo\r\nx b nowhere\r\n  b x\r\n");
    EXPECT_EQ(status.text, "line 2: Bad immediate - '#16'");
    ASSERT_TRUE(status.result.error);
    std::vector<std::tuple<std::int32_t, std::int32_t, std::int32_t, std::string>> found;
    for (const Diagnostic& error : status.errors) {
        ASSERT_TRUE(error.span);
        found.emplace_back(error.line, error.span->column, error.span->length, error.message);
    }
    EXPECT_EQ(found, (decltype(found){{2, 12, 3, "Bad immediate - '#16'"},
                                      {3, 2, 3, "Unknown instruction - 'foo'"},
                                      {4, 4, 7, "Unknown label - 'nowhere'"}}));
    EXPECT_EQ(status.errors.front(), *status.result.error);
    // The hover texts still see the assembly as Assemble stops it.
    EXPECT_EQ(status.result.labels.size(), 0U);
    EXPECT_TRUE(checker.check("  nop\r\n").errors.empty());
}

TEST(LiveCheck, CountsTheWordsAndSaysWhereTheProgramEnds) {
    struct Case {
        std::string source;
        std::string text;
    };
    // Labels and comments alone take no word, while equ takes one. Address 299 is 256 + 43, hence
    // page 1, offset 43.
    const Case cases[] = {
        {"", "No words"},
        {"start\r\n'labels\r\n\r\nonly\r\n", "No words"},
        {"  nop\r\n", "1 word, at address 0"},
        {"a nop\r\n  b a\r\n  equ #5", "3 words, the last at address 2"},
        // org leaves a gap, and going back overwrites words already counted.
        {"  nop\r\n  nop\r\n  org #16\r\n  nop\r\n", "3 words, the last at address 16"},
        {"  nop\r\n  nop\r\n  org #0\r\n  nop\r\n", "2 words, the last at address 1"},
        {lines("  nop", 300), "300 words, the last at address 299 (page 1, offset 43)"},
    };
    LiveChecker checker;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        const LiveStatus status = checker.check(c.source);
        EXPECT_EQ(status.errorLine, 0);
        EXPECT_EQ(status.text, c.text);
    }
}

TEST(LiveCheck, EachCheckStartsFromAnEmptyScratchMachine) {
    LiveChecker checker;
    checker.check(lines("  nop", 40));
    const LiveStatus after = checker.check("  mov r1 #1\r\n");
    EXPECT_EQ(after.text, "1 word, at address 0");
    // The 40 nops had filled address 1, so the one-word program must find it back at the fill word
    // with no source line.
    EXPECT_EQ(checker.scratch().progMem[1], kFillWord);
    EXPECT_EQ(checker.scratch().lineMap[1], 0);

    // A failed check must not spoil the next one, which reports its own label x and no other.
    checker.check("  bad\r\n");
    EXPECT_EQ(checker.check("x nop\r\n").result.labels.size(), 1U);
}

} // namespace
} // namespace korin
