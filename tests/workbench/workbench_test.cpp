/*
 * Drives a Workbench with no window, feeding it short assembler sources and checking machine,
 * state, controls and selected line after each move. A run goes one of two ways: the window's
 * protocol, where pressRun hands out a loop, runChunk executes words, advance tells whether to go
 * on and endRun closes it, or the headless run, step and runToLine, which do nothing while such a
 * loop is active. A single step in the window's way wraps that protocol in beginStep and endStep.
 * Expected control sets come from the helpers at the top.
 */
#include "workbench/workbench.h"

#include <gtest/gtest.h>
#include <string>

namespace korin {
namespace {

// One word that branches to itself. runChunk keeps executing it until its budget is spent, while
// run() ends at such a branch with RunEnd::halted.
constexpr const char* kSelfLoop = "loop b loop";
constexpr const char* kIllegal = " mov r1 #3\n\n equ #&e1c0\n nop";

// The step flag also decides stepBack, runBack, toCursor and timeline, so these five go on and off
// together. Reset stays on in every state.
ControlStates controlsWith(bool assemble, bool run, bool step, const char* caption) {
    return {.assemble = assemble,
            .run = run,
            .step = step,
            .reset = true,
            .stepBack = step,
            .runBack = step,
            .toCursor = step,
            .timeline = step,
            .runCaption = caption};
}

/// The controls of every state.
ControlStates controlsOf(RunState state) {
    // The three active states share one set because Run must stay enabled as the Stop button. For
    // stepping this holds only once pressRun has been called; before that the caption is still
    // "&Run".
    switch (state) {
    case RunState::notAssembled:
        return controlsWith(true, false, false, "&Run");
    case RunState::idle:
        return controlsWith(true, true, true, "&Run");
    case RunState::running:
    case RunState::stopRequested:
    case RunState::stepping:
        return controlsWith(false, true, false, "S&top");
    }
    return {};
}

// A failed check is reported at these lines and not at the caller's.
void expectState(const Workbench& wb, RunState state) {
    EXPECT_EQ(wb.state(), state);
    EXPECT_EQ(wb.controls(), controlsOf(state));
}

TEST(Workbench, WalksTheStatesOfTheRunProtocolWithTheirControls) {
    Workbench wb;
    expectState(wb, RunState::notAssembled);
    // A failed assembly leaves Run and Step off.
    EXPECT_FALSE(wb.assemble(" bogus").ok);
    expectState(wb, RunState::notAssembled);
    ASSERT_TRUE(wb.assemble(kSelfLoop).ok);
    expectState(wb, RunState::idle);

    // pressRun returns a loop when it starts a run and nothing when it only asks the active one to
    // stop, so the optional must be tested before use.
    std::optional<Workbench::RunLoop> loop = wb.pressRun();
    ASSERT_TRUE(loop);
    EXPECT_FALSE(loop->stepping);
    expectState(wb, RunState::running);
    EXPECT_EQ(wb.runChunk(*loop, 100).steps, 100U);
    EXPECT_TRUE(wb.advance(*loop));
    // Stop: the caption waits for the loop to see it.
    EXPECT_FALSE(wb.pressRun());
    expectState(wb, RunState::stopRequested);
    // A chunk can still be executed after the stop request; it is the advance after it that
    // returns false, and endRun that brings back idle.
    wb.runChunk(*loop, 100);
    EXPECT_FALSE(wb.advance(*loop));
    wb.endRun();
    expectState(wb, RunState::idle);
    EXPECT_FALSE(wb.running());

    wb.beginStep();
    EXPECT_EQ(wb.state(), RunState::stepping);
    // Checked without controlsOf, since between beginStep and pressRun the state is already
    // stepping but the caption has not changed.
    EXPECT_EQ(wb.controls(), controlsWith(false, true, false, "&Run"));
    loop = wb.pressRun();
    ASSERT_TRUE(loop);
    EXPECT_TRUE(loop->stepping);
    expectState(wb, RunState::stepping);
    // The budget is 100, but a stepping loop executes a single word.
    EXPECT_EQ(wb.runChunk(*loop, 100).steps, 1U);
    EXPECT_FALSE(wb.advance(*loop));
    wb.endRun();
    wb.endStep();
    expectState(wb, RunState::idle);
    // A failed assembly after a good one keeps Run and Step on.
    EXPECT_FALSE(wb.assemble(" bogus").ok);
    expectState(wb, RunState::idle);
}

// Each line gives one word, which lets a case push a label a known distance away.
std::string nops(int count) {
    std::string text;
    for (int n = 0; n < count; ++n) {
        text += " nop\n";
    }
    return text;
}

TEST(Workbench, ReportsAssemblyErrorsAsTheWindowShowsThem) {
    struct Case {
        std::string source;
        AssemblyErrorKind kind;
        int line;
        const char* title;
        const char* text;
        bool machineReset; ///< a line error resets once more; pass two's errors do not
    };
    // In the third case nop is word 0, ldr is word 1 and the 14 nops fill words 2 to 15, so x
    // lands on word 16, one past the reach of 0-15.
    const Case cases[] = {
        {" nop\n foo", AssemblyErrorKind::line, 2, "Syntax Error!", "Unknown instruction - 'foo'",
         true},
        {" nop\n b y\n nop", AssemblyErrorKind::undefinedLabel, 2, "Syntax Error!",
         "Unknown label - 'y'", false},
        {" nop\n ldr r1 x\n" + nops(14) + "x nop", AssemblyErrorKind::reach, 2, "Error!",
         "Label 'x'out of reach at position 16\r\nReach is 0-15", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        Workbench wb;
        const AssembleReport report = wb.assemble(c.source);
        EXPECT_FALSE(report.ok);
        ASSERT_TRUE(report.error);
        EXPECT_EQ(report.error->kind, c.kind);
        EXPECT_EQ(report.error->line, c.line);
        EXPECT_EQ(report.error->title, c.title);
        EXPECT_EQ(report.error->text, c.text);
        EXPECT_EQ(wb.selectedLine(), c.line);
        // Each source starts with a nop, so the fill word in word 0 can only come from the
        // additional reset.
        EXPECT_EQ(wb.machine().progMem[0] == kFillWord, c.machineReset);
        EXPECT_EQ(wb.state(), RunState::notAssembled);
    }
}

TEST(Workbench, AGoodAssemblyGivesTheWordsTheOutputBytesAndTheResetDisplays) {
    Workbench wb;
    const AssembleReport report = wb.assemble(" mov r1 #5\n\n mov r2 #6");
    EXPECT_TRUE(report.ok);
    EXPECT_FALSE(report.error);
    // Three source lines give two words, because the blank one is not counted.
    EXPECT_EQ(report.words, 2);
    EXPECT_EQ(wb.wordCount(), 2);
    EXPECT_EQ(wb.outputFiles().listing,
              toBin(wb.machine().progMem[0]) + "\r\n" + toBin(wb.machine().progMem[1]) + "\r\n");
    EXPECT_EQ(wb.selectedLine(), 1);
    const DisplayTexts texts = wb.texts(Base::hexadecimal);
    EXPECT_EQ(texts.registers, "R0  0000\r\nR1  0000\r\nR2  0000\r\nR3  0000\r\nR4  0000\r\n"
                               "R5  0000\r\nR6  0000\r\nPC  0000\r\n");
    EXPECT_EQ(texts.flags, " Z = True\r\n C = False");
    // The heading is 21 characters plus CR and LF, hence 23.
    EXPECT_EQ(texts.instruction.substr(0, 23), "ooo kcc i bbb aaa ddd\r\n");

    // A Reset fills program memory; the bytes stay those of the assembly.
    const OutputBytes before = wb.outputFiles();
    wb.reset();
    EXPECT_EQ(wb.machine().progMem[0], kFillWord);
    EXPECT_EQ(wb.outputFiles().listing, before.listing);
    EXPECT_EQ(wb.outputFiles().high, before.high);
}

TEST(Workbench, AnIllegalWordStopsWithoutAdvancingAndIsReportedAgain) {
    Workbench wb;
    ASSERT_TRUE(wb.assemble(kIllegal).ok);
    RunReport ran = wb.run(1000);
    EXPECT_EQ(ran.end, RunEnd::illegal);
    // The illegal word itself is not counted as a step.
    EXPECT_EQ(ran.steps, 1U); // the mov
    EXPECT_EQ(wb.machine().pc(), 1);
    EXPECT_EQ(wb.selectedLine(), 3);
    EXPECT_EQ(wb.state(), RunState::idle);
    for (int attempt = 0; attempt < 2; ++attempt) {
        SCOPED_TRACE(attempt);
        // Starting on the illegal word, both run and step must report it again with no step taken
        // and PC left in place.
        ran = attempt == 0 ? wb.run(1000) : wb.step();
        EXPECT_EQ(ran.end, RunEnd::illegal);
        EXPECT_EQ(ran.steps, 0U);
        EXPECT_EQ(wb.machine().pc(), 1);
        EXPECT_EQ(wb.selectedLine(), 3);
        EXPECT_EQ(wb.controls(), controlsOf(RunState::idle));
    }
    EXPECT_EQ(Workbench::illegalMessage(), (Message{"", "Illegal Instruction!"}));
}

TEST(Workbench, AStepRunsOneWordWhateverItsBreakpointAndTellsOfAHalt) {
    Workbench wb;
    ASSERT_TRUE(wb.assemble(" mov r1 #5\n addcs r1 r1 #1\nend b end").ok);
    wb.setBreakpoint(1, true);
    RunReport ran = wb.step();
    // A step that executes its word normally ends as a run with a used-up budget does.
    EXPECT_EQ(ran.end, RunEnd::budget);
    EXPECT_EQ(ran.steps, 1U);
    EXPECT_EQ(wb.machine().reg(1), 5);
    EXPECT_EQ(wb.machine().pc(), 1);
    EXPECT_EQ(wb.selectedLine(), 2);
    // The condition fails: only PC moves.
    ran = wb.step();
    // C is false, so r1 stays 5 instead of becoming 6, yet the skipped word still counts as a
    // step.
    EXPECT_EQ(ran.steps, 1U);
    EXPECT_EQ(wb.machine().reg(1), 5);
    EXPECT_EQ(wb.selectedLine(), 3);
    ran = wb.step();
    EXPECT_EQ(ran.end, RunEnd::halted);
    EXPECT_EQ(wb.machine().pc(), 2);
    // The branch that halts is counted too, although PC stays on it.
    EXPECT_EQ(wb.position(), 3U);
    EXPECT_EQ(wb.state(), RunState::idle);
}

TEST(Workbench, RunStopsAtAHaltOrItsBudget) {
    Workbench wb;
    ASSERT_TRUE(wb.assemble(" mov r1 #5\nend b end").ok);
    // The budget is spent on the mov, so the halt right behind it is not reported until the next
    // run.
    RunReport ran = wb.run(1);
    EXPECT_EQ(ran.end, RunEnd::budget);
    EXPECT_EQ(ran.steps, 1U);
    ran = wb.run(1000);
    EXPECT_EQ(ran.end, RunEnd::halted);
    EXPECT_EQ(ran.steps, 1U);
    EXPECT_EQ(wb.machine().pc(), 1);
    EXPECT_EQ(wb.selectedLine(), 2);
}

TEST(Workbench, ABreakpointStopsARunBeforeItsWordAndTheNextRunGoesOn) {
    Workbench wb;
    ASSERT_TRUE(wb.assemble("top add r1 r1 #1\n add r2 r2 #1\n b top").ok);
    wb.setBreakpoint(2, true);
    // Round 1 executes only the first add, giving r1 = 1 and r2 = 0. Round 2 starts on the
    // breakpoint's word without stopping there, then runs add r2, b and add r1, giving r1 = 2 and
    // r2 = 1.
    for (int round = 1; round <= 3; ++round) {
        SCOPED_TRACE(round);
        const RunReport ran = wb.run(1000);
        EXPECT_EQ(ran.end, RunEnd::breakpoint);
        EXPECT_EQ(wb.machine().pc(), 1);
        EXPECT_EQ(wb.machine().reg(1), round);
        EXPECT_EQ(wb.machine().reg(2), round - 1);
        EXPECT_EQ(wb.selectedLine(), 2);
    }
    // Moved down by a line inserted above it, the breakpoint stays on its word.
    wb.editLines(0, 0, 1);
    // Nothing is assembled after the edit, so the stop is still at word 1 although its line is now
    // 3.
    EXPECT_TRUE(wb.breakpoints().has(3));
    EXPECT_EQ(wb.run(1000).end, RunEnd::breakpoint);
    EXPECT_EQ(wb.machine().pc(), 1);
    wb.clearBreakpoints();
    // The branch goes back to another word, not to itself, so nothing but the budget ends this
    // run.
    EXPECT_EQ(wb.run(1000).end, RunEnd::budget);
}

TEST(Workbench, RunToLineStopsAtTheLineOnceAndLeavesNoBreakpoint) {
    Workbench wb;
    ASSERT_TRUE(wb.assemble("top add r1 r1 #1\n add r2 r2 #1\n add r3 r3 #1\n b top").ok);
    RunReport ran = wb.runToLine(3, 1000);
    EXPECT_EQ(ran.end, RunEnd::breakpoint);
    EXPECT_EQ(ran.steps, 2U);
    EXPECT_EQ(wb.machine().pc(), 2);
    EXPECT_EQ(wb.selectedLine(), 3);
    EXPECT_FALSE(wb.breakpoints().oneShot());
    EXPECT_TRUE(wb.breakpoints().lines().empty());
    // The word a run starts on never stops it: once round the loop.
    ran = wb.runToLine(3, 1000);
    EXPECT_EQ(ran.steps, 4U);
    EXPECT_EQ(wb.machine().reg(3), 1);
    EXPECT_EQ(wb.run(50).end, RunEnd::budget);
}

/// A run of the self loop, driven as the window drives it, ten words in.
class RunLoop : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(wb.assemble(kSelfLoop).ok);
        const std::optional<Workbench::RunLoop> started = wb.pressRun();
        ASSERT_TRUE(started);
        // The fixture keeps its own copy, which the tests pass to runChunk and advance as the
        // outer loop.
        loop = *started;
        wb.runChunk(loop, 10);
    }

    Workbench wb;
    Workbench::RunLoop loop{};
};

TEST_F(RunLoop, ResetDuringARunDoesNotStopItAndTheLoopGoesOnFromOffsetOne) {
    wb.reset(); // from the events dispatched between two chunks
    EXPECT_EQ(wb.selectedLine(), 1);
    EXPECT_TRUE(wb.advance(loop));
    // The first advance after the reset moves PC from 0 to 1 without counting a step.
    EXPECT_EQ(wb.machine().pc(), 1);
    EXPECT_EQ(wb.state(), RunState::running);
    // The reset words are skipped while C is false.
    EXPECT_EQ(wb.runChunk(loop, 300).steps, 300U);
    EXPECT_TRUE(wb.advance(loop));
    // 301 mod 256 is 45: PC wraps at the end of program memory, and the second advance did not
    // move it. The position is 300 because the reset dropped the ten steps of SetUp.
    EXPECT_EQ(wb.machine().pc(), (1 + 300) % 256);
    EXPECT_EQ(wb.position(), 300U);
    EXPECT_FALSE(wb.pressRun());
    EXPECT_FALSE(wb.advance(loop));
    wb.endRun();
    EXPECT_EQ(wb.state(), RunState::idle);
}

TEST_F(RunLoop, ASecondRunClickAfterAStopNestsARunInsideTheFirst) {
    EXPECT_FALSE(wb.pressRun()); // Stop
    // With a stop already requested, pressRun starts a new run instead of asking again, and the
    // state returns to running.
    const std::optional<Workbench::RunLoop> inner = wb.pressRun();
    ASSERT_TRUE(inner);
    EXPECT_EQ(wb.state(), RunState::running);
    wb.runChunk(*inner, 10);
    EXPECT_TRUE(wb.advance(*inner));
    EXPECT_FALSE(wb.pressRun());
    EXPECT_FALSE(wb.advance(*inner));
    wb.endRun();
    // The outer loop is still on the stack; travel waits for it.
    EXPECT_TRUE(wb.running());
    EXPECT_FALSE(wb.stepBack());
    // The outer loop is told to end as well, but it needs its own endRun before the workbench
    // counts as not running.
    EXPECT_FALSE(wb.advance(loop));
    wb.endRun();
    EXPECT_FALSE(wb.running());
    EXPECT_EQ(wb.state(), RunState::idle);
    EXPECT_TRUE(wb.stepBack());
}

TEST(Workbench, HeadlessCommandsWaitForAnActiveLoop) {
    Workbench wb;
    EXPECT_EQ(wb.run(10).steps, 0U); // not assembled
    ASSERT_TRUE(wb.assemble("top add r1 r1 #1\n b top").ok);
    const std::optional<Workbench::RunLoop> loop = wb.pressRun();
    ASSERT_TRUE(loop);
    EXPECT_EQ(wb.run(10).steps, 0U);
    EXPECT_EQ(wb.step().steps, 0U);
    EXPECT_EQ(wb.position(), 0U);
    wb.runChunk(*loop, 1);
    wb.advance(*loop);
    // endRun closes the loop even though no stop was requested.
    wb.endRun();
    EXPECT_EQ(wb.run(10).steps, 10U);
}

TEST(Workbench, TravelAgreesWithAPlainRun) {
    // r2 starts at 1 and grows by 3, so in 16 bits it reaches zero after 21845 rounds (1 + 3 *
    // 21845 = 65536). Four words a round plus the mov make 87381 steps, within the budget of
    // 100000, before the illegal word is met.
    const char* source = " mov r2 #1\nloop add r1 r1 r2\n str r1 r1\n adds r2 r2 #3\n bne loop\n"
                         " equ #&e1c0";
    Workbench wb;
    ASSERT_TRUE(wb.assemble(source).ok);
    const RunReport ran = wb.run(100000);
    ASSERT_EQ(ran.end, RunEnd::illegal);
    const std::uint64_t length = wb.length();
    ASSERT_GT(length, 50U);
    for (const std::uint64_t target : {std::uint64_t{0}, std::uint64_t{17}, length - 1}) {
        SCOPED_TRACE(target);
        Workbench plain;
        ASSERT_TRUE(plain.assemble(source).ok);
        // A fresh workbench run for exactly target steps is the reference for the travelled one; a
        // target of 0 leaves it as assembled.
        plain.run(target);
        ASSERT_TRUE(wb.goTo(target));
        EXPECT_EQ(wb.machine(), plain.machine());
        EXPECT_TRUE(std::equal(wb.lcd().data(), wb.lcd().data() + LcdSurface::kPixelCount,
                               plain.lcd().data()));
        EXPECT_EQ(wb.texts(Base::binary), plain.texts(Base::binary));
        EXPECT_EQ(wb.selectedLine(), plain.selectedLine());
        // Returning to the end makes each target a journey backward, and shows that going back
        // does not shorten the recorded length.
        ASSERT_TRUE(wb.goTo(length));
    }
    EXPECT_TRUE(wb.stepBack());
    EXPECT_EQ(wb.position(), length - 1);
    EXPECT_FALSE(wb.goTo(length + 1));
    wb.setBreakpoint(3, true);
    // Position length - 1 stands before bne, word 4, so word 2 last came up two steps earlier, at
    // length - 3.
    const std::uint64_t back = wb.runBack();
    EXPECT_EQ(wb.position(), back);
    EXPECT_EQ(wb.machine().pc(), 2);
    EXPECT_EQ(wb.selectedLine(), 3);
}

} // namespace
} // namespace korin
