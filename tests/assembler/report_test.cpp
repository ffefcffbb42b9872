#include "assembler/assembler.h"

#include <algorithm>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

namespace korin {
namespace {

const char* kindName(DiagnosticKind kind) {
    switch (kind) {
    case DiagnosticKind::badLine:
        return "badLine";
    case DiagnosticKind::outOfReach:
        return "outOfReach";
    case DiagnosticKind::undefinedLabel:
        return "undefinedLabel";
    case DiagnosticKind::missing:
    case DiagnosticKind::unreadable:
    case DiagnosticKind::tooLarge:
    case DiagnosticKind::unwritable:
    case DiagnosticKind::busy:
    case DiagnosticKind::illegalInstruction:
    case DiagnosticKind::badContent:
    case DiagnosticKind::usage:
        break;
    }
    return "not an assembly error";
}

/// A diagnostic as a fixture writes it: line, columns, kind and message.
std::string described(const Diagnostic& d) {
    std::string text = std::to_string(d.line);
    if (d.span) {
        text.append(":").append(std::to_string(d.span->column));
        text.append("+").append(std::to_string(d.span->length));
    }
    return text.append(" ").append(kindName(d.kind)).append(": ").append(d.message);
}

bool passTwo(std::string_view description) {
    return description.find(" badLine: ") == std::string_view::npos;
}

struct Fixture {
    std::string source;                ///< the lines to assemble, CR LF after each
    std::vector<std::string> expected; ///< as described() writes them, in the report's order
};

/// Reads a fixture: "#" lines are its comments, a line whose first character other than a
/// blank is "^" or "|" holds the expectation of the source line above it.
Fixture readFixture(const std::string& name) {
    std::ifstream in(std::string(KORIN_REPORTS_DIR) + "/" + name);
    EXPECT_TRUE(in) << name;
    Fixture fixture;
    std::vector<std::string> first;
    std::vector<std::string> second;
    std::string line;
    int lineNo = 0;
    while (std::getline(in, line)) {
        const std::size_t mark = line.find_first_not_of(' ');
        if (line.starts_with('#')) {
            continue;
        }
        if (mark != std::string::npos && (line[mark] == '^' || line[mark] == '|')) {
            const std::size_t end = line.find(' ', mark);
            const std::size_t length = line[mark] == '|' ? 0 : end - mark;
            std::string message = line.substr(end + 1);
            for (std::size_t at; (at = message.find("\\r\\n")) != std::string::npos;) {
                message.replace(at, 4, "\r\n");
            }
            std::string text = std::to_string(lineNo) + ":" + std::to_string(mark) + "+" +
                               std::to_string(length) + " " + message;
            (passTwo(text) ? second : first).push_back(std::move(text));
            continue;
        }
        ++lineNo;
        fixture.source.append(line).append("\r\n");
    }
    fixture.expected = std::move(first);
    fixture.expected.insert(fixture.expected.end(), second.begin(), second.end());
    return fixture;
}

TEST(AssemblyCheck, GivesEveryLinesErrorWithItsSpan) {
    for (const char* name : {"every_error.txt"}) {
        SCOPED_TRACE(name);
        const Fixture fixture = readFixture(name);
        Machine machine;
        resetMachine(machine);
        const AssemblyCheck report = checkAssembly(fixture.source, machine);
        std::vector<std::string> found;
        for (const Diagnostic& error : report.errors) {
            found.push_back(described(error));
        }
        for (std::size_t n = 0; n < std::max(found.size(), fixture.expected.size()); ++n) {
            EXPECT_EQ(n < found.size() ? found[n] : "", // one line each, to read the difference
                      n < fixture.expected.size() ? fixture.expected[n] : "");
        }

        // The first is the error Assemble stops at, span and all.
        resetMachine(machine);
        const AssemblyResult assembled = assemble(fixture.source, machine);
        ASSERT_TRUE(assembled.error);
        ASSERT_FALSE(report.errors.empty());
        EXPECT_EQ(report.errors.front(), *assembled.error);
        EXPECT_EQ(report.result.error, assembled.error);
        EXPECT_EQ(report.result.wordCount, assembled.wordCount);
        EXPECT_EQ(report.result.lineCount, assembled.lineCount);
        EXPECT_EQ(report.result.labels.size(), assembled.labels.size());
    }
}

std::string lines(std::string_view line, int count) {
    std::string text;
    for (int n = 0; n < count; ++n) {
        text.append(line).append("\r\n");
    }
    return text;
}

TEST(AssemblyCheck, SaysOnceThatMemoryIsFullAndAgainAfterAnOrg) {
    struct Case {
        std::string source;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {lines("  nop", 3600), {"3585:2+3 badLine: Program memory full"}},
        // A line past the end with a fault of its own reports it; a reference there is dropped.
        {lines("  nop", 3584) + "  nop\r\n  foo\r\n  b nowhere\r\n",
         {"3585:2+3 badLine: Program memory full",
          "3586:2+3 badLine: Unknown instruction - 'foo'"}},
        // org takes the counter back into memory: full again at the next overflow.
        {lines("  nop", 3585) + "  org #0\r\n" + lines("  add r1 r2 r3", 3585),
         {"3585:2+3 badLine: Program memory full", "7171:2+12 badLine: Program memory full"}},
    };
    Machine machine;
    for (const Case& c : cases) {
        resetMachine(machine);
        std::vector<std::string> found;
        for (const Diagnostic& error : checkAssembly(c.source, machine).errors) {
            found.push_back(described(error));
        }
        EXPECT_EQ(found, c.expected);
    }
}

TEST(AssemblyCheck, KeepsAtMostItsLimitOfErrors) {
    Machine machine;
    resetMachine(machine);
    const AssemblyCheck report = checkAssembly(lines("  foo", 5000) + "  b x\r\n", machine);
    ASSERT_EQ(report.errors.size(), kReportedErrors);
    EXPECT_EQ(report.errors.back().line, static_cast<std::int32_t>(kReportedErrors));
}

TEST(AssemblyCheck, IsTheAssemblyItselfWithoutErrors) {
    const std::string source = "start mov r1 #5\r\n  subs r1 r1 #1\r\n  bne start\r\n";
    Machine reported;
    Machine assembled;
    resetMachine(reported);
    resetMachine(assembled);
    const AssemblyCheck report = checkAssembly(source, reported);
    EXPECT_TRUE(report.errors.empty());
    EXPECT_FALSE(report.result.error);
    EXPECT_EQ(report.result.wordCount, assemble(source, assembled).wordCount);
    EXPECT_EQ(reported.progMem, assembled.progMem);
    EXPECT_EQ(reported.lineMap, assembled.lineMap);
}

} // namespace
} // namespace korin
