#include "emulator/emulator.h"
#include "support/code_churn.h"
#include "support/random_program.h"
#include "support/reference_machine.h"
#include "support/word_builder.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <iterator>
#include <random>

namespace korin {
namespace {

/// The engines besides the interpreter, which the reference has judged word by word.
std::vector<Engine> fasterEngines() {
    std::vector<Engine> engines;
    for (const Engine engine : availableEngines()) {
        if (engine != Engine::interp) {
            engines.push_back(engine);
        }
    }
    return engines;
}

/// Run lengths from single words to several blocks and beyond, so that budgets end at every
/// place in a block.
std::uint64_t randomBudget(std::mt19937& rng) {
    switch (rng() % 3) {
    case 0:
        return 1 + rng() % 16;
    case 1:
        return 1 + rng() % 300;
    default:
        return 1 + rng() % 20000;
    }
}

/// An engine and the interpreter side by side, each with a store log of its own.
struct SideBySide {
    Emulator tier;
    Emulator interp;
    StoreLog tierLog;
    StoreLog interpLog;

    explicit SideBySide(Engine engine) {
        tier.setEngine(engine);
        interp.setEngine(Engine::interp);
    }

    /// Runs both with the options, into their logs when `logging`: whether they end alike after
    /// the same steps, in the same state with the same log. `ran` is the engine's result.
    testing::AssertionResult run(std::uint64_t budget, const RunOptions& options, bool logging,
                                 RunResult& ran) {
        RunOptions tierOptions = options;
        RunOptions interpOptions = options;
        if (logging) {
            tierOptions.storeLog = &tierLog;
            interpOptions.storeLog = &interpLog;
        }
        ran = tier.run(budget, tierOptions);
        const RunResult b = interp.run(budget, interpOptions);
        if (ran.end != b.end || ran.steps != b.steps) {
            return testing::AssertionFailure()
                   << "ended " << static_cast<int>(ran.end) << " after " << ran.steps
                   << " words, the interpreter " << static_cast<int>(b.end) << " after " << b.steps;
        }
        if (!sameState(tier, interp)) {
            return testing::AssertionFailure() << "a state unlike the interpreter's";
        }
        if (!(tierLog == interpLog)) {
            return testing::AssertionFailure() << "a store log unlike the interpreter's";
        }
        return testing::AssertionSuccess();
    }
};

TEST(Engines, KnowTheirNames) {
    for (const Engine engine : availableEngines()) {
        EXPECT_EQ(engineNamed(engineName(engine)), engine);
    }
    EXPECT_EQ(engineNamed("interp"), Engine::interp);
    EXPECT_EQ(engineNamed("block"), Engine::block);
    EXPECT_EQ(engineNamed("turbo"), std::nullopt);
    EXPECT_EQ(availableEngines().front(), Engine::interp);
}

// Every engine against the interpreter on random programs, run after run with every option:
// halting, breakpoints (set and cleared between runs, some ignored), the store log, the last
// word left to the caller, program words changed between runs.
TEST(Engines, AgreeWithTheInterpreterRunAfterRun) {
    for (const Engine engine : fasterEngines()) {
        SCOPED_TRACE(engineName(engine));
        std::mt19937 rng(9001);
        // Kept from trial to trial, as the window keeps its emulator from one program to the
        // next.
        SideBySide pair(engine);
        Emulator& tier = pair.tier;
        Emulator& interp = pair.interp;
        for (int trial = 0; trial < 2000; ++trial) {
            SCOPED_TRACE(trial);
            tier.resetMachine();
            interp.resetMachine();
            tier.clearBreakpoints();
            interp.clearBreakpoints();
            randomProgram(rng, tier.machine());
            interp.machine() = tier.machine();
            pair.tierLog.clear();
            pair.interpLog.clear();
            std::uint64_t steps = 0;
            for (int segment = 0; segment < 8; ++segment) {
                if (rng() % 3 == 0) {
                    const int at = static_cast<int>(rng() % (2 * kPageSize));
                    const bool on = rng() % 4 != 0;
                    tier.setBreakpoint(at, on);
                    interp.setBreakpoint(at, on);
                }
                const bool logging = rng() % 2 == 0;
                const RunOptions options{.last = rng() % 2 == 0 ? LastAdvance::advance
                                                                : LastAdvance::leaveToCaller,
                                         .stopAtHalt = rng() % 2 == 0,
                                         .ignoreBreakpoints = rng() % 4 == 0,
                                         .stepsBefore = steps};
                RunResult a{};
                ASSERT_TRUE(pair.run(randomBudget(rng), options, logging, a))
                    << "segment " << segment;
                steps += a.steps;

                for (Emulator* emu : {&tier, &interp}) {
                    if (a.end == RunEnd::illegal || options.last == LastAdvance::leaveToCaller) {
                        emu->advancePC();
                    }
                }
                for (int n = static_cast<int>(rng() % 3); n > 0; --n) {
                    const auto at = rng() % (2 * kPageSize);
                    const Word w = randomWord(rng);
                    tier.machine().progMem[at] = w;
                    interp.machine().progMem[at] = w;
                }
            }
        }
    }
}

// Every engine, the interpreter included, against the plain reading of the words: long runs on
// random programs end in the state the reference reaches in as many words.
TEST(Engines, LongRunsEndWhereTheReferenceDoes) {
    for (const Engine engine : availableEngines()) {
        SCOPED_TRACE(engineName(engine));
        std::mt19937 rng(4242);
        Emulator emu;
        emu.setEngine(engine);
        for (int trial = 0; trial < 1000; ++trial) {
            SCOPED_TRACE(trial);
            emu.resetMachine();
            randomProgram(rng, emu.machine());
            ReferenceMachine plain(emu);
            const RunResult result = emu.run(randomBudget(rng));
            for (std::uint64_t n = 0; n < result.steps; ++n) {
                ASSERT_NE(plain.executeInstruction(), Outcome::illegal) << "word " << n;
                plain.advancePC();
            }
            if (result.end == RunEnd::illegal) {
                ASSERT_EQ(plain.executeInstruction(), Outcome::illegal);
            }
            ASSERT_TRUE(plain.sameAs(emu));
        }
    }
}

// A program that enters every page at every offset in turn, so needs more code than the native
// tier makes for it: long runs through code made, blocks left to the block tier and the hand-over
// between them, with stores logged, end where the interpreter's do.
TEST(Engines, AgreeOnAProgramWithMoreCodeThanIsMade) {
    for (const Engine engine : fasterEngines()) {
        SCOPED_TRACE(engineName(engine));
        std::mt19937 rng(77);
        Emulator tier;
        Emulator interp;
        tier.setEngine(engine);
        interp.setEngine(Engine::interp);
        loadCodeChurn(tier);
        loadCodeChurn(interp);
        StoreLog tierLog;
        StoreLog interpLog;
        std::uint64_t steps = 0;
        for (int segment = 0; segment < 12; ++segment) {
            SCOPED_TRACE(segment);
            const std::uint64_t budget = segment % 3 == 2 ? 1 + rng() % 1000000 : randomBudget(rng);
            const RunResult a =
                tier.run(budget, RunOptions{.storeLog = &tierLog, .stepsBefore = steps});
            const RunResult b =
                interp.run(budget, RunOptions{.storeLog = &interpLog, .stepsBefore = steps});
            ASSERT_EQ(a.end, b.end);
            ASSERT_EQ(a.steps, b.steps);
            ASSERT_TRUE(sameState(tier, interp));
            ASSERT_EQ(tierLog, interpLog);
            steps += a.steps;
        }
        // Then runs of millions of words without the log.
        for (const std::uint64_t budget : {3000000U, 2500000U}) {
            EXPECT_EQ(tier.run(budget).steps, interp.run(budget).steps);
        }
        ASSERT_TRUE(sameState(tier, interp));
    }
}

// A counted loop of three words, left after 1 to 9 rounds, then set going again: budgets that end
// it at every word of a round and of several rounds, with stores logged or not, halting checked
// or not and a breakpoint inside the loop, after it or none, run after run.
TEST(Engines, AgreeOnCountedLoopsLeftAfterAnyRound) {
    constexpr Word kLoop[] = {
        0xE04A, // loop  str r2 r1
        0x0A49, //       adds r1 r1 #1
        0xD000, //       bne loop
        0x02C1, //       mov r1 r3
        0x029A, //       add r2 r2 #3
        0xC000, //       b loop
    };
    for (const Engine engine : fasterEngines()) {
        SCOPED_TRACE(engineName(engine));
        SideBySide pair(engine);
        for (int rounds = 1; rounds <= 9; ++rounds) {
            for (const int breakpoint : {-1, 1, 4}) {
                for (const bool logging : {false, true}) {
                    SCOPED_TRACE(testing::Message() << rounds << " rounds, breakpoint "
                                                    << breakpoint << ", log " << logging);
                    for (Emulator* emu : {&pair.tier, &pair.interp}) {
                        emu->resetMachine();
                        emu->clearBreakpoints();
                        std::copy(std::begin(kLoop), std::end(kLoop),
                                  emu->machine().progMem.begin());
                        emu->machine().reg(1) = static_cast<Word>(65536 - rounds);
                        emu->machine().reg(3) = static_cast<Word>(65536 - rounds);
                        if (breakpoint >= 0) {
                            emu->setBreakpoint(breakpoint, true);
                        }
                    }
                    pair.tierLog.clear();
                    pair.interpLog.clear();
                    std::uint64_t steps = 0;
                    for (const std::uint64_t budget :
                         {1U, 2U, 5U, 13U, 12U, 24U, 37U, 3U, 100U, 7U, 1000U, 100000U}) {
                        const RunOptions options{.stopAtHalt = budget % 2 == 1,
                                                 .stepsBefore = steps};
                        RunResult a{};
                        ASSERT_TRUE(pair.run(budget, options, logging, a)) << "budget " << budget;
                        steps += a.steps;
                    }
                }
            }
        }
    }
}

// Runs of fill words, which are skipped unless the carry is set: on a page of the program and
// on one past the last, with a word among them that sets the carry or not, breakpoints inside a
// run and budgets that end inside one.
TEST(Engines, AgreeOnRunsOfFillWords) {
    for (const Engine engine : fasterEngines()) {
        SCOPED_TRACE(engineName(engine));
        Emulator tier;
        Emulator interp;
        tier.setEngine(engine);
        interp.setEngine(Engine::interp);
        for (const int page : {0, 200}) {
            for (const bool carry : {false, true}) {
                for (const int shifted : {0, 1}) {
                    for (const int breakpoint : {-1, 40, 151}) {
                        for (const std::uint64_t budget : {1U, 37U, 64U, 151U, 152U, 100000U}) {
                            SCOPED_TRACE(testing::Message()
                                         << page << " " << carry << " " << shifted << " "
                                         << breakpoint << " " << budget);
                            for (Emulator* emu : {&tier, &interp}) {
                                emu->resetMachine();
                                emu->clearBreakpoints();
                                Machine& m = emu->machine();
                                m.progMem[150] = word(7, 0, 2, 0, 2, 2, 2); // lsrs r2 r2
                                m.progPage = page;
                                m.cFlag = carry;
                                m.reg(2) = static_cast<Word>(shifted);
                                if (breakpoint >= 0) {
                                    emu->setBreakpoint(breakpoint, true);
                                }
                            }
                            const RunResult a = tier.run(budget);
                            const RunResult b = interp.run(budget);
                            ASSERT_EQ(a.end, b.end);
                            ASSERT_EQ(a.steps, b.steps);
                            ASSERT_TRUE(sameState(tier, interp));
                        }
                    }
                }
            }
        }
    }
}

// The places a block ends early, on every engine: a breakpoint in the middle of a block, at
// the start of the block a branch reaches and on the word the run starts on; budgets that end
// inside a block; stores logged with the steps of their words inside blocks.
TEST(Engines, BreakpointsBudgetsAndStoresInsideBlocks) {
    for (const Engine engine : availableEngines()) {
        SCOPED_TRACE(engineName(engine));
        Emulator emu;
        emu.setEngine(engine);
        Machine& m = emu.machine();
        // Word 0, then round after round of the block at 1: five adds, a store, b 1.
        const auto load = [&] {
            emu.resetMachine();
            for (int a = 0; a < 6; ++a) {
                m.progMem[static_cast<std::size_t>(a)] = word(0, 0, 0, 1, 0, 1, 0); // add r0 #1
            }
            m.progMem[6] = word(7, 0, 0, 0, 1, 0, 0); // str r0, [r0]
            m.progMem[7] = word(6, 0, 0, 0, 0, 0, 1); // b 1
        };
        load();
        emu.setBreakpoint(3, true);
        RunResult ran = emu.run(1000);
        EXPECT_EQ(ran.end, RunEnd::breakpoint);
        EXPECT_EQ(ran.steps, 3U);
        EXPECT_EQ(m.pc(), 3);
        // Started on the breakpoint, the run goes round to it once more: 3-7, then 1-2.
        ran = emu.run(1000);
        EXPECT_EQ(ran.end, RunEnd::breakpoint);
        EXPECT_EQ(ran.steps, 7U);
        EXPECT_EQ(m.reg(0), 8);
        emu.setBreakpoint(3, false);

        // At the target of the branch: 3-7 run, then the block at 1 is not entered.
        emu.setBreakpoint(1, true);
        ran = emu.run(1000);
        EXPECT_EQ(ran.end, RunEnd::breakpoint);
        EXPECT_EQ(ran.steps, 5U);
        EXPECT_EQ(m.pc(), 1);
        // Started on the branch to it: the branch runs, the word at the breakpoint does not.
        m.reg(kPC) = 7;
        ran = emu.run(1000);
        EXPECT_EQ(ran.end, RunEnd::breakpoint);
        EXPECT_EQ(ran.steps, 1U);
        EXPECT_EQ(m.pc(), 1);
        ran = emu.run(1000, RunOptions{.ignoreBreakpoints = true});
        EXPECT_EQ(ran.end, RunEnd::budget);
        EXPECT_EQ(ran.steps, 1000U);
        emu.clearBreakpoints();

        // Steps 1-8 are words 0-7, round n is steps 7n + 2 to 7n + 8. The budgets end after
        // word 1, word 2, the store, inside the third round and at its end.
        load();
        StoreLog log;
        std::uint64_t steps = 0;
        for (const std::uint64_t budget : {9U, 1U, 4U, 13U, 2U}) {
            steps += emu.run(budget, RunOptions{.storeLog = &log, .stepsBefore = steps}).steps;
            if (steps == 14) {
                EXPECT_EQ(m.pc(), 7); // the store ran, the branch is next
                EXPECT_EQ(m.reg(0), 11);
            }
        }
        EXPECT_EQ(steps, 29U);
        EXPECT_EQ(m.pc(), 1);
        EXPECT_EQ(m.reg(0), 21);
        for (const auto& [address, step] : {std::pair{6, 7U}, {11, 14U}, {16, 21U}, {21, 28U}}) {
            const std::optional<StoreLog::Store> store = log.last(static_cast<Word>(address));
            ASSERT_TRUE(store.has_value()) << address;
            EXPECT_EQ(store->step, step);
            EXPECT_EQ(store->wordAddress, 6);
        }
    }
}

} // namespace
} // namespace korin
