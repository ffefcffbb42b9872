#include "assembler/encoder.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <optional>
#include <string>

namespace korin {
namespace {

// Both functions OR bits into the word and leave it unchanged when they reject the suffix. Bit 12
// marks a condition and bits 11-10 select it: eq is 0x1000 | 1 << 10 = 0x1400. The s flag is bit
// 11 without bit 12, so it cannot be joined with a condition, and eqs is refused.
TEST(Conditions, SetCCAndSetCCSAcceptTheirSuffixes) {
    struct Case {
        std::string suffix;
        bool ccAccepts;
        std::int32_t ccBits;
        bool ccsAccepts;
        std::int32_t ccsBits;
    };
    const Case cases[] = {
        {"", true, 0, true, 0},
        {"ne", true, 0x1000, true, 0x1000},
        {"zc", true, 0x1000, true, 0x1000},
        {"eq", true, 0x1400, true, 0x1400},
        {"zs", true, 0x1400, true, 0x1400},
        {"cc", true, 0x1800, true, 0x1800},
        {"cs", true, 0x1C00, true, 0x1C00},
        {"s", false, 0, true, 0x0800},
        {"xx", false, 0, false, 0},
        {"NE", false, 0, false, 0},
        {"eqs", false, 0, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.suffix);
        // The preset low bit shows that bits already in the word survive.
        std::int32_t word = 0x0001;
        EXPECT_EQ(setCC(word, c.suffix), c.ccAccepts);
        EXPECT_EQ(word, 0x0001 | c.ccBits);
        word = 0x0001;
        EXPECT_EQ(setCCS(word, c.suffix), c.ccsAccepts);
        EXPECT_EQ(word, 0x0001 | c.ccsBits);
    }
}

// A good line gives its word; a rejected line gives its message (the word is then of no use).
struct LineCase {
    std::string line;
    std::int32_t word;
    // Empty when the line is expected to be accepted.
    std::string message;
};

// The message is compared for every row, the word only for rows that expect no message.
void expectLines(std::initializer_list<LineCase> cases) {
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        const EncodedLine encoded = encodeLine(c.line);
        EXPECT_EQ(encoded.message, c.message);
        if (c.message.empty()) {
            EXPECT_EQ(encoded.word, c.word);
        }
    }
}

// Fills the word column of rejected rows; it lies outside the 16-bit range, so it cannot pass for
// a real word.
constexpr std::int32_t kRejected = -1;

TEST(LabelNames, ANewLabelIsLettersAndDigitsAndNoRegisterOrInstruction) {
    struct Case {
        const char* name;
        std::optional<std::string> problem;
    };
    const Case cases[] = {
        {"loop", std::nullopt},
        {"Loop2", std::nullopt},
        {"beta", std::nullopt}, // a b... word that is no branch as written
        {"movie", std::nullopt},
        {"r8", std::nullopt},
        {"s\xE6t", std::nullopt},
        {"123", "'123' starts with a digit: a label starts with a letter"},
        {"r1", "'r1' is a register name"},
        {"PC", "'PC' is a register name"},
        {"mov", "'mov' is an instruction"},
        {"b", "'b' is an instruction"},
        {"bl", "'bl' is an instruction"},
        {"bne", "'bne' is an instruction"},
        {"adds", "'adds' is an instruction"},
        {"ret", "'ret' is an instruction"},
        {"org", "'org' is an instruction"},
        {"", "'' is no label: use letters a to z, \xE6, \xF8, \xE5 and digits"},
        {"my loop", "'my loop' is no label: use letters a to z, \xE6, \xF8, \xE5 and digits"},
        {"a_b", "'a_b' is no label: use letters a to z, \xE6, \xF8, \xE5 and digits"},
        {"a#", "'a#' is no label: use letters a to z, \xE6, \xF8, \xE5 and digits"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(labelNameProblem(c.name), c.problem);
    }
}

// The destination sits in bits 2-0, the second operand in bits 8-6 and the third in bits 5-3, with
// bit 9 set for an immediate. Bit 10 holds the immediate's 8: #9 in adds gives 0x0400 and 1 << 3.
// With a condition that bit is taken, so addeq accepts #7 at most. Text after the operands is
// ignored if it starts with ', - or /.
TEST(EncodeLine, ArithmeticAndLogic) {
    expectLines({
        {"add r1 r2 r3", 0x0099, ""},
        {"sub r1 r2 r3", 0x2099, ""},
        {"and r1 r2 r3", 0x4099, ""},
        {"orr r1 r2 r3", 0x6099, ""},
        {"eor r1 r2 r3", 0x8099, ""},
        {"adds r1 r2 #9", 0x0E89, ""},
        {"addeq r1 r2 #5", 0x16A9, ""},
        {"add r1 r2 #8", 0x0681, ""},
        {"add r1 r2 #15", 0x06B9, ""},
        {"addcs pc r2 #7", 0x1EBF, ""},
        {"addeq r1 r2 #8", kRejected, "Bad immediate - '#8'"},
        {"add r1 r2 #16", kRejected, "Bad immediate - '#16'"},
        {"add r1 r2 #x", kRejected, "Bad immediate - '#x'"},
        {"add r1 r9 r3", kRejected, "Bad Register - 'r9'"},
        {"add r1 r2 x", kRejected, "Bad Register - 'x'"},
        {"add r8 r2 r3", kRejected, "Bad destination Register - 'r8'"},
        {"addx r9 r1 r2", kRejected, "Bad Condition Code - 'x'"}, // suffix tested after ddd
        {"add", kRejected, "Bad Register - ''"},
        {"add r1 r2 r3 r4", kRejected, "Malformed instruction"},
        {"add r1 r2 r3 'sum of two", 0x0099, ""},
        {"add r1 r2 r3 - x", 0x0099, ""},
        {"add r1 r2 r3 /x", 0x0099, ""},
    });
}

// The value is in two's complement: low six bits in word bits 8-3, sign in bit 9, and the 64s and
// 128s in bits 11-10. So 200 = 3 * 64 + 8 gives 0xA000 | 0x0C00 | 0x40 | 1 = 0xAC41. A condition
// takes bits 11-10 and cuts the range from -256..255 to -64..63. That narrower range applies even
// to an unknown suffix, as movxx r1 #99 shows.
TEST(EncodeLine, Mov) {
    expectLines({
        {"mov r1 #200", 0xAC41, ""},
        {"mov r1 #255", 0xADF9, ""},
        {"mov r1 #-1", 0xAFF9, ""},
        {"mov r1 #-256", 0xA201, ""},
        {"moveq r2 #-3", 0xB7EA, ""},
        {"moveq r1 #63", 0xB5F9, ""},
        {"moveq r1 #-64", 0xB601, ""},
        {"mov r1 r2", 0x0281, ""}, // add r1 r2 #0
        {"moveq r1 r2", 0x1681, ""},
        {"mov r1 #256", kRejected, "Bad immediate - '#256'"},
        {"mov r1 #-257", kRejected, "Bad immediate - '#-257'"},
        {"moveq r1 #64", kRejected, "Bad immediate - '#64'"},
        {"moveq r1 #-65", kRejected, "Bad immediate - '#-65'"},
        {"mov r1 #", kRejected, "Bad immediate - '#'"},
        {"movs r1 #1", kRejected, "Bad Condition Code - 's'"},
        {"mov r1 x", kRejected, "Bad Register - 'x'"},
        {"movxx r9 #1", kRejected, "Bad Condition Code - 'xx'"},
        {"movxx r1 #99", kRejected, "Bad immediate - '#99'"},
    });
}

// The target bits stay zero here, because the label's address is not known yet. bl is handled as b
// with a ! appended after the operands, which sets bit 9. One comment token is tolerated after the
// label, but a second token makes the line malformed.
TEST(EncodeLine, BranchesAndTheirLinkMark) {
    expectLines({
        {"b x", 0xC000, ""},
        {"bl x", 0xC200, ""},
        {"bne x", 0xD000, ""},
        {"bzs x", 0xD400, ""},
        {"bcc x", 0xD800, ""}, // branch on carry clear
        {"blcs x", 0xDE00, ""},
        {"b x !", 0xC200, ""},
        {"b x 'note", 0xC000, ""},
        {"bs x", kRejected, "Bad Condition Code - 's'"},
        {"bic r1", kRejected, "Bad Condition Code - 'ic'"}, // every b... is a branch
        {"b x 'two words", kRejected, "Malformed instruction"},
        {"bl x 'note", kRejected, "Malformed instruction"}, // the appended ! follows the comment
    });
}

// Aliases are encoded as ordinary instructions. lsl r1 r2 is add r1 r2 r2, and cmp r1 r2 is subs
// pc r1 r2: 0x2000 | 0x0800 | 2 << 3 | 1 << 6 | 7 = 0x2857. As the compare forms already carry the
// s flag, they refuse any suffix. skp is add pc pc #2.
TEST(EncodeLine, Aliases) {
    expectLines({
        {"lsl r1 r2", 0x0091, ""},
        {"lsls r1 r2", 0x0891, ""},
        {"lsl r1 r2 'note", kRejected, "Malformed instruction"}, // the comment is repeated
        {"lsl r1", kRejected, "Bad Register - ''"},
        {"lsl", kRejected, "Bad Register - ''"},
        {"lslxx r1", kRejected, "Bad Register - ''"},
        {"cmn r1 r2", 0x0857, ""},
        {"cmp r1 r2", 0x2857, ""},
        {"tst r1 #3", 0x4A5F, ""},
        {"tor r1 r2", 0x6857, ""},
        {"teq r1 r2", 0x8857, ""},
        {"cmp r1 #12", 0x2E67, ""}, // reach 15: the suffix is "s"
        {"cmpeq r1 r2", kRejected, "Bad Condition Code - 'eq'"},
        {"cmps r1 r2", kRejected, "Bad Condition Code - 's'"},
        {"cmpxx r9 r2", kRejected, "Bad Register - 'r9'"},
        {"skp", 0x03D7, ""},
        {"skpeq", 0x17D7, ""},
        {"ret", 0x038F, ""},
        {"skp r1 r2", 0x03D7, ""}, // operands dropped
        {"rets", kRejected, "Bad Condition Code - 's'"},
        {"skpxx", kRejected, "Bad Condition Code - 'xx'"},
    });
}

// For ldr and str an operand that is neither a register nor an immediate becomes a label
// reference, while lsr, ror, swp and swm reject it. nop checks its suffix but encodes the same
// word with or without one. equ wraps to 16 bits, so -1 is 65535, and packs two characters high
// byte first: 97 * 256 + 98 = 24930.
TEST(EncodeLine, GroupInstructions) {
    expectLines({
        {"ldr r1 r2", 0xE011, ""},
        {"str r1 #12", 0xE661, ""},
        {"ldreq r1 #7", 0xF639, ""},
        {"ldrs r1 #15", 0xEE39, ""},
        {"ldr r1 r9", 0xE201, ""}, // a reference to the label r9
        {"streq r1 #12", kRejected, "Bad immediate - '#12'"},
        {"str r1 #16", kRejected, "Bad immediate - '#16'"},
        {"ldr r1 #-1", kRejected, "Bad immediate - '#-1'"},
        {"ldr r9 r1", kRejected, "Bad register"},
        {"ldrxx r9 #99", kRejected, "Bad register"}, // after the suffix and the range
        {"lsr r1 r2", 0xE091, ""},
        {"ror r1 r2", 0xE291, ""},
        {"swp r1 r2", 0xE0D1, ""},
        {"swm r1 r2", 0xE2D1, ""},
        {"rorcs r1 r2", 0xFE91, ""},
        {"lsr r1", kRejected, "Bad register"},
        {"swm r1 r2 r3", kRejected, "Malformed instruction"},
        {"nop", 512, ""},
        {"nopeq", 512, ""},
        {"nop 'idle", 512, ""},
        {"nop r1", kRejected, "Malformed instruction"},
        {"nopxx", kRejected, "Bad Condition Code - 'xx'"},
        {"equ #1234", 1234, ""},
        {"equ #-1", 65535, ""},
        {"equ #\"ab", 24930, ""},
        {"equ #abc", kRejected, "Bad immediate - '#abc'"},
        {"equ", kRejected, "Bad immediate - ''"},
        {"org x", kRejected, "Bad immediate - 'x'"},
    });
}

// The quoted name is cut to three characters, so fooeq is reported as foo. A token that matches
// the tail of a known mnemonic still has its operands checked, so a bad register is reported
// before the unknown name.
TEST(EncodeLine, UnknownAndShortMnemonics) {
    expectLines({
        {"foo r1 r2", kRejected, "Unknown instruction - 'foo'"},
        {"fooeq r1", kRejected, "Unknown instruction - 'foo'"},
        {"xx r1", kRejected, "Unknown instruction - 'xx'"},
        {"dd r1 r2 r3", kRejected, "Unknown instruction"}, // found as the tail of add
        {"dd r1 r2 r9", kRejected, "Bad Register - 'r9'"},
        {"d r1 r2 r3", kRejected, "Unknown instruction"},
        {"ov r1 #1", kRejected, "Unknown instruction"}, // the tail of mov
    });
}

TEST(EncodeLine, ReportsLabelReferencesAndOrigin) {
    struct Case {
        std::string line;
        // nullopt means that no reference is expected; the use column is then not compared.
        std::optional<std::string> name;
        LabelUse use;
    };
    const Case cases[] = {
        {"b loop", "loop", LabelUse::branch},
        {"blne sub1", "sub1", LabelUse::branch},
        {"b", "", LabelUse::branch},
        {"bl", "!", LabelUse::branch}, // the appended link mark is taken as the label
        {"ldr r1 data", "data", LabelUse::ldrstr},
        {"str r1 r9", "r9", LabelUse::ldrstr},
        {"ldr r1", "", LabelUse::ldrstr},
        {"ldr r1 r2", std::nullopt, LabelUse::ldrstr},
        {"foo x", std::nullopt, LabelUse::branch},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        const EncodedLine encoded = encodeLine(c.line);
        // Fatal, because the block below dereferences the reference.
        ASSERT_EQ(encoded.reference.has_value(), c.name.has_value());
        if (c.name) {
            EXPECT_EQ(encoded.reference->name, *c.name);
            EXPECT_EQ(encoded.reference->use, c.use);
        }
        EXPECT_FALSE(encoded.origin);
    }

    const EncodedLine org = encodeLine("org #300");
    EXPECT_EQ(org.message, "");
    // The operand is taken AND 255: 300 - 256 = 44.
    EXPECT_EQ(org.origin, 44);
    // Origin 0 must differ from no origin, or org #0 could not move the counter back to the start.
    EXPECT_EQ(encodeLine("org #0").origin, 0);
}

} // namespace
} // namespace korin
