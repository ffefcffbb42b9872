#include "machine/diagnostic.h"

#include <gtest/gtest.h>
#include <vector>

namespace korin {
namespace {

TEST(DiagnosticLine, JoinsSourceLineAndTextOnOneUtf8Line) {
    struct Case {
        std::int32_t line;
        std::string_view text;
        std::string_view expected;
    };
    const std::vector<Case> cases{
        {2, "Bad immediate - '#16'", "dir/p.txt:2: Bad immediate - '#16'\n"},
        {1, "Label 'x'out of reach at position 16\r\nReach is 0-15",
         "dir/p.txt:1: Label 'x'out of reach at position 16 Reach is 0-15\n"},
        {7, "Unknown instruction - 'f\xF8o'", "dir/p.txt:7: Unknown instruction - 'f\u00F8o'\n"},
        {0, "Illegal Instruction!", "dir/p.txt: Illegal Instruction!\n"},
        // Only a CR LF pair is a line break; a CR or LF alone stays.
        {3, "a\rb\nc\r\n", "dir/p.txt:3: a\rb\nc \n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(diagnosticLine("dir/p.txt", c.line, c.text), c.expected);
    }
}

} // namespace
} // namespace korin
