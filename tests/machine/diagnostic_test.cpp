#include "machine/diagnostic.h"

#include <gtest/gtest.h>
#include <vector>

namespace korin {
namespace {

TEST(DiagnosticLine, JoinsSourceLineAndTextOnOneLine) {
    struct Case {
        std::int32_t line;
        std::string_view text;
        std::string_view expected;
    };
    const std::vector<Case> cases{
        {2, "Bad immediate - '#16'", "dir/p.txt:2: Bad immediate - '#16'\n"},
        {1, "Label 'x'out of reach at position 16\r\nReach is 0-15",
         "dir/p.txt:1: Label 'x'out of reach at position 16 Reach is 0-15\n"},
        {7, "Unknown instruction - 'f\u00F8o'", "dir/p.txt:7: Unknown instruction - 'f\u00F8o'\n"},
        {0, "Illegal Instruction!", "dir/p.txt: Illegal Instruction!\n"},
        // Only a CR LF pair is a line break; a CR or LF alone stays.
        {3, "a\rb\nc\r\n", "dir/p.txt:3: a\rb\nc \n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        const Diagnostic diagnostic{DiagnosticKind::badLine, "dir/p.txt", c.line,
                                    std::string(c.text)};
        // An empty first argument leaves out the prefix together with its colon and blank.
        EXPECT_EQ(diagnosticLine("", diagnostic), c.expected);
    }
}

TEST(DiagnosticLine, SaysWhichFileCouldNotBeReadOrWrittenAndWho) {
    struct Case {
        std::string_view who;
        Diagnostic diagnostic;
        std::string_view expected;
    };
    const std::vector<Case> cases{
        {"korin-cli",
         {DiagnosticKind::missing, "a\nb.txt", 0, "No such file or directory"},
         "korin-cli: cannot read a\\nb.txt: No such file or directory\n"},
        {"korin-cli",
         {DiagnosticKind::tooLarge, "big.txt", 0, "File too large"},
         "korin-cli: cannot read big.txt: File too large\n"},
        {"p\x1b.txt",
         {DiagnosticKind::unwritable, "out/progH.bin", 0, "Permission denied"},
         "p\\x1b.txt: cannot write out/progH.bin: Permission denied\n"},
        // A file named at a line of another: the place is that line, the message says the rest.
        {"korin-cli",
         {DiagnosticKind::missing, "t.toml", 4, "cannot read a.png: No such file or directory"},
         "korin-cli: t.toml:4: cannot read a.png: No such file or directory\n"},
        {"korin-cli",
         {DiagnosticKind::usage, "", 0, "missing command (try 'korin-cli --help')"},
         "korin-cli: missing command (try 'korin-cli --help')\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(diagnosticLine(c.who, c.diagnostic), c.expected);
        // The prefix is measured after escaping, plus 2 for the colon and blank. The name with the
        // ESC character has 6 characters but prints as 9, so 11 are skipped.
        EXPECT_EQ(diagnosticText(c.diagnostic) + "\n",
                  c.expected.substr(printableName(c.who).size() + 2));
    }
}

TEST(PrintableName, EscapesWhatNoTerminalShouldObeyAndKeepsTheRest) {
    struct Case {
        std::string_view name;
        std::string_view printable;
        std::string_view distinct;
    };
    const std::vector<Case> cases{
        {"plain/\u00e9t\u00e9 \u4e2d.txt", "plain/\u00e9t\u00e9 \u4e2d.txt",
         "plain/\u00e9t\u00e9 \u4e2d.txt"},
        {"n\nx\t\r\x1b\x7f", "n\\nx\\t\\r\\x1b\\x7f", "n\\nx\\t\\r\\x1b\\x7f"},
        // The backslash only where names must stay distinct: "n\nx" is not "n<LF>x".
        {"n\\nx", "n\\nx", "n\\\\nx"},
        // C1 controls, bytes that are no UTF-8 (stray, overlong, cut off, a surrogate).
        {"\xc2\x9b", "\\xc2\\x9b", "\\xc2\\x9b"},
        {"a\xff"
         "b\xc0\xaf"
         "c\xe2\x80",
         "a\\xffb\\xc0\\xafc\\xe2\\x80", "a\\xffb\\xc0\\xafc\\xe2\\x80"},
        {"\xed\xa0\x80", "\\xed\\xa0\\x80", "\\xed\\xa0\\x80"},
        // Direction overrides, line separators and what no XML document may hold.
        {"cod\u202etxt.exe", "cod\\u{202e}txt.exe", "cod\\u{202e}txt.exe"},
        {"a\u2028b\ufeffc\uffff\ufffe", "a\\u{2028}b\\u{feff}c\\u{ffff}\\u{fffe}",
         "a\\u{2028}b\\u{feff}c\\u{ffff}\\u{fffe}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.printable);
        EXPECT_EQ(printableName(c.name), c.printable);
        EXPECT_EQ(distinctName(c.name), c.distinct);
    }
}

TEST(ReadRefusal, TakesRegularFilesUpToTheLimitAsKorinCliDoes) {
    EXPECT_EQ(readRefusal(true, 0), "");
    EXPECT_EQ(readRefusal(true, kReadLimit), "");
    EXPECT_EQ(readRefusal(true, kReadLimit + 1), "File too large (the limit is 64 MiB)");
    EXPECT_EQ(readRefusal(false, 0), "Not a regular file");
    EXPECT_EQ(readRefusal(true, 3u << 20, 2u << 20), "File too large (the limit is 2 MiB)");
}

} // namespace
} // namespace korin
