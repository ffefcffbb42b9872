/*
 * Checks the instruction trace, one JSON object per line, against stepping an emulator by hand and
 * against the batch runner. Each comparison assembles the same source into two emulators, traces
 * one through a sink that gathers the text, and compares step counts and whole machines at the
 * end. The last test uses a sink that refuses its text.
 */
#include "assembler/assembler.h"
#include "cli/trace.h"

#include <gtest/gtest.h>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

namespace korin {
namespace {

using Json = nlohmann::json;

// Stores through a register and an immediate, a skipped and a taken branch, and at last a write
// to PC into page 1, whose fill word is illegal with C set.
constexpr std::string_view kProgram = "start mov r1 #200\n"
                                      "      str r1 r1\n"
                                      "      strs r1 #12\n"
                                      "      beq start\n"
                                      "      mov r2 #1\n"
                                      "      lsl r2 r2\n"
                                      "      cmp r2 #8\n"
                                      "      bne x\n"
                                      "      mov pc #255\n"
                                      "x     add r2 r2 r2\n"
                                      "      mov r3 #-1\n"
                                      "      adds r3 r3 #1\n"
                                      "      add pc r1 r1\n";

// The reset comes first because assembling writes the program into the machine. An assembly error
// fails the test without ending it, so the emulator is returned either way.
std::unique_ptr<Emulator> assembled(std::string_view source) {
    auto emulator = std::make_unique<Emulator>();
    emulator->resetMachine();
    const AssemblyResult result = assemble(source, emulator->machine());
    EXPECT_FALSE(result.error);
    return emulator;
}

// Joins the chunks in order, so callers need not know where the tracer splits its text. The run's
// end and step count come back through result.
std::string trace(Emulator& emulator, std::uint64_t steps, TraceResult& result) {
    std::string text;
    result = runTraced(emulator, steps, [&](std::string_view chunk) {
        text += chunk;
        return true;
    });
    return text;
}

TEST(Trace, AgreesWithSingleSteps) {
    // r1 holds 200, so the closing add writes 400 to PC, beyond the 256 words of page 0. Just
    // before that, adding 1 to 0xFFFF in r3 sets C, which makes the fill word reached there
    // illegal.
    auto traced = assembled(kProgram);
    auto stepped = assembled(kProgram);
    TraceResult result;
    std::istringstream lines(trace(*traced, 1000, result));
    EXPECT_EQ(result.run.end, RunEnd::illegal);
    EXPECT_TRUE(result.written);

    // A live reference: checks above executeInstruction see the state before the word, those below
    // it the state after.
    const Machine& m = stepped->machine();
    std::string line;
    std::uint64_t step = 0;
    int stores = 0;
    while (std::getline(lines, line)) {
        const Json json = Json::parse(line);
        ++step;
        EXPECT_EQ(json["step"], step);
        EXPECT_EQ(json["page"], m.progPage);
        EXPECT_EQ(json["pc"], m.pcOffset());
        EXPECT_EQ(json["word"], m.wordAtPC());
        if (m.lineAtPC() > 0) {
            EXPECT_EQ(json["line"], m.lineAtPC());
        } else {
            EXPECT_TRUE(json["line"].is_null());
        }
        // Copied because the step changes the display in place; a line without a store must leave
        // all 65536 pixels as they were.
        const std::vector<std::uint8_t> before(stepped->lcd().data(),
                                               stepped->lcd().data() + 65536);
        const Outcome outcome = stepped->executeInstruction();
        if (outcome != Outcome::illegal) {
            stepped->advancePC();
        }
        // Indexed by the enum's value, so the order here must match that of Outcome.
        static constexpr const char* kOutcomes[] = {"executed", "skipped", "illegal"};
        EXPECT_EQ(json["outcome"], kOutcomes[static_cast<int>(outcome)]);
        for (int r = 0; r < 8; ++r) {
            EXPECT_EQ(json["r"][static_cast<std::size_t>(r)], m.reg(r)) << line;
        }
        EXPECT_EQ(json["z"], m.zFlag);
        EXPECT_EQ(json["c"], m.cFlag);
        // A line has nine fields, and store is the tenth when the word wrote to memory.
        EXPECT_EQ(json.size(), json.contains("store") ? 10U : 9U);
        if (json.contains("store")) {
            ++stores;
            const std::uint16_t address = json["store"]["address"];
            const Word value = json["store"]["value"];
            EXPECT_EQ(m.dataMem[address], value);
            EXPECT_EQ(stepped->lcd().load(address), value & 255);
        } else {
            EXPECT_TRUE(std::equal(before.begin(), before.end(), stepped->lcd().data())) << line;
        }
    }
    EXPECT_EQ(stores, 2);
    EXPECT_EQ(step, result.run.steps + 1); // the illegal word has its line but is not counted
    EXPECT_EQ(traced->machine(), stepped->machine());
}

TEST(Trace, StopsAtTheBudgetAsTheBatchRunnerDoes) {
    constexpr std::string_view loop = "loop adds r0 r0 #1\n b loop\n";
    auto traced = assembled(loop);
    auto batch = assembled(loop);
    TraceResult result;
    // The odd budget ends on the adds: after 1,000,000 whole rounds it runs once more, leaving
    // 1,000,001 mod 65536 = 16961 in r0.
    const std::string text = trace(*traced, 2'000'001, result);
    const RunResult run = batch->run(2'000'001);
    EXPECT_EQ(result.run.end, run.end);
    EXPECT_EQ(result.run.steps, run.steps);
    EXPECT_EQ(traced->machine(), batch->machine());
    ASSERT_EQ(std::count(text.begin(), text.end(), '\n'), 2'000'001);
    // The search starts before the final line end, which would otherwise be the one found.
    const std::size_t last = text.rfind('\n', text.size() - 2) + 1;
    const Json json = Json::parse(text.substr(last));
    EXPECT_EQ(json["step"], 2'000'001);
    EXPECT_EQ(json["word"], 0x0A08); // adds r0 r0 #1
    EXPECT_EQ(json["line"], 1);
    for (int r = 0; r < 8; ++r) {
        EXPECT_EQ(json["r"][static_cast<std::size_t>(r)], batch->machine().reg(r));
    }
}

TEST(Trace, EndsWhereTheBatchRunnerFindsAHalt) {
    struct Case {
        const char* source;
        RunEnd end;
    };
    // Reset leaves Z true and C clear, so in the last case bne is skipped and the fill words after
    // it do not end the run as illegal.
    const Case cases[] = {
        {" mov r1 #3\nend b end\n", RunEnd::halted},
        {"self beq self\n", RunEnd::halted},                      // Z is true after reset
        {" mov r6 #9\n bl self\nself bl self\n", RunEnd::halted}, // once r6 holds its offset
        {" mov r1 #5\n str pc pc\n", RunEnd::halted},             // once the cell and pixel hold PC
        {"a b c\nc b a\n", RunEnd::budget},                       // two words that take turns
        {"a bne a\n", RunEnd::budget},                            // its condition fails
    };
    for (const Case& c : cases) {
        auto traced = assembled(c.source);
        auto batch = assembled(c.source);
        TraceResult result;
        const std::string text = trace(*traced, 1000, result);
        // The batch runner must be asked to stop at a halt; runTraced does so without an option.
        const RunResult run = batch->run(1000, RunOptions{.stopAtHalt = true});
        EXPECT_EQ(result.run.end, c.end) << c.source;
        EXPECT_EQ(run.end, c.end) << c.source;
        EXPECT_EQ(result.run.steps, run.steps) << c.source;
        // The halting word is counted and has its line, so lines equal steps, unlike in a run that
        // ends on an illegal word.
        EXPECT_EQ(static_cast<std::uint64_t>(std::count(text.begin(), text.end(), '\n')), run.steps)
            << c.source;
        EXPECT_EQ(traced->machine(), batch->machine()) << c.source;
    }
}

TEST(Trace, AFailingSinkStopsTheRun) {
    auto emulator = assembled("loop b loop\n");
    int calls = 0;
    const TraceResult result = runTraced(*emulator, 10'000'000, [&](std::string_view) {
        // False tells the tracer that the text was not taken, which the result reports through
        // written.
        ++calls;
        return false;
    });
    EXPECT_FALSE(result.written);
    EXPECT_EQ(calls, 1);
    EXPECT_LT(result.run.steps, 10'000'000U);
}

} // namespace
} // namespace korin
