#include "debug/breakpoints.h"
#include "support/word_builder.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <random>

namespace korin {
namespace {

constexpr Word kAddR0One = word(0, 0, 0, 1, 0, 1, 0);   // add r0, r0, #1
constexpr Word kBranchZero = word(6, 0, 0, 0, 0, 0, 0); // b 0

class Breakpoint : public testing::Test {
protected:
    Breakpoint() {
        emu.resetMachine();
        std::fill_n(m.progMem.begin(), 5, kAddR0One);
        m.progMem[5] = kBranchZero;
    }

    Emulator emu;
    Machine& m = emu.machine();
};

TEST_F(Breakpoint, StopsBeforeTheWordButNeverAtTheWordItStartsOn) {
    emu.setBreakpoint(3, true);
    EXPECT_TRUE(emu.hasBreakpoint(3));
    RunResult result = emu.run(100);
    EXPECT_EQ(result.end, RunEnd::breakpoint);
    EXPECT_EQ(result.steps, 3U);
    EXPECT_EQ(m.pc(), 3);
    EXPECT_EQ(m.reg(0), 3);
    EXPECT_TRUE(emu.atBreakpoint());

    // Run again: the word at the breakpoint runs, and the loop comes round to it once more.
    result = emu.run(100);
    EXPECT_EQ(result.end, RunEnd::breakpoint);
    EXPECT_EQ(result.steps, 6U);
    EXPECT_EQ(m.reg(0), 8);

    // Left to the caller, PC is one before the word; the caller's advance reaches it.
    result = emu.run(100, LastAdvance::leaveToCaller);
    EXPECT_EQ(result.end, RunEnd::breakpoint);
    EXPECT_EQ(m.pc(), 2);
    emu.advancePC();
    EXPECT_TRUE(emu.atBreakpoint());

    // A single step ignores it, like the window's Step.
    EXPECT_EQ(emu.run(1).end, RunEnd::budget);
    EXPECT_EQ(m.pc(), 4);

    // A run whose budget ends just before the word does not look at it: the caller asks.
    m.reg(kPC) = 1;
    result = emu.run(2);
    EXPECT_EQ(result.end, RunEnd::budget);
    EXPECT_TRUE(emu.atBreakpoint());

    // Replays run through breakpoints.
    result = emu.run(100, RunOptions{.ignoreBreakpoints = true});
    EXPECT_EQ(result.end, RunEnd::budget);
    EXPECT_EQ(result.steps, 100U);

    emu.clearBreakpoints();
    EXPECT_FALSE(emu.hasBreakpoint(3));
    EXPECT_EQ(emu.run(100).end, RunEnd::budget);
}

TEST_F(Breakpoint, AJumpOntoABreakpointStopsThere) {
    emu.setBreakpoint(0, true);
    emu.setBreakpoint(kProgramWords, true); // past program memory: ignored
    emu.setBreakpoint(-1, true);
    m.reg(kPC) = 5;
    RunResult result = emu.run(100);
    EXPECT_EQ(result.end, RunEnd::breakpoint);
    EXPECT_EQ(result.steps, 1U);
    EXPECT_EQ(m.pcAddress(), 0);

    m.reg(kPC) = 5;
    result = emu.run(100, LastAdvance::leaveToCaller);
    EXPECT_EQ(result.end, RunEnd::breakpoint);
    EXPECT_EQ(m.pc(), 255);
    EXPECT_EQ(m.progPage, 0);
}

TEST_F(Breakpoint, MarkedWordsRunAsWrittenAndKeepTheirMarkWhenRewritten) {
    // A conditional word under a breakpoint keeps its condition when it runs.
    m.progMem[0] = word(0, 1, 1, 1, 0, 1, 0); // addeq r0, r0, #1
    emu.setBreakpoint(0, true);
    m.zFlag = false;
    EXPECT_EQ(emu.run(1).end, RunEnd::budget);
    EXPECT_EQ(m.reg(0), 0);
    m.zFlag = true;
    m.reg(kPC) = 0;
    EXPECT_EQ(emu.run(1).end, RunEnd::budget);
    EXPECT_EQ(m.reg(0), 1);

    // A new word at a breakpoint address (a new assembly) runs as written and still stops.
    emu.setBreakpoint(2, true);
    m.progMem[2] = word(0, 0, 0, 1, 0, 5, 0); // add r0, r0, #5
    m.reg(kPC) = 1;
    m.reg(0) = 0;
    EXPECT_EQ(emu.run(100).end, RunEnd::breakpoint);
    EXPECT_EQ(m.pc(), 2);
    EXPECT_EQ(emu.run(1).steps, 1U);
    EXPECT_EQ(m.reg(0), 6);
}

TEST(BreakpointProperty, RunsStopAtTheFirstBreakpointAfterTheStart) {
    std::mt19937 rng(515);
    for (int trial = 0; trial < 300; ++trial) {
        SCOPED_TRACE(trial);
        Emulator batch;
        batch.resetMachine();
        Machine& m = batch.machine();
        for (Word& w : m.progMem) {
            w = static_cast<Word>(rng() % 3 == 0 ? rng() : rng() & 0x1FFF);
        }
        for (int r = 0; r < kPC; ++r) {
            m.reg(r) = static_cast<Word>(rng());
        }
        m.reg(kPC) = static_cast<Word>(rng() % 256);
        m.progPage = static_cast<int>(rng() % 15);
        Emulator single;
        single.machine() = m;
        std::vector<int> marks;
        for (int n = 0; n < 200; ++n) {
            marks.push_back(static_cast<int>(rng() % kProgramWords));
            batch.setBreakpoint(marks.back(), true);
        }
        const auto marked = [&](const Machine& at) {
            return at.progPage < kPageCount &&
                   std::find(marks.begin(), marks.end(), at.pcAddress()) != marks.end();
        };

        const std::uint64_t budget = 100;
        std::uint64_t steps = 0;
        bool stopped = false;
        while (steps < budget) {
            if (single.executeInstruction() == Outcome::illegal) {
                break;
            }
            single.advancePC();
            ++steps;
            if (steps < budget && marked(single.machine())) {
                stopped = true;
                break;
            }
        }
        const RunResult result = batch.run(budget);
        ASSERT_EQ(result.end == RunEnd::breakpoint, stopped);
        ASSERT_EQ(result.steps, steps);
        ASSERT_TRUE(batch.machine() == single.machine());
    }
}

/// Lines 2, 3 (two words), 5 and 6 hold words 0-4; lines 1, 4 and 7 hold none.
Machine assembledMachine() {
    Machine m;
    const int lines[] = {2, 3, 3, 5, 6};
    for (std::size_t a = 0; a < std::size(lines); ++a) {
        m.lineMap[a] = lines[a];
    }
    return m;
}

TEST(Breakpoints, MapLinesToTheirWordsAndLinesWithoutWordsAreHollow) {
    Breakpoints breakpoints;
    EXPECT_TRUE(breakpoints.toggle(3));
    EXPECT_TRUE(breakpoints.toggle(4));
    EXPECT_TRUE(breakpoints.hollow(3)); // nothing assembled yet
    breakpoints.map(assembledMachine());
    EXPECT_EQ(breakpoints.addressesOf(3), (std::vector<int>{1, 2}));
    EXPECT_FALSE(breakpoints.hollow(3));
    EXPECT_TRUE(breakpoints.hollow(4));
    EXPECT_FALSE(breakpoints.toggle(4));
    EXPECT_EQ(breakpoints.lines(), (std::set<int>{3}));

    Emulator emu;
    breakpoints.setOneShot(6);
    breakpoints.install(emu);
    for (int a = 0; a < 6; ++a) {
        EXPECT_EQ(emu.hasBreakpoint(a), a == 1 || a == 2 || a == 4) << a;
    }
    breakpoints.clearOneShot();
    breakpoints.install(emu);
    EXPECT_FALSE(emu.hasBreakpoint(4));
    breakpoints.clear();
    breakpoints.install(emu);
    EXPECT_FALSE(emu.hasBreakpoint(1));
}

TEST(Breakpoints, MoveWithTheirLinesAcrossEdits) {
    Breakpoints breakpoints;
    for (const int line : {2, 3, 5, 6}) {
        breakpoints.set(line, true);
    }
    breakpoints.map(assembledMachine());
    breakpoints.setOneShot(6);

    breakpoints.edit(1, 0, 2); // two new lines after line 1
    EXPECT_EQ(breakpoints.lines(), (std::set<int>{4, 5, 7, 8}));
    EXPECT_EQ(breakpoints.addressesOf(5), (std::vector<int>{1, 2}));
    EXPECT_TRUE(breakpoints.addressesOf(2).empty());
    EXPECT_EQ(breakpoints.oneShot(), 8);
    // Each word's line, as the pane shows it now.
    const int lines[] = {4, 5, 5, 7, 8, 0};
    for (int address = 0; address < 6; ++address) {
        EXPECT_EQ(breakpoints.lineOf(address), lines[address]) << address;
    }

    breakpoints.edit(4, 3, 0); // lines 5-7 go
    EXPECT_EQ(breakpoints.lines(), (std::set<int>{4, 5}));
    EXPECT_EQ(breakpoints.addressesOf(4), (std::vector<int>{0}));
    EXPECT_EQ(breakpoints.addressesOf(5), (std::vector<int>{4}));
    EXPECT_EQ(breakpoints.oneShot(), 5);

    breakpoints.edit(4, 1, 0); // the one-shot line goes too
    EXPECT_EQ(breakpoints.oneShot(), std::nullopt);
    EXPECT_EQ(breakpoints.lines(), (std::set<int>{4}));
}

} // namespace
} // namespace korin
