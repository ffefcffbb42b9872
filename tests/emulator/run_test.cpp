#include "emulator/emulator.h"
#include "support/reference_machine.h"
#include "support/word_builder.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <random>

namespace korin {
namespace {

constexpr Word kAddR0One = word(0, 0, 0, 1, 0, 1, 0);   // add r0, r0, #1
constexpr Word kBranchZero = word(6, 0, 0, 0, 0, 0, 0); // b 0
constexpr Word kSetCarry = word(1, 0, 2, 1, 1, 0, 1);   // subs r1, r1, #0 with r1 = 1 borrows

class Run : public testing::Test {
protected:
    Run() { emu.resetMachine(); }

    Emulator emu;
    Machine& m = emu.machine();
};

TEST_F(Run, BudgetAndLastAdvance) {
    std::fill_n(m.progMem.begin(), 5, kAddR0One);

    EXPECT_EQ(emu.run(0).steps, 0U);
    EXPECT_EQ(m.pc(), 0);

    RunResult result = emu.run(3);
    EXPECT_EQ(result.end, RunEnd::budget);
    EXPECT_EQ(result.steps, 3U);
    EXPECT_EQ(m.pc(), 3);
    EXPECT_EQ(m.reg(0), 3);

    // The caller gets control between the last word and its advance.
    result = emu.run(2, LastAdvance::leaveToCaller);
    EXPECT_EQ(result.steps, 2U);
    EXPECT_EQ(m.pc(), 4);
    EXPECT_EQ(m.reg(0), 5);
    emu.advancePC();
    EXPECT_EQ(m.pc(), 5);
}

TEST_F(Run, StopsAtAnIllegalWordWithoutAdvance) {
    m.progMem[0] = kSetCarry;
    m.reg(1) = 1;
    const RunResult result = emu.run(1000);
    EXPECT_EQ(result.end, RunEnd::illegal);
    EXPECT_EQ(result.steps, 1U);
    EXPECT_EQ(m.pc(), 1); // the fill word, illegal now that C is set
    EXPECT_TRUE(m.cFlag);
    // It stays there until something changes the machine.
    EXPECT_EQ(emu.run(1000).steps, 0U);
    EXPECT_EQ(m.pc(), 1);
}

TEST_F(Run, SeesProgramMemoryChangedBetweenRuns) {
    m.progMem[0] = kAddR0One;
    m.progMem[1] = kBranchZero;
    emu.run(1000, LastAdvance::leaveToCaller);
    EXPECT_EQ(m.reg(0), 500);

    // A Reset handled between an instruction and its advance, as in the window's run loop:
    // the run goes on from offset 1 over fill words, which C false skips.
    emu.resetMachine();
    emu.advancePC();
    RunResult result = emu.run(1000);
    EXPECT_EQ(result.end, RunEnd::budget);
    EXPECT_EQ(m.reg(0), 0);
    EXPECT_EQ(m.pc(), (1 + 1000) % 256);

    // A new program in the same place runs as written, not as the words decoded before.
    m.reg(kPC) = 0;
    m.progMem[0] = word(0, 0, 0, 1, 0, 2, 0); // add r0, r0, #2
    m.progMem[1] = kBranchZero;
    emu.run(10);
    EXPECT_EQ(m.reg(0), 10);
}

TEST_F(Run, GoesOnThroughPagesPastTheLast) {
    m.progPage = 20;
    m.reg(kPC) = 250;
    const RunResult result = emu.run(1000);
    EXPECT_EQ(result.end, RunEnd::budget);
    EXPECT_EQ(m.progPage, 20);
    EXPECT_EQ(m.pc(), (250 + 1000) % 256);
    m.cFlag = true;
    EXPECT_EQ(emu.run(1000).end, RunEnd::illegal);
}

/// Random program words in random memory, with random registers, flags and page.
void randomise(std::mt19937& rng, Emulator& emu) {
    Machine& m = emu.machine();
    std::uniform_int_distribution<int> anyWord(0, 65535);
    // Words of a few chosen classes make longer runs than uniform words, which stop early at
    // illegal group words and leave through branches.
    std::uniform_int_distribution<int> pick(0, 3);
    for (Word& w : m.progMem) {
        w = static_cast<Word>(anyWord(rng));
        if (pick(rng) == 0) {
            w &= 0x1FFF; // add
        }
    }
    for (int r = 0; r < 7; ++r) {
        m.reg(r) = static_cast<Word>(anyWord(rng));
    }
    m.reg(kPC) = static_cast<Word>(anyWord(rng) & 255);
    m.zFlag = pick(rng) < 2;
    m.cFlag = pick(rng) < 2;
    m.progPage = std::uniform_int_distribution<int>(0, 15)(rng);
}

TEST(RunProperty, BatchRunsMatchSingleStepsAndThePlainReading) {
    std::mt19937 rng(20240917);
    for (int trial = 0; trial < 300; ++trial) {
        SCOPED_TRACE(trial);
        Emulator batch;
        Emulator single;
        randomise(rng, batch);
        single.machine() = batch.machine();
        ReferenceMachine plain(batch);

        for (int segment = 0; segment < 20; ++segment) {
            const auto budget = std::uniform_int_distribution<std::uint64_t>(1, 64)(rng);
            const auto last = rng() % 2 == 0 ? LastAdvance::advance : LastAdvance::leaveToCaller;
            const RunResult result = batch.run(budget, last);

            std::uint64_t steps = 0;
            bool illegal = false;
            while (steps < budget) {
                const Outcome outcome = single.executeInstruction();
                ASSERT_EQ(plain.executeInstruction(), outcome) << "step " << steps;
                if (outcome == Outcome::illegal) {
                    illegal = true;
                    break;
                }
                ++steps;
                if (steps < budget || last == LastAdvance::advance) {
                    single.advancePC();
                    plain.advancePC();
                }
                ASSERT_EQ(single.machine().regFile, plain.machine.regFile) << "step " << steps;
            }
            ASSERT_EQ(result.end, illegal ? RunEnd::illegal : RunEnd::budget);
            ASSERT_EQ(result.steps, steps);
            ASSERT_TRUE(sameState(batch, single));
            ASSERT_TRUE(plain.sameAs(single));

            // Between runs: step over an illegal word, rewrite some program words, now and
            // then reset, as the window and the assembler do.
            const int change = static_cast<int>(rng() % 8);
            for (Machine* m : {&batch.machine(), &single.machine(), &plain.machine}) {
                if (illegal || last == LastAdvance::leaveToCaller) {
                    m->reg(kPC) = static_cast<Word>((m->pc() + 1) & 255);
                }
            }
            if (change == 0) {
                batch.resetMachine();
                single.resetMachine();
                plain.resetMachine();
            } else {
                for (int n = 0; n < change * 8; ++n) {
                    const auto at = rng() % kProgramWords;
                    const auto w = static_cast<Word>(rng());
                    batch.machine().progMem[at] = w;
                    single.machine().progMem[at] = w;
                    plain.machine.progMem[at] = w;
                }
            }
        }
    }
}

} // namespace
} // namespace korin
