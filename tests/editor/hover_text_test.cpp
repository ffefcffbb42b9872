/*
 * Checks the help shown for the token under a column of one source line, columns counting from 0.
 * Mnemonics get the text of mnemonicHelp, while literals and registers are explained from the line
 * alone. Labels also need an assembly result, which LiveChecker supplies here and which may be
 * null.
 */
#include "editor/hover_text.h"
#include "editor/live_check.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <string>

namespace korin {
namespace {

TEST(MnemonicHelp, EveryEntryHasItsOwnFormsAndEffect) {
    // In the order of Mnemonic, so a help table out of step with the entries shows here.
    const std::string_view names[] = {"add", "sub", "and", "orr", "eor", "mov", "b",   "lsl",
                                      "cmn", "cmp", "tst", "tor", "teq", "skp", "ret", "ldr",
                                      "str", "lsr", "swp", "equ", "nop", "ror", "swm", "org"};
    for (const std::string_view name : names) {
        SCOPED_TRACE(std::string(name));
        const std::string help = mnemonicHelp(name);
        // The name may end at a blank or at the line break, since a form without operands, like
        // ret, has nothing after it. The single break separates the forms from the effect.
        EXPECT_EQ(help.substr(0, help.find_first_of(" \n")), name) << help;
        EXPECT_EQ(std::count(help.begin(), help.end(), '\n'), 1) << help;
    }
}

TEST(MnemonicHelp, TellsWhatTheSuffixAdds) {
    EXPECT_TRUE(mnemonicHelp("adds").ends_with("\ns: also sets Z (the result is 0) and C (carry, "
                                               "borrow or the bit shifted out)"));
    EXPECT_TRUE(mnemonicHelp("bne").ends_with("\nne: runs only when Z is clear"));
    // A final s that completes a condition is read with it: blcs and ldrzs end with the text for
    // cs and zs, not with the one for the s suffix.
    EXPECT_TRUE(mnemonicHelp("blcs").ends_with("\ncs: runs only when C is set"));
    EXPECT_TRUE(mnemonicHelp("bcc").ends_with("\ncc: runs only when C is clear"));
    EXPECT_TRUE(mnemonicHelp("ldrzs").ends_with("\nzs: runs only when Z is set"));
    EXPECT_EQ(mnemonicHelp("foo"), "");
    // Only a whole name counts: dd is found inside add, yet has no help.
    EXPECT_EQ(mnemonicHelp("dd"), "");
}

TEST(HoverText, ShowsALiteralInThreeBases) {
    EXPECT_EQ(hoverText("  mov r1 #&FF", 10, nullptr),
              "#&ff: decimal 255, hexadecimal 0x00FF, binary 0000 0000 1111 1111");
    // -3 is stored as 65536 - 3 = 65533, and the signed reading is added at the end.
    EXPECT_EQ(hoverText("  mov r1 #-3", 9, nullptr),
              "#-3: decimal 65533, hexadecimal 0xFFFD, binary 1111 1111 1111 1101, signed -3");
    // The first character takes the high byte: 97 * 256 + 98 = 24930.
    EXPECT_EQ(hoverText("  equ #\"ab", 6, nullptr),
              "#\"ab: decimal 24930, hexadecimal 0x6162, binary 0110 0001 0110 0010");
}

TEST(HoverText, ExplainsMnemonicsAndRegisters) {
    EXPECT_EQ(hoverText("  subs r1 r2 #1", 3, nullptr), mnemonicHelp("subs"));
    EXPECT_EQ(hoverText("  b x !", 6, nullptr), mnemonicHelp("!"));
    EXPECT_TRUE(hoverText("  ret", 2, nullptr).starts_with("ret\n"));
    // Column 7 is the last character of r6, so a token answers over its full width.
    EXPECT_TRUE(hoverText("  mov r6 pc", 7, nullptr).starts_with("r6: the link register"));
    EXPECT_TRUE(hoverText("  mov r6 pc", 9, nullptr).starts_with("pc, r7: the program counter"));
    EXPECT_EQ(hoverText("  mov r1 r2", 6, nullptr), "r1: general register 1");
}

TEST(HoverText, NothingOnPlainOrIgnoredText) {
    EXPECT_EQ(hoverText("  add r1 r2 r3 'note", 1, nullptr), "");  // a blank
    EXPECT_EQ(hoverText("  add r1 r2 r3 'note", 16, nullptr), ""); // a comment
    EXPECT_EQ(hoverText("  foo r1", 3, nullptr), "");              // no instruction
    EXPECT_EQ(hoverText("  add r1 r2 r3", 99, nullptr), "");       // past the end
}

TEST(HoverText, GivesTheAddressALabelStandsFor) {
    LiveChecker checker;
    std::string source = "start mov r1 #1\r\ntwice\r\ntwice nop\r\n";
    // A label alone on its line takes no word, so both definitions of twice stand at address 1.
    // The 300 words then fill addresses 2 to 301, which puts far at 302 = 256 + 46, on page 1.
    for (int n = 0; n < 300; ++n) {
        source += "  nop\r\n";
    }
    source += "far b start\r\n  b far\r\n  b nowhere\r\n";
    const LiveStatus status = checker.check(source);
    // This points into status, which must outlive the hover calls that use it.
    const AssemblyResult* assembled = &status.result;
    EXPECT_EQ(hoverText("start mov r1 #1", 0, assembled), "label start: address 0");
    // Column 7 is inside the operand, so the text says "refers to"; the name at the start of a
    // line is a definition.
    EXPECT_EQ(hoverText("far b start", 7, assembled), "refers to label start: address 0");
    EXPECT_EQ(hoverText("  b far", 4, assembled),
              "refers to label far: address 302 (page 1, offset 46)");
    EXPECT_EQ(hoverText("twice", 0, assembled),
              "label twice: address 1 and address 1 (defined 2 times)");
    EXPECT_EQ(hoverText("  b nowhere", 5, assembled), "refers to label nowhere: not defined");
    EXPECT_EQ(hoverText("  b start", 5, nullptr),
              "refers to label start: assemble to see its address");

    // A line error stops pass one, so the labels after it have no address yet.
    const LiveStatus stopped = checker.check("  bad\r\nlater nop\r\n");
    EXPECT_EQ(hoverText("later nop", 0, &stopped.result),
              "label later: no address yet, the assembly stops at line 1");
}

} // namespace
} // namespace korin
