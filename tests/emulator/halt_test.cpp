#include "emulator/emulator.h"
#include "support/word_builder.h"

#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>
#include <random>

namespace korin {
namespace {

/// b target, for targets 0-2047.
constexpr Word branchTo(int target) {
    return static_cast<Word>(word(6, 0, 0, 0, 0, 0, 0) | (target & 0x1FF) | (target >> 9) << 10);
}
constexpr Word kBranchLinkSelf5 = word(6, 0, 0, 1, 0, 0, 5); // bl 5
constexpr Word kStorePc = word(7, 0, 0, 0, 1, 0, 7);         // str pc, [r0]
constexpr Word kStorePcFlags = word(7, 0, 2, 0, 1, 0, 7);    // strs pc, [r0]
constexpr Word kAddPcPc = word(0, 0, 0, 1, 7, 0, 7);         // add pc, pc, #0
constexpr Word kLsrsPc = word(7, 0, 2, 0, 2, 1, 7);          // lsrs pc, r1
constexpr Word kLoadPc = word(7, 0, 0, 0, 0, 0, 7);          // ldr pc, [r0]
constexpr Word kMovPc5 = word(5, 0, 0, 0, 0, 5, 7);          // mov pc, #5
constexpr Word kAddR0One = word(0, 0, 0, 1, 0, 1, 0);        // add r0, r0, #1

constexpr RunOptions kHalting{.stopAtHalt = true};

class Halt : public testing::Test {
protected:
    Halt() { emu.resetMachine(); }

    /// Runs up to 100 words stopping at a halt, and checks that one more word changes nothing.
    RunResult runToHalt(LastAdvance last = LastAdvance::advance) {
        RunOptions options = kHalting;
        options.last = last;
        const RunResult result = emu.run(100, options);
        if (result.end == RunEnd::halted) {
            if (last == LastAdvance::leaveToCaller) {
                emu.advancePC();
            }
            const Machine before = m;
            const std::uint64_t generation = emu.lcd().generation();
            EXPECT_EQ(emu.run(1).end, RunEnd::budget);
            EXPECT_TRUE(m == before);
            // A further store may repaint the pixel with its own grey level; nothing else.
            EXPECT_LE(emu.lcd().generation(), generation + 1);
            m = before;
        }
        return result;
    }

    Emulator emu;
    Machine& m = emu.machine();
};

TEST_F(Halt, EndLoopHaltsCountingItsWord) {
    std::fill_n(m.progMem.begin(), 5, kAddR0One);
    m.progMem[5] = branchTo(5);
    RunResult result = runToHalt();
    EXPECT_EQ(result.end, RunEnd::halted);
    EXPECT_EQ(result.steps, 6U);
    EXPECT_EQ(m.pc(), 5);
    EXPECT_EQ(m.reg(0), 5);
    // Run again from the halted state: the halting word is the first and only one.
    result = emu.run(100, kHalting);
    EXPECT_EQ(result.end, RunEnd::halted);
    EXPECT_EQ(result.steps, 1U);
    EXPECT_EQ(m.pc(), 5);

    // Left to the caller, PC is one before the word, which the caller's advance reaches.
    result = emu.run(100, RunOptions{.last = LastAdvance::leaveToCaller, .stopAtHalt = true});
    EXPECT_EQ(result.end, RunEnd::halted);
    EXPECT_EQ(m.pc(), 4);
    emu.advancePC();
    EXPECT_EQ(m.pc(), 5);

    // Without the option the end loop runs the whole budget, as the window's Run does.
    result = emu.run(100);
    EXPECT_EQ(result.end, RunEnd::budget);
    EXPECT_EQ(result.steps, 100U);
    EXPECT_EQ(m.pc(), 5);
}

TEST_F(Halt, HaltsOnlyWhenNothingChanges) {
    struct Case {
        const char* name;
        Word word;
        bool zFlag;
        bool cFlag;
        int page;
        int offset;
        Word r0;
        Word r1;
        std::uint64_t steps; ///< until the halt, 0 when it must not halt within the budget
    };
    const Case cases[] = {
        {"beq to itself, Z true", static_cast<Word>(branchTo(5) | 0x1400), true, false, 0, 5, 0, 0,
         1},
        {"bne to itself, Z true: skipped", static_cast<Word>(branchTo(5) | 0x1000), true, false, 0,
         5, 0, 0, 0},
        {"b to its offset from page 1 leaves for page 0", branchTo(5), false, false, 1, 5, 0, 0, 0},
        {"mov pc to itself", kMovPc5, false, false, 0, 5, 0, 0, 1},
        {"bl to itself sets r6 first", kBranchLinkSelf5, false, false, 0, 5, 0, 0, 2},
        {"add pc, pc, #0", kAddPcPc, false, false, 0, 9, 0, 0, 1},
        {"add pc, pc, #0 from page 2 goes to page 0", kAddPcPc, false, false, 2, 9, 0, 0, 0},
        {"str pc stores once, then halts", kStorePc, false, false, 0, 7, 0x0300, 0, 2},
        {"strs pc keeps Z false, C false", kStorePcFlags, false, false, 0, 7, 0x0300, 0, 2},
        {"strs pc clears Z, then halts", kStorePcFlags, true, false, 0, 7, 0x0300, 0, 2},
        {"str pc from page 1 goes to page 0", kStorePc, false, false, 1, 7, 0x0300, 0, 0},
        {"lsrs pc, r1 clears Z first", kLsrsPc, true, false, 0, 12, 0, 24, 2},
        {"lsrs pc, r1 shifting out a one sets C, then halts", kLsrsPc, false, false, 0, 12, 0, 25,
         2},
        {"lsrs pc, r1 to another offset leaves", kLsrsPc, false, false, 0, 12, 0, 26, 0},
        {"ldr pc of a pixel holding PC", kLoadPc, false, false, 0, 255, 0x0100, 0, 1},
        {"ldr pc of another pixel leaves", kLoadPc, false, false, 0, 200, 0x0100, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        emu.resetMachine();
        const int at = c.page * kPageSize + c.offset;
        m.progMem[static_cast<std::size_t>(at)] = c.word;
        m.progPage = c.page;
        m.reg(kPC) = static_cast<Word>(c.offset);
        m.zFlag = c.zFlag;
        m.cFlag = c.cFlag;
        m.reg(0) = c.r0;
        m.reg(1) = c.r1;
        const RunResult result = runToHalt();
        if (c.steps == 0) {
            EXPECT_NE(result.end, RunEnd::halted);
        } else {
            EXPECT_EQ(result.end, RunEnd::halted);
            EXPECT_EQ(result.steps, c.steps);
            EXPECT_EQ(m.pcAddress(), c.offset);
        }
    }
}

TEST_F(Halt, TwoWordLoopDoesNotHalt) {
    m.progMem[0] = branchTo(1);
    m.progMem[1] = branchTo(0);
    const RunResult result = emu.run(1000, kHalting);
    EXPECT_EQ(result.end, RunEnd::budget);
    EXPECT_EQ(result.steps, 1000U);
}

/// Program words that often write PC with their own address, placed at offsets 0-15 of page 0.
Word haltProneWord(std::mt19937& rng, int offset) {
    switch (rng() % 8) {
    case 0:
        return branchTo(offset);
    case 1:
        return static_cast<Word>(branchTo(offset) | 0x1000 | (rng() % 4) << 10); // conditional
    case 2:
        return static_cast<Word>(word(6, 1, 0, 1, 0, 0, 0) | 0x0C00 | offset); // blcs offset
    case 3:
        return word(7, 0, static_cast<int>(rng() % 4), 0, 1, static_cast<int>(rng() % 2), 7);
    case 4:
        return word(7, 0, static_cast<int>(rng() % 4), 0, static_cast<int>(rng() % 4), 1, 7);
    case 5:
        return branchTo(static_cast<int>(rng() % 16));
    case 6:
        return word(static_cast<int>(rng() % 5), 0, 0, 1, 7, 0, 7); // op pc, pc, #0
    default:
        return static_cast<Word>(rng());
    }
}

TEST(HaltProperty, StopsAtTheFirstWordThatChangesNothing) {
    std::mt19937 rng(7741);
    for (int trial = 0; trial < 400; ++trial) {
        SCOPED_TRACE(trial);
        Emulator batch;
        batch.resetMachine();
        Machine& m = batch.machine();
        for (int o = 0; o < 16; ++o) {
            m.progMem[static_cast<std::size_t>(o)] = haltProneWord(rng, o);
        }
        for (int r = 0; r < kPC; ++r) {
            m.reg(r) = static_cast<Word>(rng() % 4 == 0 ? rng() % 16 : rng());
        }
        m.reg(kPC) = static_cast<Word>(rng() % 16);
        m.zFlag = rng() % 2 == 0;
        m.cFlag = rng() % 2 == 0;
        Emulator single;
        single.machine() = m;

        // The plain reading of halting: a word after which (with its advance) the machine, the
        // LCD included, is what it was before it.
        std::uint64_t steps = 0;
        bool halted = false;
        const std::uint64_t budget = 64;
        while (steps < budget && !halted) {
            const Machine before = single.machine();
            const std::vector<std::uint8_t> lcd(single.lcd().data(),
                                                single.lcd().data() + kDataWords);
            if (single.executeInstruction() == Outcome::illegal) {
                break;
            }
            single.advancePC();
            ++steps;
            halted = single.machine() == before &&
                     std::memcmp(lcd.data(), single.lcd().data(), kDataWords) == 0;
        }
        const RunResult result = batch.run(budget, kHalting);
        ASSERT_EQ(result.end == RunEnd::halted, halted);
        ASSERT_EQ(result.steps, steps);
        ASSERT_TRUE(batch.machine() == single.machine());
        ASSERT_EQ(std::memcmp(batch.lcd().data(), single.lcd().data(), kDataWords), 0);
    }
}

} // namespace
} // namespace korin
