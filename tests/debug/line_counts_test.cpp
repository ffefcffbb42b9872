#include "assembler/assembler.h"
#include "debug/line_counts.h"
#include "support/random_program.h"
#include "support/word_builder.h"

#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

namespace korin {
namespace {

/// The counts of the first n words from the machine `start`, one word at a time.
std::vector<std::uint64_t> countedPlainly(const Machine& start, std::uint64_t n) {
    Emulator emu;
    emu.machine() = start;
    std::vector<std::uint64_t> counts(LineCounter::kAddresses);
    for (std::uint64_t i = 0; i < n; ++i) {
        ++counts[static_cast<std::size_t>(emu.machine().progPage * kPageSize +
                                          emu.machine().pcOffset())];
        emu.executeInstruction();
        emu.advancePC();
    }
    return counts;
}

bool sameCounts(const LineCounter& counter, const std::vector<std::uint64_t>& expected) {
    return std::equal(expected.begin(), expected.end(), counter.counts().begin());
}

TEST(LineCounter, CountsAreExactAtEveryStepTheHistoryTravelsTo) {
    std::mt19937 rng(7);
    for (int program = 0; program < 40; ++program) {
        Emulator emu;
        randomProgram(rng, emu.machine());
        const Machine start = emu.machine();
        History history(emu, 64);
        history.restart();
        history.run(4000 + rng() % 4000, {.ignoreBreakpoints = true});
        const std::uint64_t length = history.length();
        // Small checkpoint spacing and a small budget, so that steps back, jumps past the
        // checkpoints and counting in pieces all happen.
        LineCounter counter(128);
        for (int jump = 0; jump < 12; ++jump) {
            const std::uint64_t target =
                jump % 3 == 2 ? history.position() - std::min<std::uint64_t>(history.position(), 1)
                              : rng() % (length + 1);
            ASSERT_TRUE(history.goTo(target));
            int pieces = 0;
            while (!counter.update(history, emu, 500)) {
                ++pieces;
            }
            EXPECT_LE(pieces, static_cast<int>(length / 500) + 1);
            ASSERT_EQ(counter.step(), target);
            ASSERT_TRUE(sameCounts(counter, countedPlainly(start, target)))
                << "program " << program << " at step " << target;
        }
    }
}

TEST(LineCounter, LongStretchesWithoutABranchThatDependsOnTheMachineAreCountedExactly) {
    std::string longBody = "start mov r1 #3\n";
    for (int n = 0; n < 300; ++n) {
        longBody += " add r2 r2 #1\n";
    }
    longBody += " subs r1 r1 #1\n bne start\n b start\n";
    // A loop that only an unconditional branch closes, and 300 words straight before a bne.
    for (const std::string& source :
         {std::string(" mov r1 #0\nloop str r1 r1\n add r1 r1 #1\n b loop\n"), longBody}) {
        Emulator emu;
        emu.resetMachine();
        ASSERT_FALSE(assemble(source, emu.machine()).error);
        const Machine start = emu.machine();
        History history(emu);
        history.restart();
        history.run(2'000'000);
        LineCounter counter(1000);
        std::mt19937 rng(3);
        for (int jump = 0; jump < 8; ++jump) {
            const std::uint64_t target = jump == 0 ? 2'000'000 : rng() % 2'000'000;
            ASSERT_TRUE(history.goTo(target));
            while (!counter.update(history, emu, 100'000)) {
            }
            ASSERT_TRUE(sameCounts(counter, countedPlainly(start, target))) << target;
        }
    }
}

TEST(LineCounter, AHaltRunsForEverAtOnceForwardAndBackAndARestartCountsAgain) {
    Emulator emu;
    emu.resetMachine();
    Machine& m = emu.machine();
    m.progMem[0] = word(0, 0, 0, 1, 0, 1, 0); // add r0, r0, #1
    m.progMem[1] = word(6, 0, 0, 0, 0, 0, 1); // b 1
    const Machine start = m;
    History history(emu);
    history.restart();
    LineCounter counter;
    EXPECT_TRUE(counter.update(history, emu, 1));
    EXPECT_EQ(counter.counts()[0], 0U);
    const std::uint64_t far = std::uint64_t{1} << 28;
    history.run(far);
    ASSERT_TRUE(counter.update(history, emu, 1000));
    const std::vector<std::uint64_t> plain = countedPlainly(start, 5000);
    EXPECT_EQ(counter.counts()[0] + counter.counts()[1], far);
    EXPECT_EQ(counter.counts()[0], plain[0]);
    for (const std::uint64_t target : {far / 2, std::uint64_t{3000}, far - 1, std::uint64_t{1}}) {
        ASSERT_TRUE(history.goTo(target));
        ASSERT_TRUE(counter.update(history, emu, 1000));
        const std::vector<std::uint64_t> expected =
            countedPlainly(start, std::min<std::uint64_t>(target, 5000));
        EXPECT_EQ(counter.counts()[0], expected[0]) << target;
        EXPECT_EQ(counter.counts()[0] + counter.counts()[1], target);
    }
    emu.resetMachine();
    history.restart();
    EXPECT_TRUE(counter.update(history, emu, 1000));
    EXPECT_EQ(counter.counts()[0] + counter.counts()[1], 0U);
}

} // namespace
} // namespace korin
