#include "assembler/assembler.h"
#include "assembler/disassembler.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace korin {
namespace {

/// Assembles the text into a fresh machine; the words, or a failure naming the line and text.
::testing::AssertionResult assemblesTo(const std::string& source, const std::vector<Word>& words) {
    // One machine for all calls: the round trip assembles tens of thousands of programs.
    static const auto machine = std::make_unique<Machine>();
    resetMachine(*machine);
    const AssemblyResult result = assemble(source, *machine);
    if (result.error) {
        return ::testing::AssertionFailure()
               << "line " << result.error->line << ": " << result.error->message << "\n"
               << source;
    }
    if (result.wordCount != static_cast<int>(words.size())) {
        return ::testing::AssertionFailure() << result.wordCount << " words from\n" << source;
    }
    for (std::size_t a = 0; a < words.size(); ++a) {
        if (machine->progMem[a] != words[a]) {
            return ::testing::AssertionFailure() << "address " << a << ": " << machine->progMem[a]
                                                 << " instead of " << words[a] << " from\n"
                                                 << source;
        }
    }
    return ::testing::AssertionSuccess();
}

std::string sourceOf(const std::vector<Word>& words) {
    return disassemblySource(disassembleProgram(words));
}

TEST(Disassemble, UsesTheMnemonicFormsAndAliases) {
    struct Case {
        Word word;
        const char* text;
    };
    const Case cases[] = {
        {0x0099, "add r1 r2 r3"},
        {0x0E89, "adds r1 r2 #9"},
        {0x16A9, "addeq r1 r2 #5"},
        {0x0697, "add pc r2 #10"},
        {0x7C99, "orrcs r1 r2 r3"},
        {0x0091, "add r1 r2 r2"},
        {0xAC41, "mov r1 #200"},
        {0xAFF9, "mov r1 #-1"},
        {0xB7EA, "moveq r2 #-3"},
        {0xA200, "mov r0 #-256"},
        {0xA3FF, "mov pc #-193"},
        {0x0281, "mov r1 r2"},
        {0x1A81, "movcc r1 r2"},
        {0x0200, "nop"},
        {0x03D7, "skp"},
        {0x17D7, "skpeq"},
        {0x038F, "ret"},
        {0x2857, "cmp r1 r2"},
        {0x0A57, "cmn r1 #2"},
        {0x4E7F, "tst r1 #15"},
        {0x6857, "tor r1 r2"},
        {0x8A57, "teq r1 #2"},
        {0x0857, "cmn r1 r2"},
        {0x3457, "subeq pc r1 r2"},
        {0xE011, "ldr r1 r2"},
        {0xE661, "str r1 #12"},
        {0xFE69, "strcs r1 #5"},
        {0xE811, "ldrs r1 r2"},
        {0xE091, "lsr r1 r2"},
        {0xE291, "ror r1 r2"},
        {0xE0D1, "swp r1 r2"},
        {0xE2D1, "swm r1 r2"},
        {0xEAD1, "swms r1 r2"},
        {0xFFFF, "equ #&ffff"},
        {0xE100, "equ #&e100"},
        {0x0411, "equ #&0411"},
        {0xE411, "equ #&e411"},
        {0xE491, "equ #&e491"},
        {0xC005, "equ #&c005"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(disassemble(c.word), c.text) << std::hex << c.word;
    }
}

TEST(Disassemble, NamesBranchAndLoadStoreTargetsByLabel) {
    const LabelNamer labels = [](int address) {
        return address == 5 || address == 1537 ? std::string("x").append(std::to_string(address))
                                               : std::string();
    };
    EXPECT_EQ(disassemble(0xC005, labels), "b x5");
    EXPECT_EQ(disassemble(0xC205, labels), "b x5 !");
    EXPECT_EQ(disassemble(0xDA05, labels), "bcc x5 !");
    EXPECT_EQ(disassemble(0xCC01, labels), "b x1537"); // bits 11-10 are target bits 10-9
    EXPECT_EQ(disassemble(0xC006, labels), "equ #&c006");
    EXPECT_EQ(disassemble(0xE229, labels), "ldr r1 x5");
    EXPECT_EQ(disassemble(0xE231, labels), "ldr r1 #6");
}

TEST(Disassemble, EveryWordAssemblesBack) {
    // Each word alone, where only a branch to address 0 finds a label; then the same words as
    // full programs, where every target inside the program is a label.
    for (unsigned w = 0; w <= 0xFFFF; ++w) {
        const std::vector<Word> words{static_cast<Word>(w)};
        ASSERT_TRUE(assemblesTo(sourceOf(words), words));
    }
    for (unsigned from = 0; from <= 0xFFFF; from += kProgramWords) {
        std::vector<Word> words;
        for (unsigned w = from; w <= 0xFFFF && words.size() < kProgramWords; ++w) {
            // Interleaved, so that the targets in a program spread over the whole of it.
            words.push_back(static_cast<Word>(w * 40503U));
        }
        ASSERT_TRUE(assemblesTo(sourceOf(words), words));
    }
}

TEST(Disassemble, ProgramLinesCarryLabelsAndAlignedComments) {
    // mov r1 #3; loop subs r1 r1 #1; bne loop; b loop with link; ldr r2 from address 0
    const std::vector<Word> words{0xA019, 0x2A49, 0xD001, 0xC201, 0xE202};
    const std::string expected = "l000  mov r1 #3        '000/A019\n"
                                 "l001  subs r1 r1 #1    '001/2A49\n"
                                 "      bne l001         '002/D001\n"
                                 "      b l001 !         '003/C201\n"
                                 "      ldr r2 l000      '004/E202\n";
    EXPECT_EQ(sourceOf(words), expected);
    EXPECT_TRUE(assemblesTo(expected, words));
    EXPECT_EQ(sourceOf({}), "");
}

} // namespace
} // namespace korin
