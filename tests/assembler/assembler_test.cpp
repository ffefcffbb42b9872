/*
 * Runs whole source texts through assemble and checks the words, line map, counts and errors it
 * leaves. Pass one encodes the lines in order, stores words at the location counter and stops at
 * the first bad line; label references are patched into the stored words afterwards, which is why
 * label errors come second. The tests share a fixture that owns the Machine, and many build long
 * programs of nop lines to put a label at an exact address.
 */
#include "assembler/assembler.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace korin {
namespace {

// GoogleTest builds a new fixture for each test, so each starts from a reset machine. run adds no
// reset of its own; tests that inspect memory after several runs call resetMachine between them.
class Assemble : public ::testing::Test {
protected:
    Assemble() { resetMachine(machine); }

    AssemblyResult run(std::string_view source) { return assemble(source, machine); }

    // Copies the first count words; count must not exceed the size of progMem.
    std::vector<Word> words(int count) const {
        return {machine.progMem.begin(), machine.progMem.begin() + count};
    }

    // The leading blank matters: a token in the first column would be read as a label. Each copy
    // ends its line, so more source can be appended directly.
    std::string repeat(std::string_view line, int times) {
        std::string text;
        for (int n = 0; n < times; ++n) {
            text.append(" ").append(line).append("\r\n");
        }
        return text;
    }

    Machine machine;
};

void expectError(const AssemblyResult& result, DiagnosticKind kind, std::int32_t line,
                 std::string_view title, std::string_view text) {
    ASSERT_TRUE(result.error);
    EXPECT_EQ(result.error->kind, kind);
    EXPECT_EQ(result.error->line, line);
    EXPECT_EQ(assemblyErrorTitle(result.error->kind), title);
    EXPECT_EQ(result.error->message, text);
    // assemble receives text and no path, so the file of its errors stays empty.
    EXPECT_EQ(result.error->file, "");
}

TEST_F(Assemble, PlacesWordsAndLabelsAndRecordsTheirLines) {
    const auto result = run("start mov r1 #3\r\n"   // 0
                            "\r\n"                  // blank lines count
                            "loop\r\n"              // label alone: address of the next word
                            "  subs r1 r1 #1\r\n"   // 1
                            "\tbne loop 'again\r\n" // 2, indented by a tab: no label
                            "LAST: B START\r\n");   // 3, the capitals and colon are cleaned
    ASSERT_FALSE(result.error);
    EXPECT_EQ(result.wordCount, 4);
    // With start at 0 and loop at 1, bne loop is 0xD000 | 1 and b start is 0xC000 | 0. The word
    // after the program keeps the fill value.
    EXPECT_EQ(words(5), (std::vector<Word>{0xA019, 0x2A49, 0xD001, 0xC000, kFillWord}));
    EXPECT_EQ(machine.lineMap[0], 1);
    EXPECT_EQ(machine.lineMap[1], 4);
    EXPECT_EQ(machine.lineMap[2], 5);
    EXPECT_EQ(machine.lineMap[3], 6);
    EXPECT_EQ(machine.lineMap[4], 0);
}

// wordCount is where the location counter ends, not how many words were stored: ten nops and then
// org #2 give 2, yet all ten words stay in memory. Going back overwrites, so equ #3 after org #0
// replaces the 1 and leaves the 2. Addresses that are jumped over keep kFillWord.
TEST_F(Assemble, OrgMovesTheLocationCounter) {
    struct Case {
        std::string source;
        int wordCount;
        std::vector<Word> words;
    };
    const Case cases[] = {
        {" nop\n nop\n nop\n org #16\n equ #7",
         17,
         {512, 512, 512, kFillWord, kFillWord, kFillWord, kFillWord, kFillWord, kFillWord,
          kFillWord, kFillWord, kFillWord, kFillWord, kFillWord, kFillWord, kFillWord, 7}},
        {" equ #1\n equ #2\n org #0\n equ #3", 1, {3, 2}},
        {" org #4", 4, {kFillWord, kFillWord, kFillWord, kFillWord}},
        {" org #2\n equ #9", 3, {kFillWord, kFillWord, 9}},
        {repeat("nop", 10) + " org #2", 2, std::vector<Word>(10, 512)},
        {" org #258\n equ #1", 3, {kFillWord, kFillWord, 1}},                   // AND 255
        {"here org #3\n b here", 4, {kFillWord, kFillWord, kFillWord, 0xC000}}, // before the org
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        resetMachine(machine);
        const auto result = run(c.source);
        ASSERT_FALSE(result.error);
        EXPECT_EQ(result.wordCount, c.wordCount);
        EXPECT_EQ(words(static_cast<int>(c.words.size())), c.words);
    }
}

// A quoted mnemonic is the token's first three characters, so 'note is reported as 'no with its
// leading quote mark. In the first column the same token is taken as a label, and the word after
// it becomes the instruction.
TEST_F(Assemble, LineErrorsStopAtTheFirstBadLine) {
    struct Case {
        std::string source;
        std::int32_t line;
        std::string text;
    };
    const Case cases[] = {
        {" nop\r\n\r\n\r\n\r\n foo r1\r\n bar", 5, "Unknown instruction - 'foo'"},
        {" nop\n nop\n add r1 r2 #16", 3, "Bad immediate - '#16'"}, // LF alone ends a line
        {" nop\r\n foo\r\n", 2, "Unknown instruction - 'foo'"},     // no empty last line
        {" nop\rfoo", 1, "Malformed instruction"},                  // a lone CR is a blank
        {"  'note", 1, "Unknown instruction - ''no'"},              // indented: no label
        {"'note two", 1, "Unknown instruction - 'two'"},
        {"x\r\nx equ #abc", 2, "Bad immediate - '#abc'"},
        {" org #&1g", 1, "Bad immediate - '#&1g'"},
        {" b y\n mov r1 #999", 2, "Bad immediate - '#999'"}, // pass one runs before labels
        // The source is Windows-1252; the message is UTF-8.
        {" f\xF8o r1", 1, "Unknown instruction - 'f\u00F8o'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        expectError(run(c.source), DiagnosticKind::badLine, c.line, "Syntax Error!", c.text);
    }
}

// None of these lines stores a word, so the counter stays at 0 and memory keeps its fill.
TEST_F(Assemble, SkipsLinesWithoutInstructions) {
    const auto result = run("'comment\r\n\t\t\r\n\xB6\xB6\r\n   \r\n\r\nlabel\r\n");
    ASSERT_FALSE(result.error);
    EXPECT_EQ(result.wordCount, 0);
    EXPECT_EQ(machine.progMem[0], kFillWord);
}

// LF ends a line, and text after the last LF counts as one more line only if there is some:
// "a\r\nb" is 2, but "\r\n" is 1. A CR without LF ends nothing, so "a\r nop\r" is 1.
TEST_F(Assemble, CountsLinesAsALineReaderDoes) {
    struct Case {
        std::string source;
        int lines;
    };
    const Case cases[] = {
        {"", 0},          {"\r\n", 1},      {"\n", 1},           {"\r\n\r\n", 2},
        {" nop", 1},      {" nop\r\n", 1},  {" nop\n", 1},       {"a\r\nb", 2},
        {"a\nb\r\nc", 3}, {"a\r nop\r", 1}, {"a\r\n\r\nb\r", 3}, {"\r", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        const auto result = run(c.source);
        EXPECT_FALSE(result.error);
        EXPECT_EQ(result.lineCount, c.lines);
    }
    EXPECT_EQ(run("").wordCount, 0);
}

// The low nine target bits go to word bits 8-0, and bit 9 is the link bit. For 600 = 512 + 88,
// that gives 0xC000 | 0x400 | 0x58 = 0xC458. A conditional branch uses bits 11-10 for its
// condition, so its targets end at 511.
TEST_F(Assemble, ResolvesBranchTargetsWhereExecutionDecodesThem) {
    struct Case {
        std::string branch;
        int target;
        Word word;
    };
    const Case cases[] = {
        {"b x", 5, 0xC005},     {"bl x", 511, 0xC3FF},
        {"b x", 600, 0xC458},  // bits 10-9 of 600 go to word bits 11-10
        {"b x", 2047, 0xCDFF}, // the link bit stays clear
        {"bl x", 2047, 0xCFFF}, {"beq x", 300, 0xD52C},
        {"bcs x", 511, 0xDDFF},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.branch + " to " + std::to_string(c.target));
        resetMachine(machine);
        // The branch takes address 0 and target - 1 nops follow, which puts x exactly at the
        // target address.
        const auto result = run(" " + c.branch + "\r\n" + repeat("nop", c.target - 1) + "x nop");
        ASSERT_FALSE(result.error);
        EXPECT_EQ(machine.progMem[0], c.word);
    }
}

TEST_F(Assemble, ResolvesLoadAndStoreAddresses) {
    // The two references take addresses 0 and 1, five nops fill 2-6, y is 7, seven nops fill 8-14
    // and x is 15.
    ASSERT_FALSE(run(" ldr r1 x\r\n streq r2 y\r\n" + repeat("nop", 5) + "y nop\r\n" +
                     repeat("nop", 7) + "x equ #5")
                     .error);
    EXPECT_EQ(machine.progMem[0], 0xE201 | (7 << 3) | 0x400); // x at 15: aaa 7 and bit 10
    // Here bit 10 already belongs to the eq condition, which leaves three address bits and a reach
    // of 0-7.
    EXPECT_EQ(machine.progMem[1], 0xF642 | (7 << 3));         // y at 7
}

// Each target is the first address past the reach of its instruction.
TEST_F(Assemble, ReportsLabelsOutOfReachAtTheReference) {
    struct Case {
        std::string reference;
        int target;
        std::string text;
    };
    const Case cases[] = {
        {"ldr r1 x", 16, "Label 'x'out of reach at position 16\r\nReach is 0-15"},
        {"ldrne r1 x", 8, "Label 'x'out of reach at position 8\r\nReach is 0-7"},
        {"bne x", 512, "Label 'x'out of reach at position 512\r\nReach is 0-511"},
        {"b x", 2048, "Label 'x'out of reach at position 2048\r\nReach is 0-2047"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reference);
        resetMachine(machine);
        const auto result =
            run(" nop\r\n " + c.reference + "\r\n" + repeat("nop", c.target - 2) + "x nop");
        expectError(result, DiagnosticKind::outOfReach, 2, "Error!", c.text);
    }
}

TEST_F(Assemble, ReportsUndefinedLabelsAfterPassOne) {
    expectError(run(" nop\r\n b y\r\n nop"), DiagnosticKind::undefinedLabel, 2, "Syntax Error!",
                "Unknown label - 'y'");
    // A missing operand is a reference to the empty name, so it fails as an unknown label and not
    // as a bad line.
    expectError(run(" b"), DiagnosticKind::undefinedLabel, 1, "Syntax Error!",
                "Unknown label - ''");
    // r9 is no register, so ldr takes it as a label name.
    expectError(run(" ldr r1 r9"), DiagnosticKind::undefinedLabel, 1, "Syntax Error!",
                "Unknown label - 'r9'");
    // Labels compare exactly after cleaning, and the first failing reference in source order
    // is the one reported.
    expectError(run("Loop nop\r\n b loop\r\n b a\r\n b b"), DiagnosticKind::undefinedLabel, 3,
                "Syntax Error!", "Unknown label - 'a'");
}

TEST_F(Assemble, QuotesAShortPrefixOfALongToken) {
    // Messages quote a token of up to 64 characters whole and a longer one as its first 64 and
    // "...", whatever its length: a huge token in a source must not make a huge message.
    const std::string long64(64, 'x');
    const std::string huge(std::size_t{4} << 20, 'x');
    // The # or r in front counts towards the 64 characters, which leaves room for 63 of the x's.
    const std::string cut = std::string(63, 'x') + "...";
    const std::string label = std::string(1000, 'y');
    struct Case {
        std::string source;
        std::string text;
    };
    // The first row is exactly 64 characters with its # and is quoted whole. In the last row ldr
    // is at 0 and twenty nops fill 1-20, so the label lands on 21.
    const Case cases[] = {
        {" mov r1 #" + long64.substr(1), "Bad immediate - '#" + long64.substr(1) + "'"},
        {" mov r1 #" + huge, "Bad immediate - '#" + cut + "'"},
        {" add r1 r2 r" + huge, "Bad Register - 'r" + cut + "'"},
        {" b " + label, "Unknown label - '" + std::string(64, 'y') + "...'"},
        {" ldr r1 " + label + "\r\n" + repeat("nop", 20) + label + " nop",
         "Label '" + std::string(64, 'y') + "...'out of reach at position 21\r\nReach is 0-15"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        resetMachine(machine);
        const auto result = run(c.source);
        ASSERT_TRUE(result.error);
        EXPECT_EQ(result.error->message, c.text);
    }
    // A cut never splits a UTF-8 sequence: three bytes of one character at 63 to 65.
    EXPECT_EQ(tokenInMessage(std::string(63, 'a') + "\xe2\x82\xac" + "bc"),
              std::string(63, 'a') + "...");
}

TEST_F(Assemble, AppliesEveryDefinitionOfANameInOrder) {
    ASSERT_FALSE(run(" b x\r\nx nop\r\nx nop").error);
    // Each definition is ORed into the word, so labels at 1 and 2 leave 3 in the target bits.
    EXPECT_EQ(machine.progMem[0], 0xC000 | 1 | 2);

    // The first definition is patched in before the second is found out of reach, and words
    // resolved earlier stay resolved.
    const auto result =
        run(" b z\r\n ldr r1 x\r\nz nop\r\nx nop\r\n" + repeat("nop", 16) + "x nop");
    // z is 2, the first x is 3 and, after sixteen nops, the second x is 20.
    expectError(result, DiagnosticKind::outOfReach, 2, "Error!",
                "Label 'x'out of reach at position 20\r\nReach is 0-15");
    EXPECT_EQ(machine.progMem[0], 0xC002);
    EXPECT_EQ(machine.progMem[1], 0xE201 | (3 << 3));
}

// Line n defines label n and branches to label 399 - n, so the first half refers forward and the
// second half back. Names such as l1 and l10 share a prefix and must stay distinct.
TEST_F(Assemble, HoldsHundredsOfLabels) {
    std::string source;
    for (int n = 0; n < 400; ++n) {
        source.append("l").append(std::to_string(n)).append(" b l");
        source.append(std::to_string(399 - n)).append("\r\n");
    }
    ASSERT_FALSE(run(source).error);
    EXPECT_EQ(machine.progMem[0], 0xC000 | 399);
    EXPECT_EQ(machine.progMem[399], 0xC000);
}

TEST_F(Assemble, RefusesWordsPastTheEndOfProgramMemory) {
    // A label after the last word is accepted, because it stores nothing.
    const auto full = run(repeat("nop", kProgramWords) + "end\r\n");
    ASSERT_FALSE(full.error);
    EXPECT_EQ(full.wordCount, kProgramWords);

    expectError(run(repeat("nop", kProgramWords) + " nop 'one too many"), DiagnosticKind::badLine,
                kProgramWords + 1, "Syntax Error!", "Program memory full");
    // A line with a fault of its own reports that fault instead.
    expectError(run(repeat("nop", kProgramWords) + " foo r1"), DiagnosticKind::badLine,
                kProgramWords + 1, "Syntax Error!", "Unknown instruction - 'foo'");
    // org stores nothing, so it may still follow a full memory.
    EXPECT_FALSE(run(repeat("nop", kProgramWords) + " org #0\r\n nop").error);
}

TEST_F(Assemble, ClearsTheLineMapOfAnEarlierProgram) {
    ASSERT_FALSE(run(repeat("nop", 20)).error);
    EXPECT_EQ(machine.lineMap[19], 20);
    resetMachine(machine);
    ASSERT_FALSE(run("\r\n nop").error);
    EXPECT_EQ(machine.lineMap[0], 2);
    EXPECT_EQ(machine.lineMap[1], 0);
    EXPECT_EQ(machine.lineMap[19], 0);
}

TEST_F(Assemble, ReadsWindows1252Bytes) {
    // Æ is the capital of æ, so both spellings name one label; #"Æ is its code 0xE6.
    ASSERT_FALSE(run("\xC6nd equ #\"\xC6\r\n b \xE6nd").error);
    // The operand is lowered to small letters before its character code is taken, hence 0xE6 and
    // not 0xC6.
    EXPECT_EQ(machine.progMem[0], 0xE6);
    EXPECT_EQ(machine.progMem[1], 0xC000);
}

} // namespace
} // namespace korin
