#include "debug/changes.h"
#include "debug/history.h"
#include "support/word_builder.h"

#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>
#include <random>

namespace korin {
namespace {

/// A word that never writes PC and is never illegal: arithmetic, loads, stores, shifts, swaps
/// and moves of r0-r6, any of them conditional.
Word randomStraightWord(std::mt19937& rng) {
    const auto f = [&rng](unsigned n) {
        return static_cast<int>(rng() % n);
    };
    const int k = f(4) == 0 ? 1 : 0;
    switch (f(5)) {
    case 0:
    case 1:
        return word(f(5), k, f(4), f(2), f(8), f(8), f(7));
    case 2:
        return word(7, k, f(4), f(2), f(4), f(8), f(7)); // ldr, str, shifts, swaps
    case 3:
        return word(7, k, f(4), f(2), 1, f(8), f(7)); // more stores, to paint the LCD
    default:
        return word(5, k, f(4), f(2), f(8), f(8), f(7));
    }
}

/// A random program that runs for ever: straight words, then b 0.
void loadRandomProgram(std::mt19937& rng, Emulator& emu) {
    emu.resetMachine();
    Machine& m = emu.machine();
    const int length = 8 + static_cast<int>(rng() % 40);
    for (int a = 0; a < length; ++a) {
        m.progMem[static_cast<std::size_t>(a)] = randomStraightWord(rng);
    }
    m.progMem[static_cast<std::size_t>(length)] = word(6, 0, 0, 0, 0, 0, 0);
    for (int r = 0; r < kPC; ++r) {
        m.reg(r) = static_cast<Word>(rng());
    }
}

/// What a step must reproduce: registers, flags, page, data memory, LCD and store log.
struct State {
    Machine machine;
    std::vector<std::uint8_t> lcd;
    StoreLog log;

    State(const Emulator& emu, const StoreLog& stores)
        : machine(emu.machine()), lcd(emu.lcd().data(), emu.lcd().data() + kDataWords),
          log(stores) {}

    friend bool operator==(const State&, const State&) = default;
};

/// Runs a copy of the start state n words in one plain batch run, logging stores from step 1.
class PlainRun {
public:
    explicit PlainRun(const Emulator& start) {
        emu_.machine() = start.machine();
        emu_.lcd().assign(start.lcd().data());
    }

    /// The state after n words from the start (n not below the last call's).
    State at(std::uint64_t n) {
        emu_.run(n - steps_, RunOptions{.storeLog = &log_, .stepsBefore = steps_});
        steps_ = n;
        return State(emu_, log_);
    }

private:
    Emulator emu_;
    StoreLog log_;
    std::uint64_t steps_ = 0;
};

/// Runs n words through the history in chunks, as the window's run loop does: each chunk's last
/// word left to the caller, who advances PC.
void runLikeTheWindow(History& history, Emulator& emu, std::uint64_t n, std::mt19937& rng) {
    std::uint64_t done = 0;
    while (done < n) {
        const std::uint64_t chunk = std::min<std::uint64_t>(n - done, 1 + rng() % 3000000);
        const bool window = rng() % 2 == 0;
        const RunResult ran = history.run(
            chunk, RunOptions{.last = window ? LastAdvance::leaveToCaller : LastAdvance::advance});
        ASSERT_EQ(ran.end, RunEnd::budget);
        ASSERT_EQ(ran.steps, chunk);
        if (window) {
            emu.advancePC();
        }
        done += chunk;
    }
}

/// A short first snapshot spacing, so that runs of a few hundred thousand words thin the
/// snapshots several times.
constexpr std::uint64_t kSpacing = 1024;

TEST(HistoryProperty, EveryStepIsThePlainRunOfThatManyWords) {
    struct Case {
        std::uint64_t spacing;
        std::uint64_t length;
    };
    // Thinned twice (to 4096 words apart), and the real spacing over two of its spans.
    const Case cases[] = {{kSpacing, 400000 + 77},
                          {kSpacing, 160 * kSpacing},
                          {History::kFirstSpacing, 2 * History::kFirstSpacing + 12345}};
    std::mt19937 rng(90210);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        Emulator emu;
        loadRandomProgram(rng, emu);
        History history(emu, c.spacing);
        PlainRun plain(emu);
        const std::uint64_t length = c.length;
        runLikeTheWindow(history, emu, length, rng);
        EXPECT_EQ(history.position(), length);
        EXPECT_EQ(history.length(), length);
        const State end(emu, history.stores());

        std::vector<std::uint64_t> steps = {0, 1, length - 1, length};
        // Around the snapshots of every spacing the run may have had, close ones included.
        for (std::uint64_t spacing = c.spacing / 32; spacing <= 4 * c.spacing; spacing *= 4) {
            for (const std::uint64_t n : {spacing - 1, spacing, spacing + 1, 3 * spacing + 1}) {
                steps.push_back(n);
            }
        }
        for (int n = 0; n < 8; ++n) {
            steps.push_back(rng() % (length + 1));
        }
        std::erase_if(steps, [length](std::uint64_t n) { return n > length; });
        std::sort(steps.begin(), steps.end());
        std::vector<State> expected;
        for (const std::uint64_t n : steps) {
            expected.push_back(plain.at(n));
        }
        EXPECT_TRUE(expected.back() == end);

        // Jumps in a random order, each checked, with steps back and forward from there.
        std::vector<std::size_t> order(steps.size());
        for (std::size_t i = 0; i < order.size(); ++i) {
            order[i] = i;
        }
        std::shuffle(order.begin(), order.end(), rng);
        for (const std::size_t i : order) {
            SCOPED_TRACE(steps[i]);
            ASSERT_TRUE(history.goTo(steps[i]));
            ASSERT_EQ(history.position(), steps[i]);
            ASSERT_TRUE(State(emu, history.stores()) == expected[i]);
            if (i > 0 && steps[i] - steps[i - 1] <= 3) {
                continue;
            }
            const std::uint64_t back = std::min<std::uint64_t>(steps[i], 3);
            for (std::uint64_t k = 0; k < back; ++k) {
                ASSERT_TRUE(history.stepBack());
            }
            ASSERT_EQ(history.position(), steps[i] - back);
            ASSERT_EQ(history.run(back).steps, back);
            ASSERT_TRUE(State(emu, history.stores()) == expected[i]);
        }
        EXPECT_EQ(history.length(), length);
        EXPECT_FALSE(history.goTo(length + 1));
        ASSERT_TRUE(history.goTo(0));
        EXPECT_FALSE(history.stepBack());
        EXPECT_TRUE(State(emu, history.stores()) == expected.front());
    }
}

TEST(History, StartsAgainAtAResetInTheMiddleOfARun) {
    std::mt19937 rng(4711);
    Emulator emu;
    loadRandomProgram(rng, emu);
    History history(emu, kSpacing);
    history.run(kSpacing + 99, RunOptions{.last = LastAdvance::leaveToCaller});

    // Reset during the window's run, between a word and its advance; then the program is
    // put back, as an assembly would.
    const std::array<Word, kProgramWords> program = emu.machine().progMem;
    emu.resetMachine();
    history.restart();
    emu.advancePC();
    emu.machine().progMem = program;
    EXPECT_EQ(history.length(), 0U);

    PlainRun plain(emu); // the start: after the Reset and the advance, PC 1
    runLikeTheWindow(history, emu, kSpacing + 500, rng);
    const State at700 = plain.at(700);
    const State atEnd = plain.at(kSpacing + 500);
    EXPECT_TRUE(State(emu, history.stores()) == atEnd);
    ASSERT_TRUE(history.goTo(700));
    EXPECT_TRUE(State(emu, history.stores()) == at700);
    ASSERT_TRUE(history.goTo(0));
    EXPECT_EQ(emu.machine().pc(), 1);
    EXPECT_EQ(history.stores().last(0), std::nullopt);
    for (int a = 0; a < kDataWords; ++a) {
        ASSERT_EQ(history.stores().last(static_cast<Word>(a)), std::nullopt);
    }
}

TEST(History, RunBackStopsWhereABreakpointWordIsAboutToRun) {
    // Count r0 up to r1 and start again: the word at 3 runs once every 4 * 40000 + 1 words.
    Emulator emu;
    emu.resetMachine();
    Machine& m = emu.machine();
    m.progMem[0] = word(0, 0, 2, 1, 0, 1, 0); // adds r0, r0, #1
    m.progMem[1] = word(1, 0, 2, 0, 0, 1, 7); // cmp r0, r1
    m.progMem[2] = word(6, 1, 0, 0, 0, 0, 0); // bne 0
    m.progMem[3] = word(5, 0, 0, 0, 0, 0, 0); // mov r0, #0
    m.progMem[4] = word(6, 0, 0, 0, 0, 0, 0); // b 0
    m.reg(1) = 40000;
    History history(emu, kSpacing);
    const std::uint64_t period = 3 * 40000 + 2;
    emu.setBreakpoint(3, true);

    // A run stops at the breakpoint, and goes on from there.
    RunResult ran = history.run(1000000);
    EXPECT_EQ(ran.end, RunEnd::breakpoint);
    EXPECT_EQ(history.position(), 3 * 40000);
    ran = history.run(1000000);
    EXPECT_EQ(ran.end, RunEnd::breakpoint);
    EXPECT_EQ(history.position(), 3 * 40000 + period);

    emu.clearBreakpoints();
    history.run(1000000);
    const std::uint64_t end = history.position();
    emu.setBreakpoint(3, true);
    const std::uint64_t last = (end - 3 * 40000) / period * period + 3 * 40000;
    EXPECT_EQ(history.runBack(), last);
    EXPECT_EQ(history.position(), last);
    EXPECT_EQ(m.pc(), 3);
    EXPECT_EQ(history.runBack(), last - period);
    EXPECT_EQ(m.pc(), 3);
    ASSERT_TRUE(history.goTo(10));
    EXPECT_EQ(history.runBack(), 0U); // no breakpoint word before: the start
    EXPECT_EQ(m.pc(), 0);
}

TEST(History, ProvenanceNamesTheLastStoreAndTravelsWithTheHistory) {
    Emulator emu;
    emu.resetMachine();
    Machine& m = emu.machine();
    m.progMem[0] = word(7, 0, 0, 1, 1, 5, 0); // str r0, [#5]
    m.progMem[1] = word(0, 0, 0, 1, 0, 1, 0); // add r0, r0, #1
    m.progMem[2] = word(7, 0, 0, 1, 1, 6, 0); // str r0, [#6]
    m.progMem[3] = word(6, 0, 0, 0, 0, 0, 0); // b 0
    History history(emu);
    EXPECT_EQ(history.beforeLastStore(5), std::nullopt);
    history.run(9); // steps 1, 5 and 9 store to 5, steps 3 and 7 to 6
    EXPECT_EQ(history.stores().last(5), (StoreLog::Store{9, 0}));
    EXPECT_EQ(history.stores().last(6), (StoreLog::Store{7, 2}));
    EXPECT_EQ(history.lastWordStore(), Word{5});
    EXPECT_EQ(history.beforeLastStore(6), 6U);

    // Travel to just before the store to 6: its word is next, and the log is as of then.
    ASSERT_TRUE(history.goTo(*history.beforeLastStore(6)));
    EXPECT_EQ(m.pc(), 2);
    EXPECT_EQ(history.stores().last(6), (StoreLog::Store{3, 2}));
    EXPECT_EQ(history.stores().last(5), (StoreLog::Store{5, 0}));
    EXPECT_EQ(history.lastWordStore(), std::nullopt); // step 6 is the add
    ASSERT_TRUE(history.goTo(7));
    EXPECT_EQ(history.lastWordStore(), Word{6});
}

TEST(History, HaltsAndStopsAtIllegalWordsAsTheEmulatorDoes) {
    Emulator emu;
    emu.resetMachine();
    Machine& m = emu.machine();
    m.progMem[0] = word(0, 0, 0, 1, 0, 1, 0); // add r0, r0, #1
    m.progMem[1] = word(6, 0, 0, 0, 0, 0, 1); // b 1
    History history(emu);
    RunResult ran =
        history.run(100, RunOptions{.last = LastAdvance::leaveToCaller, .stopAtHalt = true});
    EXPECT_EQ(ran.end, RunEnd::halted);
    EXPECT_EQ(ran.steps, 2U);
    EXPECT_EQ(m.pc(), 0); // one before the halting word, for the caller's advance
    emu.advancePC();

    m.progMem[1] = word(7, 0, 0, 0, 4, 0, 0); // illegal
    m.reg(kPC) = 0;
    ran = history.run(100);
    EXPECT_EQ(ran.end, RunEnd::illegal);
    EXPECT_EQ(ran.steps, 1U);
    EXPECT_EQ(history.position(), 3U);
    EXPECT_EQ(m.pc(), 1);
}

TEST(History, LeavesTheLastWordToTheCallerWhereverTheRunEnds) {
    std::mt19937 rng(1234);
    Emulator emu;
    loadRandomProgram(rng, emu);
    Emulator plain;
    plain.machine() = emu.machine();
    History history(emu, kSpacing);
    const RunOptions leave{.last = LastAdvance::leaveToCaller};
    // Ending where a snapshot is due, then crossing the next one.
    for (const std::uint64_t n : {kSpacing, kSpacing + 10}) {
        ASSERT_EQ(history.run(n, leave).steps, n);
        ASSERT_EQ(plain.run(n, leave).steps, n);
        ASSERT_TRUE(emu.machine() == plain.machine());
        emu.advancePC();
        plain.advancePC();
    }
    // A breakpoint before the next snapshot, in a run that would cross it.
    const int at = emu.machine().pcAddress() == 3 ? 4 : 3;
    emu.setBreakpoint(at, true);
    plain.setBreakpoint(at, true);
    const RunResult ran = history.run(2 * kSpacing, leave);
    EXPECT_EQ(ran.end, RunEnd::breakpoint);
    EXPECT_EQ(plain.run(2 * kSpacing, leave).steps, ran.steps);
    EXPECT_TRUE(emu.machine() == plain.machine());
}

TEST(RegisterChanges, NameTheRegistersFlagsAndPageThatDiffer) {
    Machine m;
    const RegisterState before = registerState(m);
    m.reg(3) = 7;
    m.reg(kPC) = 1;
    m.cFlag = true;
    const RegisterChanges changes = changesBetween(before, registerState(m));
    RegisterChanges expected;
    expected.registers[3] = true;
    expected.registers[kPC] = true;
    expected.cFlag = true;
    EXPECT_EQ(changes, expected);
    EXPECT_EQ(changesBetween(before, before), RegisterChanges{});
}

} // namespace
} // namespace korin
