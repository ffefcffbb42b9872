#include "emulator/emulator.h"
#include "support/word_builder.h"

#include <gtest/gtest.h>

namespace korin {
namespace {

constexpr int kAdd = 0, kSub = 1, kAnd = 2, kOrr = 3, kEor = 4, kMov = 5, kBcc = 6, kGroup = 7;
constexpr int kFlags = 2; // cc with k = 0: bit 11 sets the flags

class Execute : public testing::Test {
protected:
    Execute() { emu.resetMachine(); }

    void place(Word w) { m.progMem[static_cast<std::size_t>(m.pcAddress())] = w; }
    /// Places the word at PC and executes it.
    Outcome exec(Word w) {
        place(w);
        return emu.executeInstruction();
    }
    void setFlags(bool z, bool c) {
        m.zFlag = z;
        m.cFlag = c;
    }

    Emulator emu;
    Machine& m = emu.machine();
};

TEST_F(Execute, ArithmeticAndLogicResultsAndFlags) {
    struct Case {
        const char* name;
        Word word;
        Word a; // R1, the first operand (bbb = 1)
        Word b; // R2, the second operand when it is a register (aaa = 2)
        Word result;
        bool z, c; // flags after; before they are Z false, C true
    };
    static constexpr Case kCases[] = {
        {"subs B<A borrows", word(kSub, 0, kFlags, 0, 1, 2, 3), 5, 3, 65534, false, true},
        {"subs B>A", word(kSub, 0, kFlags, 0, 1, 2, 3), 3, 5, 2, false, false},
        {"subs equal", word(kSub, 0, kFlags, 0, 1, 2, 3), 7, 7, 0, true, false},
        {"adds carries out", word(kAdd, 0, kFlags, 0, 1, 2, 3), 65535, 1, 0, true, true},
        {"add keeps flags", word(kAdd, 0, 0, 0, 1, 2, 3), 65535, 2, 1, false, true},
        {"ands", word(kAnd, 0, kFlags, 0, 1, 2, 3), 0xF0F0, 0x0FF0, 0x00F0, false, false},
        {"orrs zero", word(kOrr, 0, kFlags, 0, 1, 2, 3), 0, 0, 0, true, false},
        {"eors", word(kEor, 0, kFlags, 0, 1, 2, 3), 0xFFFF, 0x00FF, 0xFF00, false, false},
        // Immediates: with k = 0 bit 10 is bit 3 of the value, 0-15.
        {"adds #13", word(kAdd, 0, kFlags | 1, 1, 1, 5, 3), 2, 0, 15, false, false},
        {"add #15 wraps", word(kAdd, 0, 1, 1, 1, 7, 3), 65535, 0, 14, false, true},
        {"sub #4 is 4 - A", word(kSub, 0, 0, 1, 1, 4, 3), 1, 0, 3, false, true},
        // With k = 1 bits 11-10 are the condition (cs holds): the immediate is 0-7 and no
        // flags are set.
        {"addcs #5", word(kAdd, 1, 3, 1, 1, 5, 3), 10, 0, 15, false, true},
        {"subcs never sets flags", word(kSub, 1, 3, 0, 1, 2, 3), 5, 5, 0, false, true},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        emu.resetMachine();
        setFlags(false, true);
        m.reg(1) = c.a;
        m.reg(2) = c.b;
        ASSERT_EQ(exec(c.word), Outcome::executed);
        EXPECT_EQ(m.reg(3), c.result);
        EXPECT_EQ(m.zFlag, c.z);
        EXPECT_EQ(m.cFlag, c.c);
        EXPECT_EQ(m.reg(1), c.a);
        EXPECT_EQ(m.pc(), 0);
    }
}

TEST_F(Execute, CompareFormSetsOnlyTheFlags) {
    for (const int op : {kAdd, kSub, kAnd, kOrr, kEor}) {
        SCOPED_TRACE(op);
        emu.resetMachine();
        m.progPage = 2;
        m.reg(kPC) = 20;
        m.reg(1) = 5;
        m.reg(2) = 5;
        setFlags(false, true);
        const Machine before = m;
        ASSERT_EQ(exec(word(op, 0, kFlags, 0, 1, 2, kPC)), Outcome::executed);
        EXPECT_EQ(m.pc(), 20);
        EXPECT_EQ(m.progPage, 2);
        EXPECT_EQ(m.regFile, before.regFile);
        EXPECT_FALSE(m.cFlag);
        EXPECT_EQ(m.zFlag, op == kSub || op == kEor); // 5 - 5 and 5 XOR 5 are 0
    }
}

TEST_F(Execute, ConditionsAreTestedFirst) {
    // cc: ne, eq, cc, cs; flag states (Z, C).
    static constexpr bool kHolds[4][4] = {
        // Z,C = 00    01     10     11
        {true, true, false, false}, // ne: Z false
        {false, false, true, true}, // eq: Z true
        {true, false, true, false}, // cc: C false
        {false, true, false, true}, // cs: C true
    };
    for (int cc = 0; cc < 4; ++cc) {
        for (int state = 0; state < 4; ++state) {
            SCOPED_TRACE(testing::Message() << "cc " << cc << " state " << state);
            const bool z = (state & 2) != 0;
            const bool c = (state & 1) != 0;
            const bool holds = kHolds[cc][state];
            // An add of 1, and an illegal group word: a failing condition skips either.
            emu.resetMachine();
            setFlags(z, c);
            EXPECT_EQ(exec(word(kAdd, 1, cc, 1, 0, 1, 0)),
                      holds ? Outcome::executed : Outcome::skipped);
            EXPECT_EQ(m.reg(0), holds ? 1 : 0);
            EXPECT_EQ(exec(word(kGroup, 1, cc, 0, 5, 0, 0)),
                      holds ? Outcome::illegal : Outcome::skipped);
            EXPECT_EQ(m.zFlag, z);
            EXPECT_EQ(m.cFlag, c);
        }
    }
}

TEST_F(Execute, FlagsOnlyFromUnconditionalClassesZeroToFourAndSeven) {
    struct Case {
        const char* name;
        Word word;
        bool setsFlags;
    };
    // Every word has k = 0 and bit 11 set; each result is 0 or has bit 16 clear, so set flags
    // read Z true or C false where the flags before were Z false, C true.
    static constexpr Case kCases[] = {
        {"add", word(kAdd, 0, kFlags, 0, 0, 0, 1), true},
        {"eor", word(kEor, 0, kFlags, 0, 0, 0, 1), true},
        {"mov", word(kMov, 0, kFlags, 0, 0, 0, 1), false},
        {"bcc", word(kBcc, 0, kFlags, 0, 0, 0, 0), false},
        {"ldr", word(kGroup, 0, kFlags, 1, 0, 0, 1), true},
        {"str", word(kGroup, 0, kFlags, 1, 1, 0, 1), true},
        {"lsr", word(kGroup, 0, kFlags, 0, 2, 0, 1), true},
        {"swm", word(kGroup, 0, kFlags, 1, 3, 0, 1), true},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        emu.resetMachine();
        setFlags(false, true);
        ASSERT_EQ(exec(c.word), Outcome::executed);
        EXPECT_EQ(m.cFlag, !c.setsFlags);
        if (!c.setsFlags) {
            EXPECT_FALSE(m.zFlag);
        }
    }
}

TEST_F(Execute, MovImmediatesAndLink) {
    struct Case {
        const char* name;
        Word word;
        Word value;
    };
    static constexpr Case kCases[] = {
        // 0xFB: bits 7-6 in cc, 5-3 in bbb, 2-0 in aaa.
        {"k0 negative 0xFB", word(kMov, 0, 3, 1, 7, 3, 1), 0xFFFB},
        {"k1 negative 5", word(kMov, 1, 1, 1, 0, 5, 1), 0xFFC5},
        {"k0 200", word(kMov, 0, 3, 0, 1, 0, 1), 200},
        {"k1 63", word(kMov, 1, 1, 0, 7, 7, 1), 63},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        emu.resetMachine(); // Z true: eq holds
        ASSERT_EQ(exec(c.word), Outcome::executed);
        EXPECT_EQ(m.reg(1), c.value);
    }

    // i = 1 with d = 7: link, and the immediate is the target.
    emu.resetMachine();
    m.progPage = 3;
    m.reg(kPC) = 17;
    ASSERT_EQ(exec(word(kMov, 0, 3, 1, 1, 0, kPC)), Outcome::executed);
    EXPECT_EQ(m.reg(kLinkRegister), 17);
    emu.advancePC();
    EXPECT_EQ(m.progPage, 0);
    EXPECT_EQ(m.pc(), 200);
}

TEST_F(Execute, BranchTargetsAndLink) {
    // k = 0: an 11-bit target; 2047 is page 7, offset 255.
    m.reg(kLinkRegister) = 99;
    ASSERT_EQ(exec(word(kBcc, 0, 3, 0, 7, 7, 7)), Outcome::executed);
    emu.advancePC();
    EXPECT_EQ(m.progPage, 7);
    EXPECT_EQ(m.pc(), 255);
    EXPECT_EQ(m.reg(kLinkRegister), 99);

    // k = 1: bits 11-10 are the condition (eq holds after reset), the target has 9 bits.
    emu.resetMachine();
    ASSERT_EQ(exec(word(kBcc, 1, 1, 0, 7, 7, 7)), Outcome::executed);
    emu.advancePC();
    EXPECT_EQ(m.progPage, 1);
    EXPECT_EQ(m.pc(), 255);

    // With link r6 gets the offset of the branch itself; a return to r6 + 1 continues after
    // the call, counted from page 0.
    emu.resetMachine();
    m.progPage = 2;
    m.reg(kPC) = 40;
    ASSERT_EQ(exec(word(kBcc, 0, 0, 1, 0, 0, 5)), Outcome::executed);
    EXPECT_EQ(m.reg(kLinkRegister), 40);
    emu.advancePC();
    EXPECT_EQ(m.progPage, 0);
    EXPECT_EQ(m.pc(), 5);
    ASSERT_EQ(exec(word(kAdd, 0, 0, 1, kLinkRegister, 1, kPC)), Outcome::executed);
    emu.advancePC();
    EXPECT_EQ(m.progPage, 0);
    EXPECT_EQ(m.pc(), 41);
}

TEST_F(Execute, WritesToPCChangePage) {
    struct Case {
        Word value;
        int page;
        Word pcAfterExecute;
    };
    static constexpr Case kCases[] = {
        {256, 1, 255},   {0, 0, 255},     {300, 1, 43},
        {3583, 13, 254}, {3584, 14, 255}, {65535, 255, 254},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.value);
        emu.resetMachine();
        m.progPage = 5;
        m.reg(kPC) = 100;
        m.reg(1) = c.value;
        ASSERT_EQ(exec(word(kAdd, 0, 0, 1, 1, 0, kPC)), Outcome::executed); // add pc, r1, #0
        EXPECT_EQ(m.progPage, c.page);
        EXPECT_EQ(m.pc(), c.pcAfterExecute);
        emu.advancePC();
        EXPECT_EQ(m.pcAddress(), c.value);
        EXPECT_EQ(m.progPage, c.page);
    }
}

TEST_F(Execute, PagesPastTheLastFetchTheFillWord) {
    for (const int page : {14, 15, 255}) {
        SCOPED_TRACE(page);
        emu.resetMachine();
        m.progMem.fill(0); // an add that would change r0 if it were fetched
        m.progPage = page;
        m.reg(kPC) = 255;
        const Machine before = m;
        EXPECT_EQ(emu.executeInstruction(), Outcome::skipped); // C false
        EXPECT_EQ(m, before);
        m.cFlag = true;
        EXPECT_EQ(emu.executeInstruction(), Outcome::illegal);
        EXPECT_EQ(m.reg(0), 0);
    }
}

TEST_F(Execute, ResetFillWordSkippedOrIllegalByCarry) {
    const Machine before = m;
    const auto generation = emu.lcd().generation();
    EXPECT_EQ(emu.executeInstruction(), Outcome::skipped);
    EXPECT_EQ(m, before);
    emu.advancePC();
    EXPECT_EQ(m.pc(), 1);

    m.cFlag = true;
    const Machine carrySet = m;
    EXPECT_EQ(emu.executeInstruction(), Outcome::illegal);
    EXPECT_EQ(m, carrySet);
    EXPECT_EQ(emu.lcd().generation(), generation);
}

TEST_F(Execute, IllegalSubOperationsChangeNothing) {
    for (int bbb = 4; bbb < 8; ++bbb) {
        for (int i = 0; i < 2; ++i) {
            SCOPED_TRACE(testing::Message() << bbb << " " << i);
            m.reg(1) = 0x1234;
            place(word(kGroup, 0, kFlags | 1, i, bbb, 1, kPC));
            const Machine before = m;
            EXPECT_EQ(emu.executeInstruction(), Outcome::illegal);
            EXPECT_EQ(m, before);
        }
    }
}

TEST_F(Execute, ShiftsAndSwaps) {
    struct Case {
        const char* name;
        int bbb, i;
        Word x, result;
        bool z, c;
    };
    static constexpr Case kCases[] = {
        {"lsr 1", 2, 0, 1, 0, true, true},
        {"lsr 0x8000", 2, 0, 0x8000, 0x4000, false, false},
        {"ror 1", 2, 1, 1, 32768, false, true},
        {"ror 0x8001", 2, 1, 0x8001, 0xC000, false, true},
        {"ror 2", 2, 1, 2, 1, false, false},
        {"swp 0x1234", 3, 0, 0x1234, 0x3412, false, false},
        {"swm 0x1234", 3, 1, 0x1234, 0x0012, false, false},
        {"swm 0x00FF", 3, 1, 0x00FF, 0, true, false},
        // High bytes of 0x80 and more: a sign taken along anywhere would show in the result.
        {"swp 0x80FF", 3, 0, 0x80FF, 0xFF80, false, false},
        {"swp 0xFF00", 3, 0, 0xFF00, 0x00FF, false, false},
        {"swm 0x8000", 3, 1, 0x8000, 0x0080, false, false},
        {"swm 0xFFFF", 3, 1, 0xFFFF, 0x00FF, false, false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        emu.resetMachine();
        m.reg(2) = c.x; // the source is aaa, whatever i is
        ASSERT_EQ(exec(word(kGroup, 0, kFlags, c.i, c.bbb, 2, 4)), Outcome::executed);
        EXPECT_EQ(m.reg(4), c.result);
        EXPECT_EQ(m.zFlag, c.z);
        EXPECT_EQ(m.cFlag, c.c);
    }
}

TEST_F(Execute, StoresPaintAndLoadsReadTheLcd) {
    m.reg(1) = 0x1234;
    m.reg(2) = 0x0A05;
    auto generation = emu.lcd().generation();
    ASSERT_EQ(exec(word(kGroup, 0, 0, 0, 1, 2, 1)), Outcome::executed); // str r1, [r2]
    EXPECT_EQ(m.dataMem[0x0A05], 0x1234);
    EXPECT_EQ(emu.lcd().pixel(5, 10), 0x34);
    EXPECT_EQ(m.reg(1), 0x1234);
    EXPECT_NE(emu.lcd().generation(), generation);

    generation = emu.lcd().generation();
    ASSERT_EQ(exec(word(kGroup, 0, 0, 0, 0, 2, 3)), Outcome::executed); // ldr r3, [r2]
    EXPECT_EQ(m.reg(3), 52);
    ASSERT_EQ(exec(word(kGroup, 0, 0, 0, 0, 0, 3)), Outcome::executed); // ldr r3, [r0]
    EXPECT_EQ(m.reg(3), LcdSurface::kBackground);
    EXPECT_EQ(emu.lcd().generation(), generation);

    // Reset clears the LCD but not data memory: the load reads the background.
    emu.resetMachine();
    m.reg(2) = 0x0A05;
    ASSERT_EQ(exec(word(kGroup, 0, 0, 0, 0, 2, 3)), Outcome::executed);
    EXPECT_EQ(m.reg(3), 255);
    EXPECT_EQ(m.dataMem[0x0A05], 0x1234);
}

TEST_F(Execute, ImmediateAddressesReachFifteenOrSeven) {
    m.reg(1) = 0xAB;
    m.reg(2) = 0xCD;
    // With k = 1 bit 10 is part of the condition (eq holds after reset): the address is 7.
    ASSERT_EQ(exec(word(kGroup, 1, 1, 1, 1, 7, 1)), Outcome::executed); // streq r1, [#7]
    EXPECT_EQ(m.dataMem[7], 0xAB);
    EXPECT_EQ(m.dataMem[15], 0);
    ASSERT_EQ(exec(word(kGroup, 0, 1, 1, 1, 7, 2)), Outcome::executed); // str r2, [#15]
    EXPECT_EQ(m.dataMem[15], 0xCD);
    ASSERT_EQ(exec(word(kGroup, 0, 1, 1, 0, 7, 3)), Outcome::executed); // ldr r3, [#15]
    EXPECT_EQ(m.reg(3), 0xCD);
}

TEST_F(Execute, StoreOfPCWritesPCToItself) {
    m.progPage = 2;
    m.reg(kPC) = 9;
    m.reg(1) = 0x0100;
    ASSERT_EQ(exec(word(kGroup, 0, 0, 0, 1, 1, kPC)), Outcome::executed); // str pc, [r1]
    EXPECT_EQ(m.dataMem[0x0100], 9);
    EXPECT_EQ(emu.lcd().pixel(0, 1), 9);
    emu.advancePC();
    EXPECT_EQ(m.progPage, 0);
    EXPECT_EQ(m.pc(), 9);
}

TEST_F(Execute, AdvancePCWrapsWithinThePage) {
    m.progPage = 4;
    m.reg(kPC) = 255;
    emu.advancePC();
    EXPECT_EQ(m.pc(), 0);
    EXPECT_EQ(m.progPage, 4);
}

} // namespace
} // namespace korin
