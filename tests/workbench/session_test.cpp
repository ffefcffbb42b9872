#include "workbench/session.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace korin {
namespace {

using namespace std::chrono_literals;
using Clock = Session::Clock;

/// A clock that moves only by `tick` at every look, so slices end after a known number of
/// looks whatever the machine's speed.
struct FakeClock {
    Clock::time_point now{};
    Clock::duration tick = 100us;
};

Session sessionOn(FakeClock& clock) {
    return Session([&clock] { return clock.now += clock.tick; });
}

// A counter loop: r1 counts the rounds, line 3 is the loop's branch.
constexpr const char* kCounter = "loop add r1 r1 #1\n"
                                 " nop\n"
                                 " b loop\n";

void assembleOk(Session& session, const char* source = kCounter) {
    ASSERT_TRUE(session.assemble(source, "program.txt").report.ok);
}

/// Slices until the operation ends, as a frontend's loop does; the stop.
StopReport sliceToEnd(Session& session) {
    for (;;) {
        Slice slice = session.slice();
        if (slice.stop) {
            return *slice.stop;
        }
        EXPECT_TRUE(slice.active);
    }
}

TEST(Session, APacedRunRunsTheWordsTheClockMakesDueAndRedrawsAtMostOnceAFrame) {
    FakeClock clock{.now = {}, .tick = 0us};
    Session session = sessionOn(clock);
    assembleOk(session);
    session.setSpeed(100);
    ASSERT_FALSE(session.run({}));
    int redraws = 0;
    // One second in steps of a millisecond: 100 words, not one more.
    for (int ms = 0; ms < 1000; ++ms) {
        const Slice slice = session.slice();
        ASSERT_TRUE(slice.active);
        redraws += slice.redraw ? 1 : 0;
        clock.now += 1ms;
    }
    EXPECT_EQ(session.workbench().position(), 100U);
    EXPECT_LE(redraws, 61);
    EXPECT_GE(redraws, 50);
    EXPECT_NEAR(session.view(Base::decimal).rate, 100, 1);
    // Faster from now on, at once.
    session.setSpeed(1000);
    for (int ms = 0; ms < 1000; ++ms) {
        session.slice();
        clock.now += 1ms;
    }
    EXPECT_NEAR(static_cast<double>(session.workbench().position()), 1100, 2);
    const std::optional<StopReport> stop = session.stop();
    ASSERT_TRUE(stop);
    EXPECT_EQ(stop->cause, StopCause::stopped);
    EXPECT_FALSE(session.active());
}

TEST(Session, AFullSpeedSliceEndsAfterItsTimeAndStopEndsTheRunAtOnce) {
    FakeClock clock;
    Session session = sessionOn(clock);
    assembleOk(session);
    ASSERT_FALSE(session.run({}));
    const Clock::time_point began = clock.now;
    const Slice slice = session.slice();
    EXPECT_TRUE(slice.active);
    EXPECT_LE(clock.now - began, 2 * RunPacer::kSlice);
    EXPECT_GT(session.workbench().position(), 0U);
    const View running = session.view(Base::decimal);
    EXPECT_EQ(running.controls.runCaption, kStopCaption);
    EXPECT_EQ(running.operation, Operation::run);
    EXPECT_EQ(running.selectedLine, 0); // a run tints the line of PC, it selects nothing
    ASSERT_TRUE(session.stop());
    const View stopped = session.view(Base::decimal);
    EXPECT_EQ(stopped.controls.runCaption, kRunCaption);
    EXPECT_TRUE(stopped.controls.step);
    EXPECT_EQ(stopped.selectedLine, stopped.pcLine);
    // The state the run left is a step of the history, with PC advanced.
    const std::uint64_t at = session.workbench().position();
    ASSERT_FALSE(session.stepBack());
    ASSERT_FALSE(session.goTo(at));
    sliceToEnd(session);
    EXPECT_EQ(session.workbench().position(), at);
}

TEST(Session, AFullSpeedRunAsksForARedrawOnceAFrameWhicheverChunkTheFrameFallsIn) {
    // A slow clock keeps the chunks small.
    FakeClock clock{.now = {}, .tick = 1ms};
    Session session = sessionOn(clock);
    assembleOk(session);
    ASSERT_FALSE(session.run({}));
    const Clock::time_point began = clock.now;
    int redraws = 0;
    while (clock.now - began < 1s) {
        const Slice slice = session.slice();
        ASSERT_TRUE(slice.active);
        redraws += slice.redraw ? 1 : 0;
    }
    EXPECT_LE(redraws, 61);
    EXPECT_GE(redraws, 55);
}

TEST(Session, CommandsThatNeedAStoppedMachineAreRefusedWithOneText) {
    FakeClock clock;
    Session session = sessionOn(clock);
    EXPECT_EQ(session.run({}), session_text::kNotAssembled);
    assembleOk(session);
    ASSERT_FALSE(session.run({}));
    session.slice();
    const std::optional<std::string> running = session_text::kRunning;
    EXPECT_EQ(session.run({}), running);
    EXPECT_EQ(session.step(), running);
    EXPECT_EQ(session.stepBack(), running);
    EXPECT_EQ(session.runBack(), running);
    EXPECT_EQ(session.goTo(0), running);
    EXPECT_FALSE(session.assemble(kCounter, "program.txt").report.ok);
    EXPECT_EQ(session.operation(), Operation::run);
    // Reset goes on with the run over the reset machine, as in the window.
    session.reset();
    EXPECT_EQ(session.workbench().position(), 0U);
    EXPECT_TRUE(session.active());
    session.slice();
    EXPECT_GT(session.workbench().position(), 0U);
}

TEST(Session, RunsEndAtBreakpointsIllegalWordsHaltsAndTheirBudgetWithTheirTexts) {
    FakeClock clock;
    Session session = sessionOn(clock);
    assembleOk(session);
    const std::vector<int> line3{3};
    ASSERT_TRUE(session.setBreakpoints("program.txt", line3).front().verified);
    ASSERT_FALSE(session.run({}));
    EXPECT_EQ(sliceToEnd(session).cause, StopCause::breakpoint);
    EXPECT_EQ(session.view(Base::decimal).pcLine, 3);
    // The word a run starts on never stops it.
    ASSERT_FALSE(session.run({.toLine = 2, .stopAtHalt = false, .maxSteps = UINT64_MAX}));
    EXPECT_EQ(sliceToEnd(session).cause, StopCause::breakpoint);
    EXPECT_EQ(session.view(Base::decimal).pcLine, 2);
    // The line of a run to a line stops it once only.
    ASSERT_FALSE(session.run({.toLine = 0, .stopAtHalt = false, .maxSteps = 2}));
    EXPECT_EQ(sliceToEnd(session).cause, StopCause::breakpoint);
    EXPECT_EQ(session.view(Base::decimal).pcLine, 3);
    ASSERT_FALSE(session.run({.toLine = 0, .stopAtHalt = false, .maxSteps = 2}));
    EXPECT_EQ(sliceToEnd(session).cause, StopCause::budget);

    session.setBreakpoints("program.txt", std::vector<int>{});
    assembleOk(session, " mov r1 #3\n\n equ #&e1c0\n nop");
    ASSERT_FALSE(session.run({}));
    const StopReport illegal = sliceToEnd(session);
    EXPECT_EQ(illegal.cause, StopCause::illegal);
    EXPECT_EQ(illegal.box, Workbench::illegalMessage());
    EXPECT_EQ(session.view(Base::decimal).selectedLine, 3);

    assembleOk(session, "end b end");
    ASSERT_FALSE(session.run({.toLine = 0, .stopAtHalt = true, .maxSteps = UINT64_MAX}));
    const StopReport halted = sliceToEnd(session);
    EXPECT_EQ(halted.cause, StopCause::halted);
    EXPECT_EQ(halted.description, session_text::kHalted);
    EXPECT_EQ(session.workbench().position(), 1U);
}

/// A session that ran the counter loop for `words` words with a breakpoint on line 2 set
/// only afterwards, so that the history holds many breakpoint steps.
void longRun(Session& session, std::uint64_t words) {
    assembleOk(session);
    ASSERT_FALSE(session.run({.toLine = 0, .stopAtHalt = false, .maxSteps = words}));
    ASSERT_EQ(sliceToEnd(session).cause, StopCause::budget);
    ASSERT_EQ(session.workbench().position(), words);
}

TEST(Session, RunBackGoesInSlicesWithProgressAndStopsWhereNothingWasSkipped) {
    FakeClock clock;
    Session session = sessionOn(clock);
    constexpr std::uint64_t kWords = 40'000'000;
    longRun(session, kWords);
    // No breakpoint: back to the start, in many slices, with progress.
    ASSERT_FALSE(session.runBack());
    std::uint64_t lastDone = 0;
    int slices = 0;
    Slice slice;
    do {
        slice = session.slice();
        ++slices;
        if (slice.active) {
            const Progress progress = session.progress();
            EXPECT_EQ(progress.total, kWords);
            EXPECT_GE(progress.done, lastDone);
            lastDone = progress.done;
            EXPECT_EQ(session.view(Base::decimal).controls.runCaption, kStopCaption);
        }
    } while (!slice.stop);
    EXPECT_GT(slices, 3);
    EXPECT_EQ(slice.stop->cause, StopCause::start);
    EXPECT_EQ(slice.stop->description, session_text::kAtStart);
    EXPECT_EQ(session.workbench().position(), 0U);

    // Stopped after a few slices, it stands where every later step was searched.
    ASSERT_FALSE(session.goTo(kWords));
    sliceToEnd(session);
    ASSERT_FALSE(session.runBack());
    for (int n = 0; n < 3; ++n) {
        ASSERT_TRUE(session.slice().active);
    }
    ASSERT_EQ(session.stop()->cause, StopCause::stopped);
    const std::uint64_t stoppedAt = session.workbench().position();
    EXPECT_GT(stoppedAt, 0U);
    EXPECT_LE(stoppedAt, kWords);
    EXPECT_EQ(registerState(session.workbench().machine()).registers[1],
              static_cast<Word>(stoppedAt / 3 + (stoppedAt % 3 != 0 ? 1 : 0)));
}

TEST(Session, RunBackToOneLineUsesOnlyThatLineAndGivesTheBreakpointsBack) {
    FakeClock clock;
    Session session = sessionOn(clock);
    longRun(session, 1000);
    const std::vector<int> line1{1};
    session.setBreakpoints("program.txt", line1);
    ASSERT_FALSE(session.runBack(3));
    EXPECT_EQ(sliceToEnd(session).cause, StopCause::breakpoint);
    EXPECT_EQ(session.view(Base::decimal).pcLine, 3);
    EXPECT_EQ(session.workbench().position(), 998U);
    ASSERT_EQ(session.breakpoints().size(), 1U);
    EXPECT_EQ(session.breakpoints().front().line, 1);
    ASSERT_FALSE(session.runBack());
    EXPECT_EQ(sliceToEnd(session).cause, StopCause::breakpoint);
    EXPECT_EQ(session.view(Base::decimal).pcLine, 1);
}

TEST(Session, AJumpGoesInSlicesAndAStoppedOneStandsAtAStepOfTheRun) {
    FakeClock clock;
    Session session = sessionOn(clock);
    constexpr std::uint64_t kWords = 30'000'000;
    longRun(session, kWords);
    ASSERT_FALSE(session.goTo(0));
    sliceToEnd(session);
    EXPECT_EQ(session.goTo(kWords + 1), session_text::noSuchStep(kWords + 1, kWords));
    ASSERT_FALSE(session.goTo(kWords - 1));
    EXPECT_TRUE(session.slice().active);
    EXPECT_GT(session.progress().total, 0U);
    ASSERT_EQ(session.stop()->cause, StopCause::stopped);
    const std::uint64_t at = session.workbench().position();
    EXPECT_LT(at, kWords - 1);
    EXPECT_EQ(registerState(session.workbench().machine()).registers[1],
              static_cast<Word>(at / 3 + (at % 3 != 0 ? 1 : 0)));

    // A slider dragged on: the timeline stays on during a jump, and the next jump replaces it
    // (a step past the end leaves the one going on).
    ASSERT_FALSE(session.goTo(0));
    sliceToEnd(session);
    ASSERT_FALSE(session.goTo(kWords / 2 - 1));
    EXPECT_TRUE(session.slice().active);
    EXPECT_TRUE(session.view(Base::decimal).controls.timeline);
    EXPECT_TRUE(session.goTo(kWords + 1));
    EXPECT_EQ(session.operation(), Operation::travel);
    ASSERT_FALSE(session.goTo(kWords / 4));
    EXPECT_EQ(sliceToEnd(session).cause, StopCause::reached);
    EXPECT_EQ(session.workbench().position(), kWords / 4);
    // Run Back is no jump: it keeps its timeline off and refuses one.
    ASSERT_FALSE(session.runBack());
    EXPECT_FALSE(session.view(Base::decimal).controls.timeline);
    EXPECT_EQ(session.goTo(0), session_text::kRunning);
}

TEST(Session, BreakpointsBelongToTheProgramsSourceAndAreCheckedAgainAfterAnAssembly) {
    FakeClock clock;
    Session session = sessionOn(clock);
    // Named before its first assembly, the program takes its breakpoints at once.
    session.setSource("program.txt");
    const std::vector<int> early{3};
    EXPECT_EQ(session.setBreakpoints("program.txt", early).size(), 1U);
    assembleOk(session);
    ASSERT_EQ(session.breakpoints().size(), 1U);
    EXPECT_TRUE(session.breakpoints().front().verified);
    const std::vector<int> lines{1, 3, 4};
    const std::vector<BreakpointAnswer> answers = session.setBreakpoints("program.txt", lines);
    ASSERT_EQ(answers.size(), 3U);
    EXPECT_TRUE(answers[0].verified);
    EXPECT_TRUE(answers[1].verified);
    EXPECT_EQ(answers[2], (BreakpointAnswer{4, false, session_text::kNoWord}));
    // Another file's lines change nothing here.
    const std::vector<int> other{2};
    const std::vector<BreakpointAnswer> refused = session.setBreakpoints("line.txt", other);
    EXPECT_EQ(refused, (std::vector<BreakpointAnswer>{
                           {2, false, session_text::otherSource("program.txt")}}));
    EXPECT_EQ(session.breakpoints().size(), 3U);
    ASSERT_FALSE(session.run({}));
    EXPECT_EQ(sliceToEnd(session).cause, StopCause::breakpoint);
    EXPECT_EQ(session.view(Base::decimal).pcLine, 3);
    // Line 3 loses its word: the assembly says so.
    const SessionAssembly again = session.assemble("loop add r1 r1 #1\n b loop\n\n", "program.txt");
    ASSERT_TRUE(again.report.ok);
    EXPECT_EQ(again.lostBreakpoints, std::vector<int>{3});
    EXPECT_FALSE(session.breakpoints()[1].verified);
}

TEST(Session, AStepTellsOfIllegalWordsAndHaltsAndTheTintsFollowEachStop) {
    FakeClock clock;
    Session session = sessionOn(clock);
    assembleOk(session, "end b end");
    std::optional<StopReport> stop;
    ASSERT_FALSE(session.step(&stop));
    ASSERT_TRUE(stop);
    EXPECT_EQ(stop->cause, StopCause::halted);
    assembleOk(session, " mov r1 #3\n mov r2 #0\n");
    ASSERT_FALSE(session.step(&stop));
    EXPECT_FALSE(stop);
    EXPECT_TRUE(session.view(Base::decimal).changes.registers[1]);
    ASSERT_FALSE(session.step(&stop));
    const RegisterChanges changes = session.view(Base::decimal).changes;
    EXPECT_FALSE(changes.registers[1]);
    EXPECT_TRUE(changes.registers[7]); // PC
}

} // namespace
} // namespace korin

namespace korin {
namespace {

// Counts r1 up and paints pixel r1 with it: the store of step 3n + 2 writes n to [n].
constexpr const char* kPainter = "loop adds r1 r1 #1\n"
                                 " str r1 r1\n"
                                 " b loop\n";

TEST(Session, ConditionsAndHitCountsDecideWhetherABreakpointStops) {
    FakeClock clock;
    Session session = sessionOn(clock);
    assembleOk(session);
    const auto r1 = [&] {
        return session.workbench().machine().reg(1);
    };
    const auto stopWith = [&](BreakpointSetting setting) {
        const std::vector<BreakpointAnswer> answers = session.setBreakpoints(
            "program.txt", std::vector<BreakpointSetting>{std::move(setting)});
        EXPECT_TRUE(answers.front().verified) << answers.front().message;
        EXPECT_FALSE(session.run({}));
        EXPECT_EQ(sliceToEnd(session).cause, StopCause::breakpoint);
        return r1();
    };
    EXPECT_EQ(stopWith({3, "r1 == 5", ""}), 5);
    EXPECT_EQ(stopWith({3, "[0] == 0 && (r1 >= &10 || r1 == 1)", ""}), 16);
    EXPECT_EQ(stopWith({3, "", "3"}), 19);
    EXPECT_EQ(stopWith({3, "", "% 4"}), 23);
    session.run({});
    EXPECT_EQ(sliceToEnd(session).cause, StopCause::breakpoint);
    EXPECT_EQ(r1(), 27); // every fourth hit
    EXPECT_EQ(stopWith({3, "r1 > 30", ">= 2"}), 32);

    // Run back stops only where the condition holds.
    ASSERT_FALSE(session.runBack());
    EXPECT_EQ(sliceToEnd(session).cause, StopCause::breakpoint);
    EXPECT_EQ(r1(), 31);
    const std::vector<int> plain{3};
    session.setBreakpoints("program.txt", plain);
    ASSERT_FALSE(session.runBack());
    sliceToEnd(session);
    EXPECT_EQ(r1(), 30);

    const std::vector<BreakpointSetting> bad{{3, "r9 == 1", ""}, {1, "r1 ==", ""}, {2, "", "x"}};
    const std::vector<BreakpointAnswer> refused = session.setBreakpoints("program.txt", bad);
    EXPECT_EQ(refused[0].message, "Unknown value 'r9'");
    EXPECT_EQ(refused[1].message, "A value is missing");
    EXPECT_EQ(refused[2].message, "A hit count is a number, optionally after ==, >, >= or %: 'x'");
    EXPECT_TRUE(session.breakpoints().empty());
}

TEST(Session, WatchpointsStopAfterTheStoreForwardAndAtTheLastStoreBack) {
    FakeClock clock;
    Session session = sessionOn(clock);
    assembleOk(session, kPainter);
    const auto position = [&] {
        return session.workbench().position();
    };
    session.setWatchpoints({{.first = 100, .last = 100, .value = std::nullopt}});
    ASSERT_FALSE(session.run({}));
    StopReport stop = sliceToEnd(session);
    EXPECT_EQ(stop.cause, StopCause::watch);
    EXPECT_EQ(stop.description, session_text::stored(100, 100));
    EXPECT_EQ(position(), 3U * 99 + 2);
    // A range and a value: the first store of 7 anywhere after a run of a million words.
    session.setWatchpoints({{.first = 0, .last = 65535, .value = 7}});
    assembleOk(session, kPainter);
    ASSERT_FALSE(session.run({}));
    EXPECT_EQ(sliceToEnd(session).description, session_text::stored(7, 7));
    EXPECT_EQ(position(), 3U * 6 + 2);
    // Going on, the next store of 7 comes after r1 wrapped round.
    ASSERT_FALSE(session.run({}));
    EXPECT_EQ(sliceToEnd(session).cause, StopCause::watch);
    EXPECT_EQ(position(), 3U * (65536 + 6) + 2);

    // Back: the last store to a watched address before the current step, whatever its value.
    session.setWatchpoints({{.first = 100, .last = 101, .value = std::nullopt}});
    ASSERT_FALSE(session.runBack());
    stop = sliceToEnd(session);
    EXPECT_EQ(stop.cause, StopCause::watch);
    EXPECT_EQ(stop.description, session_text::stored(101, 101));
    EXPECT_EQ(position(), 3U * 100 + 2);
    // A breakpoint nearer than the last watched store wins.
    const std::vector<int> line1{1};
    session.setBreakpoints("program.txt", line1);
    ASSERT_FALSE(session.runBack());
    EXPECT_EQ(sliceToEnd(session).cause, StopCause::breakpoint);
    EXPECT_EQ(position(), 3U * 100);
    session.setBreakpoints("program.txt", std::vector<int>{});
    ASSERT_FALSE(session.runBack());
    EXPECT_EQ(sliceToEnd(session).description, session_text::stored(100, 100));
    EXPECT_EQ(position(), 3U * 99 + 2);
}

TEST(Session, InputsGivenAtStepZeroArePartOfTheRun) {
    FakeClock clock;
    Session session = sessionOn(clock);
    assembleOk(session, kPainter);
    ASSERT_FALSE(session.step());
    EXPECT_EQ(session.setRegister(1, 40), session_text::kNotAtStart);
    ASSERT_FALSE(session.goTo(0));
    sliceToEnd(session);
    ASSERT_FALSE(session.setRegister(1, 40));
    const std::vector<Word> words{9, 9};
    ASSERT_FALSE(session.writeData(500, words));
    ASSERT_FALSE(session.setPixel(600, 12));
    ASSERT_FALSE(session.setFlag(true, true));
    EXPECT_EQ(session.workbench().length(), 0U); // the run starts again from them
    ASSERT_FALSE(session.run({.toLine = 0, .stopAtHalt = false, .maxSteps = 30}));
    sliceToEnd(session);
    EXPECT_EQ(session.workbench().machine().reg(1), 50);
    ASSERT_FALSE(session.goTo(0));
    sliceToEnd(session);
    const Machine& machine = session.workbench().machine();
    EXPECT_EQ(machine.reg(1), 40);
    EXPECT_TRUE(machine.zFlag);
    EXPECT_EQ(machine.dataMem[501], 9);
    EXPECT_EQ(session.workbench().lcd().load(600), 12);
    // Reset takes them away, as it resets the machine.
    session.reset();
    EXPECT_EQ(session.workbench().machine().reg(1), 0);
}

TEST(Session, ACaseRunsAgainFromItsInputsWithEveryStepInTheHistory) {
    FakeClock clock;
    Session session = sessionOn(clock);
    EXPECT_EQ(session.runCase({}, 10), session_text::kNotAssembled);
    assembleOk(session, kPainter);
    ASSERT_FALSE(session.run({.toLine = 0, .stopAtHalt = false, .maxSteps = 1'000'000}));
    EXPECT_EQ(session.runCase({}, 10), session_text::kRunning);
    session.stop();
    // From step 0 with the case's inputs, whatever step the machine stood at and whatever
    // breakpoints the program has.
    ASSERT_TRUE(session.setBreakpoints("program.txt", std::vector<int>{2})[0].verified);
    const Inputs given{
        .lcd = std::nullopt, .pixels = {{700, 33}}, .assignments = {{InputName::r1, 100}}};
    ASSERT_FALSE(session.runCase(given, 9));
    const Workbench& workbench = session.workbench();
    EXPECT_EQ(workbench.position(), 9U);
    EXPECT_EQ(workbench.length(), 9U);
    EXPECT_EQ(workbench.machine().reg(1), 103);
    EXPECT_EQ(workbench.lcd().load(103), 103);
    EXPECT_EQ(session.view(Base::decimal).step, 9U);
    // The history starts at the inputs: step 0 holds them.
    ASSERT_FALSE(session.goTo(0));
    sliceToEnd(session);
    EXPECT_EQ(workbench.machine().reg(1), 100);
    EXPECT_EQ(workbench.lcd().load(700), 33);
}

TEST(Session, ACaseIsGivenAtStepZeroWithNoWordRun) {
    FakeClock clock;
    Session session = sessionOn(clock);
    const Inputs given{
        .lcd = std::nullopt, .pixels = {{700, 33}}, .assignments = {{InputName::r1, 100}}};
    EXPECT_EQ(session.giveCase(given), session_text::kNotAssembled);
    assembleOk(session, kPainter);
    ASSERT_FALSE(session.run({.toLine = 0, .stopAtHalt = false, .maxSteps = 1'000'000}));
    EXPECT_EQ(session.giveCase(given), session_text::kRunning);
    session.stop();
    // Whatever step the machine stood at, the history starts again from the inputs.
    ASSERT_FALSE(session.giveCase(given));
    const Workbench& workbench = session.workbench();
    EXPECT_EQ(workbench.position(), 0U);
    EXPECT_EQ(workbench.length(), 0U);
    EXPECT_EQ(workbench.machine().reg(1), 100);
    EXPECT_EQ(workbench.lcd().load(700), 33);
    // The run goes on from them, and stepping back returns to them.
    ASSERT_FALSE(session.step());
    EXPECT_EQ(workbench.machine().reg(1), 101);
    ASSERT_FALSE(session.stepBack());
    EXPECT_EQ(workbench.machine().reg(1), 100);
    EXPECT_EQ(workbench.lcd().load(700), 33);
}

TEST(Session, ExpressionsAndLogMessagesReadTheMachineAsItStands) {
    FakeClock clock;
    Session session = sessionOn(clock);
    assembleOk(session, kPainter);
    const std::vector<Word> words{7};
    ASSERT_FALSE(session.writeData(100, words));
    ASSERT_FALSE(session.setRegister(1, 40));
    ASSERT_FALSE(session.setPixel(3 * 256 + 2, 12));
    EXPECT_EQ(session.inputRefusal(), std::nullopt);
    struct Case {
        const char* expression;
        std::variant<std::uint32_t, std::string> value;
    };
    const Case cases[] = {
        {"r1", 40U},
        {"R1", 40U},
        {"[100]", 7U},
        {"[&64]", 7U},
        {"r1 == 40 && !c", 1U},
        {"pixel 2 3", 12U},
        {" PIXEL  2  3 ", 12U},
        {"pixel 0 0", 255U},
        {"pixel 2", std::string(session_text::kPixelForm)},
        {"pixel 256 0", std::string(session_text::kPixelForm)},
        {"pixel r9 0", std::string("Unknown value 'r9'")},
        {"pixels", std::string("Unknown value 'pixels'")},
        {"r9", std::string("Unknown value 'r9'")},
        {"", std::string("A value is missing")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expression);
        EXPECT_EQ(session.evaluate(c.expression), c.value);
    }
    EXPECT_EQ(session.logMessage("r1 is {r1}, [100] is {[100]}"), "r1 is 40, [100] is 7");
    EXPECT_EQ(session.logMessage("{{r1}} {r9} {r1"), "{r1} {Unknown value 'r9'} {r1");
    ASSERT_FALSE(session.step());
    EXPECT_EQ(session.inputRefusal(), session_text::kNotAtStart);
}

/// Drives a run as the window's own loop does: chunks of the session's size, the words of each
/// advanced, and the session asked after each whether the run stops. The stop, or nothing after
/// `most` words.
std::optional<StopReport> windowRun(Session& session, std::uint64_t most) {
    Workbench& workbench = session.workbench();
    const std::optional<Workbench::RunLoop> loop = workbench.pressRun();
    EXPECT_TRUE(loop);
    session.beginChunks();
    std::optional<StopReport> stop;
    std::uint64_t ran = 0;
    while (!stop && ran < most) {
        const std::uint64_t since = workbench.position();
        const RunResult chunk =
            workbench.runChunk(*loop, std::min(session.chunkWords(), most - ran));
        ran += chunk.steps;
        session.chunkRan(chunk.steps);
        const bool atBreakpoint = !workbench.advance(*loop);
        stop = session.chunkStop(since, atBreakpoint);
        EXPECT_TRUE(stop || workbench.goesOn(*loop));
    }
    workbench.endRun();
    return stop;
}

TEST(Session, TheWindowsOwnLoopStopsWhereTheSessionsRunWould) {
    FakeClock clock;
    Session session = sessionOn(clock);
    assembleOk(session, kPainter);
    const auto r1 = [&] {
        return session.workbench().machine().reg(1);
    };
    // A watched store stops the run just after it, with the store's text.
    session.setWatchpoints({{.first = 100, .last = 100, .value = std::nullopt}});
    std::optional<StopReport> stop = windowRun(session, UINT64_MAX);
    ASSERT_TRUE(stop);
    EXPECT_EQ(stop->cause, StopCause::watch);
    EXPECT_EQ(stop->description, session_text::stored(100, 100));
    EXPECT_EQ(session.workbench().position(), 3U * 99 + 2);
    // Past a store the watch does not take, on to one it takes.
    session.setWatchpoints({{.first = 0, .last = 65535, .value = 150}});
    stop = windowRun(session, UINT64_MAX);
    ASSERT_TRUE(stop);
    EXPECT_EQ(stop->description, session_text::stored(150, 150));
    EXPECT_EQ(session.workbench().machine().dataMem[151], 0);
    session.setWatchpoints({});

    // A breakpoint stops it only where its condition holds and its hit count says so; the
    // plain advance stopped at every round.
    const std::vector<BreakpointSetting> conditional{{2, "r1 >= 160", "2"}};
    ASSERT_TRUE(session.setBreakpoints("program.txt", conditional).front().verified);
    stop = windowRun(session, UINT64_MAX);
    ASSERT_TRUE(stop);
    EXPECT_EQ(stop->cause, StopCause::breakpoint);
    EXPECT_EQ(r1(), 161);
    // A condition that does not hold lets the run go on to its end.
    const std::vector<BreakpointSetting> never{{2, "r1 == 0", ""}};
    session.setBreakpoints("program.txt", never);
    EXPECT_FALSE(windowRun(session, 3000));

    // After lines are typed above, the pane's line numbers name the breakpoint: its condition
    // and a run to a line find their words by address, not by the lines as assembled.
    session.workbench().editLines(0, 0, 2);
    const std::vector<BreakpointSetting> moved{{4, "r1 == 2000", ""}};
    ASSERT_TRUE(session.setBreakpoints("program.txt", moved).front().verified);
    stop = windowRun(session, UINT64_MAX);
    ASSERT_TRUE(stop);
    EXPECT_EQ(r1(), 2000);
    session.setBreakpoints("program.txt", std::vector<int>{});
    session.workbench().setOneShot(3);
    stop = windowRun(session, UINT64_MAX);
    session.workbench().clearOneShot();
    ASSERT_TRUE(stop);
    EXPECT_EQ(stop->cause, StopCause::breakpoint);
    EXPECT_EQ(session.workbench().machine().lineAtPC(), 1); // the line as assembled
    // The session's own run to a line does the same.
    ASSERT_FALSE(session.run({.toLine = 4, .stopAtHalt = false, .maxSteps = UINT64_MAX}));
    EXPECT_EQ(sliceToEnd(session).cause, StopCause::breakpoint);
    EXPECT_EQ(session.workbench().machine().lineAtPC(), 2);
}

TEST(Session, WatchpointsAreWrittenAsAnAddressARangeOrAPixel) {
    struct Case {
        const char* place;
        const char* value;
        std::variant<Watch, std::string> watch;
    };
    const std::string form = session_text::kWatchForm;
    const Case cases[] = {
        {"100", "", Watch{.first = 100, .last = 100, .value = std::nullopt}},
        {" &64 ", " 7 ", Watch{.first = 100, .last = 100, .value = 7}},
        {"200..100", "", Watch{.first = 100, .last = 200, .value = std::nullopt}},
        {"pixel 4 3", "255", Watch{.first = 3 * 256 + 4, .last = 3 * 256 + 4, .value = 255}},
        {"Pixel  255 255", "", Watch{.first = 65535, .last = 65535, .value = std::nullopt}},
        {"pixel 256 0", "", std::string(session_text::kPixelForm)},
        {"pixel 4", "", std::string(session_text::kPixelForm)},
        {"", "", form},
        {"r1", "", form},
        {"100..", "", form},
        {"100", "x", session_text::watchValueForm("x")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.place);
        EXPECT_EQ(watchFrom(c.place, c.value), c.watch);
    }
    EXPECT_EQ(session_text::watched({.first = 100, .last = 100, .value = std::nullopt}), "[100]");
    EXPECT_EQ(session_text::watched({.first = 100, .last = 163, .value = 7}), "[100..163] = 7");
}

} // namespace
} // namespace korin

namespace korin {
namespace {

// A recursion that keeps r6 in data memory: rec calls itself on line 9 until r1 counts down to
// 0, so that the skipped call of the innermost round reaches line 10, the return address of
// the calls on line 9, without returning.
constexpr const char* kRecursion = "        mov r1 #3\n"   // 1
                                   "        mov r2 #100\n" // 2  where r6 is kept
                                   "        mov r0 #1\n"   // 3
                                   "        bl rec\n"      // 4
                                   "end     b end\n"       // 5
                                   "rec     str r6 r2\n"   // 6
                                   "        add r2 r2 #1\n"
                                   "        subs r1 r0 r1\n"
                                   "        blne rec\n"     // 9
                                   "        sub r2 r0 r2\n" // 10
                                   "        ldr r6 r2\n"
                                   "        ret\n"; // 12

// sub calls inner, and inner jumps to the return address of the first call: both frames end.
// The call on line 6 is a mov with its link bit (to address 4).
constexpr const char* kAbandon = "        bl sub\n"     // 1
                                 "back    b done\n"     // 2
                                 "sub     bl inner\n"   // 3
                                 "        nop\n"        // 4
                                 "inner   b back\n"     // 5
                                 "done    equ #&a227\n" // 6
                                 "        b done\n";    // 7

/// The call stack at the current step, asked again while it is being followed.
std::vector<StackFrame> framesOf(Session& session) {
    CallStackAnswer answer = session.callStack();
    while (!answer.complete) {
        answer = session.callStack();
    }
    return answer.frames;
}

std::vector<int> frameLines(Session& session) {
    std::vector<int> lines;
    for (const StackFrame& frame : framesOf(session)) {
        lines.push_back(frame.line);
    }
    return lines;
}

StopReport stepOver(Session& session) {
    EXPECT_FALSE(session.stepOver());
    return sliceToEnd(session);
}

StopReport stepOut(Session& session) {
    EXPECT_FALSE(session.stepOut());
    return sliceToEnd(session);
}

TEST(CallStack, FramesFollowCallsAndReturnsWhereverR6WasKept) {
    FakeClock clock;
    Session session = sessionOn(clock);
    assembleOk(session, kRecursion);
    EXPECT_EQ(frameLines(session), std::vector<int>{1});
    const std::vector<int> line10{10};
    session.setBreakpoints("program.txt", line10);
    ASSERT_FALSE(session.run({}));
    ASSERT_EQ(sliceToEnd(session).cause, StopCause::breakpoint);
    // Innermost first: PC's line, the calls waited on, the program's frame.
    const std::vector<StackFrame> stack = framesOf(session);
    ASSERT_EQ(stack.size(), 4U);
    EXPECT_EQ(stack[0], (StackFrame{.name = "rec", .address = 9, .line = 10}));
    EXPECT_EQ(stack[1], (StackFrame{.name = "rec", .address = 8, .line = 9}));
    EXPECT_EQ(stack[3], (StackFrame{.name = session_text::kProgramFrame, .address = 3, .line = 4}));
    // Each return closes the innermost frame of its call site only.
    for (const std::size_t depth : {2U, 1U}) {
        ASSERT_FALSE(session.run({}));
        ASSERT_EQ(sliceToEnd(session).cause, StopCause::breakpoint);
        EXPECT_EQ(framesOf(session).size(), depth + 1);
    }
    ASSERT_FALSE(session.run({.toLine = 0, .stopAtHalt = true, .maxSteps = UINT64_MAX}));
    ASSERT_EQ(sliceToEnd(session).cause, StopCause::halted);
    EXPECT_EQ(frameLines(session), std::vector<int>{5});

    // A ret from a call on page 1 lands on page 0, not after the call: no return.
    assembleOk(session, " b one\nback b back\n org #255\n nop\none bl sub\n nop\nsub ret\n");
    ASSERT_FALSE(session.run({.toLine = 0, .stopAtHalt = true, .maxSteps = 10}));
    ASSERT_EQ(sliceToEnd(session).cause, StopCause::halted);
    EXPECT_EQ(frameLines(session), (std::vector<int>{2, 5}));

    // A jump to the return address of an outer frame closes the frames inside it; a mov with
    // its link bit calls, and a jump elsewhere returns from nothing.
    assembleOk(session, kAbandon);
    for (const auto& [steps, lines] : std::vector<std::pair<int, std::vector<int>>>{
             {1, {3, 1}}, {2, {5, 3, 1}}, {3, {2}}, {5, {5, 6}}, {6, {2, 6}}}) {
        ASSERT_TRUE(session.workbench().goTo(0) || steps == 1);
        while (session.workbench().position() < static_cast<std::uint64_t>(steps)) {
            if (session.workbench().position() >= session.workbench().length()) {
                ASSERT_FALSE(session.step());
            } else {
                ASSERT_TRUE(session.workbench().goTo(session.workbench().position() + 1));
            }
        }
        EXPECT_EQ(frameLines(session), lines) << "step " << steps;
    }
}

TEST(CallStack, TheHistoryGivesTheSameFramesAfterStepsBackJumpsResetsAndLongRuns) {
    FakeClock clock;
    Session session = sessionOn(clock);
    std::string deep = kRecursion;
    deep.replace(deep.find("#3"), 2, "#40");
    assembleOk(session, deep.c_str());
    // Word by word, the follower goes one step at a time.
    std::vector<std::vector<int>> seen{frameLines(session)};
    std::optional<StopReport> stop;
    while (!stop) {
        ASSERT_FALSE(session.step(&stop));
        seen.push_back(frameLines(session));
    }
    ASSERT_EQ(stop->cause, StopCause::halted);
    EXPECT_EQ(std::ranges::max(seen, {}, &std::vector<int>::size).size(), 41U);
    const std::uint64_t steps = seen.size() - 1;
    for (std::uint64_t step = steps; step-- > 0;) {
        ASSERT_FALSE(session.stepBack());
        ASSERT_EQ(frameLines(session), seen[step]) << "back to step " << step;
    }
    for (const std::uint64_t step :
         {std::uint64_t{200}, std::uint64_t{7}, steps, std::uint64_t{100}}) {
        ASSERT_FALSE(session.goTo(step));
        ASSERT_EQ(sliceToEnd(session).cause, StopCause::reached);
        ASSERT_EQ(frameLines(session), seen[step]) << "jump to step " << step;
    }
    // A Reset ends every call (and clears the program); a new assembly runs again, in one batch
    // this time.
    session.reset();
    EXPECT_EQ(framesOf(session).size(), 1U);
    assembleOk(session, deep.c_str());
    EXPECT_EQ(frameLines(session), seen[0]);
    ASSERT_FALSE(session.run({.toLine = 0, .stopAtHalt = false, .maxSteps = 150}));
    ASSERT_EQ(sliceToEnd(session).cause, StopCause::budget);
    ASSERT_EQ(frameLines(session), seen[150]);

    // More calls than the log keeps: earlier steps are followed again from the start.
    assembleOk(session, "loop bl sub\n"
                        " b loop\n"
                        "sub ret\n");
    const std::uint64_t words = 3 * (CallStack::kMostEvents / 2 + 1000);
    ASSERT_FALSE(session.run({.toLine = 0, .stopAtHalt = false, .maxSteps = words + 1}));
    ASSERT_EQ(sliceToEnd(session).cause, StopCause::budget);
    EXPECT_EQ(frameLines(session), (std::vector<int>{3, 1}));
    for (const std::uint64_t step :
         {std::uint64_t{4}, std::uint64_t{3}, words - 1, std::uint64_t{5}}) {
        ASSERT_TRUE(session.workbench().goTo(step));
        const std::vector<int> lines = step % 3 == 1   ? std::vector<int>{3, 1}
                                       : step % 3 == 2 ? std::vector<int>{2}
                                                       : std::vector<int>{1};
        EXPECT_EQ(frameLines(session), lines) << "step " << step;
    }
}

TEST(CallStack, StepOverRunsACallToTheWordAfterItAndStepOutToTheReturn) {
    FakeClock clock;
    Session session = sessionOn(clock);
    EXPECT_EQ(session.stepOver(), session_text::kNotAssembled);
    assembleOk(session, kRecursion);
    EXPECT_EQ(session.stepOut(), session_text::kNoSubroutine);
    // A plain word: one step.
    EXPECT_EQ(stepOver(session).cause, StopCause::stepped);
    EXPECT_EQ(session.workbench().position(), 1U);
    ASSERT_FALSE(session.run({.toLine = 4, .stopAtHalt = false, .maxSteps = UINT64_MAX}));
    ASSERT_EQ(sliceToEnd(session).cause, StopCause::breakpoint);
    // Over the whole recursion to the word after the call.
    EXPECT_EQ(stepOver(session).cause, StopCause::stepped);
    EXPECT_EQ(frameLines(session), std::vector<int>{5});
    const std::uint64_t after = session.workbench().position();
    // No word ran past the return.
    EXPECT_EQ(session.workbench().length(), after);

    // Over the recursive call on line 9 of the outermost round: through the rounds inside it
    // (which reach line 10 twice before) to its own return.
    assembleOk(session, kRecursion);
    ASSERT_FALSE(session.run({.toLine = 9, .stopAtHalt = false, .maxSteps = UINT64_MAX}));
    ASSERT_EQ(sliceToEnd(session).cause, StopCause::breakpoint);
    ASSERT_EQ(framesOf(session).size(), 2U);
    EXPECT_EQ(stepOver(session).cause, StopCause::stepped);
    EXPECT_EQ(frameLines(session), (std::vector<int>{10, 4}));
    // Out of rec to line 5, as the Step Over of line 4 came there.
    EXPECT_EQ(stepOut(session).cause, StopCause::stepped);
    EXPECT_EQ(session.workbench().position(), after);

    // A breakpoint on the way stops them; so do halts, illegal words and Stop.
    assembleOk(session, kRecursion);
    ASSERT_FALSE(session.run({.toLine = 4, .stopAtHalt = false, .maxSteps = UINT64_MAX}));
    sliceToEnd(session);
    const std::vector<int> line11{11};
    session.setBreakpoints("program.txt", line11);
    EXPECT_EQ(stepOver(session).cause, StopCause::breakpoint);
    EXPECT_EQ(framesOf(session).size(), 4U);
    EXPECT_EQ(stepOut(session).cause, StopCause::stepped);
    EXPECT_EQ(frameLines(session), (std::vector<int>{10, 9, 4}));
    EXPECT_EQ(stepOut(session).cause, StopCause::breakpoint);
    EXPECT_EQ(frameLines(session), (std::vector<int>{11, 9, 4}));
    session.setBreakpoints("program.txt", std::vector<int>{});
    EXPECT_EQ(stepOut(session).cause, StopCause::stepped);
    EXPECT_EQ(frameLines(session), (std::vector<int>{10, 4}));

    for (const auto& [body, cause] : std::vector<std::pair<const char*, StopCause>>{
             {"sub b sub\n", StopCause::halted}, {"sub equ #&e1c0\n", StopCause::illegal}}) {
        assembleOk(session, (std::string(" bl sub\n nop\n") + body).c_str());
        EXPECT_EQ(stepOver(session).cause, cause);
    }
    assembleOk(session, " bl sub\n nop\nsub add r1 r1 #1\n b sub\n");
    ASSERT_FALSE(session.stepOver());
    EXPECT_TRUE(session.slice().active);
    EXPECT_EQ(session.stepOut(), session_text::kRunning);
    EXPECT_EQ(session.stop()->cause, StopCause::stopped);
    EXPECT_EQ(framesOf(session).size(), 2U);
}

// A call and a return every four words: step 4n stands at the call, 4n + 1 in sub, 4n + 3 at
// the branch back to the call.
constexpr const char* kCallLoop = "loop bl sub\n"      // 1
                                  " b loop\n"          // 2
                                  "sub add r1 r1 #1\n" // 3
                                  " ret\n";            // 4

/// A session whose every ask follows one piece of the calls (CallStack::kPiece words), after a
/// run of `pieces` pieces and `more` words of kCallLoop.
void runCallLoop(Session& session, std::uint64_t pieces, std::uint64_t more) {
    assembleOk(session, kCallLoop);
    ASSERT_FALSE(session.run(
        {.toLine = 0, .stopAtHalt = false, .maxSteps = pieces * CallStack::kPiece + more}));
    ASSERT_EQ(sliceToEnd(session).cause, StopCause::budget);
}

TEST(CallStack, AfterALongRunTheCallsAreFollowedAPieceAtEveryAskWhileEverythingElseGoesOn) {
    FakeClock clock{.now = {}, .tick = RunPacer::kSlice};
    Session session = sessionOn(clock);
    runCallLoop(session, 40, 1);
    const std::uint64_t end = session.workbench().position();
    // Until the follower gets there: one frame at PC.
    const CallStackAnswer first = session.callStack();
    EXPECT_FALSE(first.complete);
    EXPECT_EQ(first.frames, (std::vector<StackFrame>{
                                {.name = session_text::kFollowing, .address = 2, .line = 3}}));
    // Stepping, stepping back and running on meanwhile are as ever, and leave the follower
    // where it got to.
    ASSERT_FALSE(session.step());
    EXPECT_EQ(session.view(Base::decimal).pcLine, 4);
    ASSERT_FALSE(session.stepBack());
    ASSERT_FALSE(session.run({.toLine = 0, .stopAtHalt = false, .maxSteps = 4}));
    ASSERT_EQ(sliceToEnd(session).cause, StopCause::budget);
    ASSERT_FALSE(session.goTo(end));
    ASSERT_EQ(sliceToEnd(session).cause, StopCause::reached);
    int asks = 1;
    CallStackAnswer answer;
    do {
        answer = session.callStack();
        ++asks;
    } while (!answer.complete);
    // Each ask followed a piece of the 40 pieces and a word.
    EXPECT_EQ(asks, 41);
    CallStack blocking;
    ASSERT_TRUE(
        blocking.update(session.workbench().history(), session.workbench().machine(), UINT64_MAX));
    ASSERT_EQ(blocking.frames().size(), 1U);
    EXPECT_EQ(blocking.frames()[0].entry, 2);
    EXPECT_EQ(answer.frames, (std::vector<StackFrame>{
                                 {.name = "sub", .address = 2, .line = 3},
                                 {.name = session_text::kProgramFrame, .address = 0, .line = 1}}));

    // A Reset drops the follow half done: the new run's calls are known at once.
    runCallLoop(session, 40, 1);
    EXPECT_FALSE(session.callStack().complete);
    session.reset();
    EXPECT_TRUE(session.callStack().complete);
    EXPECT_EQ(session.callStack().frames.size(), 1U);
}

TEST(CallStack, LookingAheadPastAFullLogKeepsTheReturnsOnTheWay) {
    // One event short of a full log, in sub: the return two words on is the log's last event.
    FakeClock clock;
    Session session = sessionOn(clock);
    const std::uint64_t rounds = CallStack::kMostEvents / 2 - 1;
    runCallLoop(session, 0, 4 * rounds + 1);
    const History& history = session.workbench().history();
    const Machine& machine = session.workbench().machine();
    const std::uint64_t at = history.position();
    CallStack calls;
    ASSERT_TRUE(calls.update(history, machine, UINT64_MAX));
    ASSERT_EQ(calls.depth(), 1U);
    EXPECT_EQ(calls.firstAtMost(0, at, at + CallStack::kMostAhead, history, machine), at + 2);
    // The step the history stands at is still read back from the log.
    EXPECT_TRUE(calls.update(history, machine, 0));
    EXPECT_EQ(calls.depth(), 1U);
}

TEST(CallStack, StepOverAndStepOutFollowInTheirOwnSlicesAndStopEndsThem) {
    FakeClock clock{.now = {}, .tick = RunPacer::kSlice};
    Session session = sessionOn(clock);
    struct Case {
        const char* what;
        std::uint64_t more; ///< words past the pieces: where the command begins
        bool out;
        std::uint64_t ends; ///< words on from there
        const char* description;
    };
    for (const Case& c : std::vector<Case>{
             {"Step Out of sub", 1, true, 2, ""},
             {"Step Over the call", 4, false, 3, ""},
             {"Step Out of no call", 3, true, 0, session_text::kNoSubroutine},
         }) {
        runCallLoop(session, 20, c.more);
        const std::uint64_t from = session.workbench().position();
        ASSERT_FALSE(c.out ? session.stepOut() : session.stepOver()) << c.what;
        int slices = 0;
        Slice slice;
        do {
            slice = session.slice();
            ++slices;
            ASSERT_TRUE(slice.active || slice.stop) << c.what;
        } while (!slice.stop);
        EXPECT_EQ(slice.stop->cause, StopCause::stepped) << c.what;
        EXPECT_EQ(slice.stop->description, c.description) << c.what;
        EXPECT_EQ(session.workbench().position(), from + c.ends) << c.what;
        // The begin and the slices followed a piece each: no slice took longer.
        EXPECT_EQ(slices, 20) << c.what;
    }
    // Stop and Reset end a Step Out that is still following.
    runCallLoop(session, 20, 1);
    ASSERT_FALSE(session.stepOut());
    EXPECT_TRUE(session.slice().active);
    EXPECT_EQ(session.stop()->cause, StopCause::stopped);
    EXPECT_EQ(session.workbench().position(), 20 * CallStack::kPiece + 1);
    ASSERT_FALSE(session.stepOut());
    session.reset();
    EXPECT_EQ(sliceToEnd(session).cause, StopCause::stepped);
}

TEST(CallStack, ALogpointsStopCarriesOnTowardTheSameReturn) {
    FakeClock clock;
    Session session = sessionOn(clock);
    EXPECT_EQ(session.carryOn(), session_text::kNotAssembled);
    assembleOk(session, " bl sub\n"            // 1
                        "end b end\n"          // 2
                        "sub add r5 r6 #0\n"   // 3
                        " add r1 r1 #1\n"      // 4
                        " bl inner\n"          // 5
                        " add pc r5 #1\n"      // 6
                        "inner add r2 r2 #1\n" // 7
                        " ret\n");             // 8
    EXPECT_EQ(session.carryOn(), session_text::kNothingToCarryOn);
    const std::vector<int> logpoints{4, 7};
    session.setBreakpoints("program.txt", logpoints);
    // Step Over of line 1 stops at either, and carries on from each to its own return.
    EXPECT_EQ(stepOver(session).cause, StopCause::breakpoint);
    EXPECT_EQ(session.view(Base::decimal).pcLine, 4);
    ASSERT_FALSE(session.carryOn());
    EXPECT_EQ(session.operation(), Operation::run);
    EXPECT_EQ(sliceToEnd(session).cause, StopCause::breakpoint);
    EXPECT_EQ(session.view(Base::decimal).pcLine, 7);
    ASSERT_FALSE(session.carryOn());
    EXPECT_EQ(sliceToEnd(session).cause, StopCause::stepped);
    EXPECT_EQ(frameLines(session), std::vector<int>{2});
    EXPECT_EQ(session.workbench().position(), 7U);
    EXPECT_EQ(session.carryOn(), session_text::kNothingToCarryOn);

    // Step Out from line 3, past the logpoint in inner, to line 2; a run's words left go on.
    ASSERT_TRUE(session.workbench().goTo(1));
    EXPECT_EQ(stepOut(session).cause, StopCause::breakpoint);
    ASSERT_FALSE(session.carryOn());
    EXPECT_EQ(sliceToEnd(session).cause, StopCause::breakpoint);
    ASSERT_FALSE(session.carryOn());
    EXPECT_EQ(sliceToEnd(session).cause, StopCause::stepped);
    EXPECT_EQ(session.workbench().position(), 7U);
    ASSERT_TRUE(session.workbench().goTo(0));
    ASSERT_FALSE(session.run({.toLine = 0, .stopAtHalt = false, .maxSteps = 10}));
    EXPECT_EQ(sliceToEnd(session).cause, StopCause::breakpoint);
    ASSERT_FALSE(session.carryOn());
    EXPECT_EQ(sliceToEnd(session).cause, StopCause::breakpoint);
    ASSERT_FALSE(session.carryOn());
    EXPECT_EQ(sliceToEnd(session).cause, StopCause::budget);
    EXPECT_EQ(session.workbench().position(), 10U);

    // Once the machine moved, nothing is carried on.
    ASSERT_TRUE(session.workbench().goTo(0));
    EXPECT_EQ(stepOver(session).cause, StopCause::breakpoint);
    ASSERT_FALSE(session.step());
    EXPECT_EQ(session.carryOn(), session_text::kNothingToCarryOn);
}

/// The lines' counts as (line, count) pairs; fails the test when the counting is not done.
std::vector<std::pair<int, std::uint64_t>> countsOf(Session& session) {
    const std::optional<LineCounts> counts = session.lineCounts();
    EXPECT_TRUE(counts && counts->complete);
    std::vector<std::pair<int, std::uint64_t>> pairs;
    for (const LineCount& line : counts ? counts->lines : std::vector<LineCount>{}) {
        pairs.emplace_back(line.line, line.count);
    }
    return pairs;
}

TEST(Session, LineCountsFollowTheStepTheRunStandsAtAndStartAgainOnResetAndAssembly) {
    using Counts = std::vector<std::pair<int, std::uint64_t>>;
    FakeClock clock;
    Session session = sessionOn(clock);
    assembleOk(session);
    EXPECT_EQ(countsOf(session), Counts{});
    for (int i = 0; i < 10; ++i) {
        ASSERT_FALSE(session.step());
    }
    EXPECT_EQ(countsOf(session), (Counts{{1, 4}, {2, 3}, {3, 3}}));
    ASSERT_FALSE(session.stepBack());
    EXPECT_EQ(countsOf(session), (Counts{{1, 3}, {2, 3}, {3, 3}}));
    ASSERT_FALSE(session.goTo(1));
    sliceToEnd(session);
    EXPECT_EQ(countsOf(session), (Counts{{1, 1}}));
    // A long run: nothing while it goes on, then the counts of where it stopped, in slices.
    ASSERT_FALSE(session.run({.toLine = 0, .stopAtHalt = false, .maxSteps = 10'000'001}));
    EXPECT_EQ(session.lineCounts(), std::nullopt);
    sliceToEnd(session);
    const std::uint64_t position = session.workbench().position();
    std::optional<LineCounts> counts = session.lineCounts();
    ASSERT_TRUE(counts);
    int slices = 1;
    while (!counts->complete) {
        counts = session.lineCounts();
        ++slices;
    }
    EXPECT_GT(slices, 1);
    ASSERT_EQ(counts->lines.size(), 3U);
    const std::uint64_t first = (position + 2) / 3;
    EXPECT_EQ(counts->lines[0], (LineCount{.line = 1,
                                           .count = first,
                                           .heat = kHeatLevels,
                                           .text = "Ran " + std::to_string(first) + " times"}));
    EXPECT_EQ(counts->lines[0].count + counts->lines[1].count + counts->lines[2].count, position);
    ASSERT_FALSE(session.runBack());
    sliceToEnd(session);
    EXPECT_EQ(countsOf(session), Counts{});
    session.reset();
    EXPECT_EQ(countsOf(session), Counts{});
    assembleOk(session, "start nop\n\n mov r1 #2\nend b end\n");
    for (int i = 0; i < 5; ++i) {
        ASSERT_FALSE(session.step());
    }
    counts = session.lineCounts();
    ASSERT_TRUE(counts);
    EXPECT_EQ(counts->lines,
              (std::vector<LineCount>{
                  {.line = 1, .count = 1, .heat = 1, .text = "Ran once"},
                  {.line = 3, .count = 1, .heat = 1, .text = "Ran once"},
                  {.line = 4, .count = 3, .heat = kHeatLevels, .text = "Ran 3 times"}}));
}

} // namespace
} // namespace korin
