// The engines side by side on the same programs, and a plain C++ loop of the same work on the
// same memory for each program (the "native" rows, counted in the words the program runs for
// it). Items are words, so items_per_second compares directly across rows.
#include "assembler/assembled_program.h"
#include "debug/history.h"
#include "emulator/emulator.h"
#include "scalar.h"
#include "support/code_churn.h"
#include "support/pixel_loop.h"
#include "support/random_program.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace korin {
namespace {

/// Words per benchmark iteration: one batch run.
constexpr std::uint64_t kBatch = 1000000;

// Paints a gradient over the whole LCD, grey (column + row) / 2, over and over.
constexpr std::string_view kGradientSource = "        mov r5 #0\n"
                                             "pixel   swm r2 r5\n"
                                             "        swp r3 r5\n"
                                             "        swm r3 r3\n"
                                             "        add r3 r3 r2\n"
                                             "        lsr r3 r3\n"
                                             "        str r3 r5\n"
                                             "        adds r5 r5 #1\n"
                                             "        bne pixel\n"
                                             "        b pixel\n";

// Loads a pixel, adds 3 setting the flags, would clear it on a carry (a conditional word, which
// a grey level plus 3 never runs), stores it back and calls a routine on page 1.
constexpr std::string_view kMixedSource = "loop    ldr r1 r5\n"
                                          "        adds r1 r1 #3\n"
                                          "        movcs r1 #0\n"
                                          "        str r1 r5\n"
                                          "        bl far\n"
                                          "        adds r5 r5 #1\n"
                                          "        b loop\n"
                                          "        org #255\n"
                                          "        nop\n"
                                          "far     eor r2 r2 r1\n"
                                          "        ret\n";

void assembleInto(Emulator& emulator, std::string_view source) {
    emulator.resetMachine();
    if (std::holds_alternative<Diagnostic>(
            loadProgram(std::string(source), "bench", emulator.machine()))) {
        std::abort();
    }
}

/// Runs of kBatch words, one per iteration.
void timeRuns(benchmark::State& state, Emulator& emulator, const RunOptions& options = {},
              std::uint64_t batch = kBatch) {
    std::uint64_t steps = 0;
    for (auto _ : state) {
        steps += emulator.run(batch, options).steps;
    }
    benchmark::DoNotOptimize(emulator.machine().reg(0));
    state.SetItemsProcessed(static_cast<std::int64_t>(steps));
}

Emulator& onEngine(Emulator& emulator, Engine engine) {
    emulator.setEngine(engine);
    return emulator;
}

void pixelLoop(benchmark::State& state, Engine engine) {
    Emulator emulator;
    loadPixelLoop(onEngine(emulator, engine));
    timeRuns(state, emulator);
}

void gradient(benchmark::State& state, Engine engine) {
    Emulator emulator;
    assembleInto(onEngine(emulator, engine), kGradientSource);
    timeRuns(state, emulator);
}

void mixed(benchmark::State& state, Engine engine) {
    Emulator emulator;
    assembleInto(onEngine(emulator, engine), kMixedSource);
    timeRuns(state, emulator);
}

/// The machine's memory as the native loops use it: data memory and the LCD's pixels.
struct Memory {
    std::vector<Word> data = std::vector<Word>(kDataWords);
    std::vector<std::uint8_t> pixels = std::vector<std::uint8_t>(kDataWords, 255);
};

/// Counts the words the program would run and keeps the loop's results alive.
void timeNative(benchmark::State& state, const Memory& memory,
                std::uint64_t (*loop)(Memory&, std::uint64_t)) {
    Memory m = memory;
    std::uint64_t steps = 0;
    for (auto _ : state) {
        steps += loop(m, kBatch);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(steps));
}

// adds r0 r0 #1; str r0 r0; cmp r0 r1; bne loop (b loop once r0 reaches r1): 4 or 5 words.
KORIN_SCALAR std::uint64_t nativePixelLoop(Memory& m, std::uint64_t words) {
    static std::uint32_t r0 = 0;
    constexpr std::uint32_t r1 = 0xFFF0;
    std::uint64_t done = 0;
    KORIN_SCALAR_LOOP
    while (done < words) {
        r0 = (r0 + 1) & 0xFFFF;
        m.data[r0] = static_cast<Word>(r0);
        m.pixels[r0] = static_cast<std::uint8_t>(r0);
        done += r0 == r1 ? 5 : 4;
    }
    return done;
}

// The gradient's 8 words a pixel, and b pixel after the last one.
KORIN_SCALAR std::uint64_t nativeGradient(Memory& m, std::uint64_t words) {
    static std::uint32_t r5 = 0;
    std::uint64_t done = 0;
    KORIN_SCALAR_LOOP
    while (done < words) {
        const std::uint32_t grey = ((r5 & 255) + (r5 >> 8)) >> 1;
        m.data[r5] = static_cast<Word>(grey);
        m.pixels[r5] = static_cast<std::uint8_t>(grey);
        r5 = (r5 + 1) & 0xFFFF;
        done += r5 == 0 ? 9 : 8;
    }
    return done;
}

// The mixed loop's 9 words a round: load, add with carry, the conditional clear, store, the
// call and its return, the next address and the branch back.
KORIN_SCALAR std::uint64_t nativeMixed(Memory& m, std::uint64_t words) {
    static std::uint32_t r2 = 0;
    static std::uint32_t r5 = 0;
    std::uint64_t done = 0;
    KORIN_SCALAR_LOOP
    while (done < words) {
        std::uint32_t r1 = m.pixels[r5] + 3U;
        if (r1 > 0xFFFF) {
            r1 = 0;
        }
        m.data[r5] = static_cast<Word>(r1);
        m.pixels[r5] = static_cast<std::uint8_t>(r1);
        r2 ^= r1;
        r5 = (r5 + 1) & 0xFFFF;
        done += 9;
    }
    benchmark::DoNotOptimize(r2);
    return done;
}

// Breakpoints on words the loop never reaches: the marked entries cost nothing.
void breakpointsElsewhere(benchmark::State& state, Engine engine) {
    Emulator emulator;
    loadPixelLoop(onEngine(emulator, engine));
    for (int address = 100; address < 3584; address += 347) {
        emulator.setBreakpoint(address, true);
    }
    timeRuns(state, emulator);
}

// A breakpoint on the word that starts the loop over, hit once every 262 000 words: every
// hit ends a run and the next one starts there.
void breakpointHit(benchmark::State& state, Engine engine) {
    Emulator emulator;
    loadPixelLoop(onEngine(emulator, engine));
    emulator.setBreakpoint(4, true);
    timeRuns(state, emulator);
}

// The same breakpoint in a run that ignores breakpoints, as the history's replays do.
void breakpointIgnored(benchmark::State& state, Engine engine) {
    Emulator emulator;
    loadPixelLoop(onEngine(emulator, engine));
    emulator.setBreakpoint(1, true);
    timeRuns(state, emulator, RunOptions{.ignoreBreakpoints = true});
}

// The loop as the command line runs it, ending at a halting word: two of its five words write
// PC and are checked for it.
void stopAtHalt(benchmark::State& state, Engine engine) {
    Emulator emulator;
    loadPixelLoop(onEngine(emulator, engine));
    timeRuns(state, emulator, RunOptions{.stopAtHalt = true});
}

// Short runs of 1000 words: the cost of starting a run.
void shortRuns(benchmark::State& state, Engine engine) {
    Emulator emulator;
    loadPixelLoop(onEngine(emulator, engine));
    timeRuns(state, emulator, {}, 1000);
}

// Pixel provenance: every store also logs its step and word address.
void storeLog(benchmark::State& state, Engine engine) {
    Emulator emulator;
    loadPixelLoop(onEngine(emulator, engine));
    StoreLog log;
    std::uint64_t steps = 0;
    for (auto _ : state) {
        steps += emulator.run(kBatch, RunOptions{.storeLog = &log, .stepsBefore = steps}).steps;
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(steps));
}

// The window's Run with the history on: chunks of words, the last one left to the caller, the
// store log kept and snapshots taken as the run grows.
void history(benchmark::State& state, Engine engine) {
    Emulator emulator;
    loadPixelLoop(onEngine(emulator, engine));
    History recorder(emulator);
    std::uint64_t steps = 0;
    for (auto _ : state) {
        steps += recorder.run(kBatch, RunOptions{.last = LastAdvance::leaveToCaller}).steps;
        emulator.advancePC();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(steps));
}

// More code than a code buffer holds: 14 pages of stores entered at every offset in turn.
void codeChurn(benchmark::State& state, Engine engine) {
    Emulator emulator;
    loadCodeChurn(onEngine(emulator, engine));
    timeRuns(state, emulator);
}

// A jump to page 200, past the last, whose fill words are skipped from then on.
void highPage(benchmark::State& state, Engine engine) {
    Emulator emulator;
    assembleInto(onEngine(emulator, engine), " mov r0 #200\n swp r0 r0\n add pc r0 r1\n");
    timeRuns(state, emulator);
}

// Random programs of the engine tests, a new one every run: most end on an illegal word soon,
// many run on into pages past the last and skip their fill words to the end of the budget.
void randomPrograms(benchmark::State& state, Engine engine) {
    Emulator emulator;
    onEngine(emulator, engine);
    std::mt19937 rng(5);
    std::uint64_t steps = 0;
    for (auto _ : state) {
        emulator.resetMachine();
        randomProgram(rng, emulator.machine());
        steps += emulator.run(kBatch).steps;
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(steps));
}

// One word per call, as Step and the reference comparisons use the executor: the cost of a
// single word, fetch and decode included, apart from the batch runner's chunks.
void BM_PixelLoopSingleSteps(benchmark::State& state) {
    Emulator emulator;
    loadPixelLoop(emulator);
    std::uint64_t steps = 0;
    for (auto _ : state) {
        if (emulator.executeInstruction() != Outcome::illegal) {
            emulator.advancePC();
        }
        ++steps;
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(steps));
}
BENCHMARK(BM_PixelLoopSingleSteps);

void BM_Reset(benchmark::State& state) {
    Emulator emulator;
    for (auto _ : state) {
        emulator.resetMachine();
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_Reset);

/// Every program and every variant of a run, once per engine and, for the programs, once as
/// the native loop: NAME/ENGINE, side by side.
const bool kRegistered = [] {
    using EngineBench = void (*)(benchmark::State&, Engine);
    struct Program {
        const char* name;
        EngineBench run;
        std::uint64_t (*native)(Memory&, std::uint64_t);
    };
    const Program programs[] = {
        {"PixelLoop", pixelLoop, nativePixelLoop},
        {"Gradient", gradient, nativeGradient},
        {"Mixed", mixed, nativeMixed},
    };
    for (const Program& program : programs) {
        for (const Engine engine : availableEngines()) {
            benchmark::RegisterBenchmark(
                (std::string(program.name) + "/" + std::string(engineName(engine))).c_str(),
                program.run, engine);
        }
        benchmark::RegisterBenchmark((std::string(program.name) + "/native-c").c_str(),
                                     [native = program.native](benchmark::State& state) {
                                         timeNative(state, Memory{}, native);
                                     });
    }
    const std::pair<const char*, EngineBench> variants[] = {
        {"PixelLoopShortRuns", shortRuns},
        {"PixelLoopStopAtHalt", stopAtHalt},
        {"PixelLoopBreakpointsElsewhere", breakpointsElsewhere},
        {"PixelLoopBreakpointHit", breakpointHit},
        {"PixelLoopBreakpointIgnored", breakpointIgnored},
        {"PixelLoopStoreLog", storeLog},
        {"PixelLoopHistory", history},
        {"CodeChurn", codeChurn},
        {"HighPage", highPage},
        {"RandomPrograms", randomPrograms},
    };
    for (const auto& [name, run] : variants) {
        for (const Engine engine : availableEngines()) {
            benchmark::RegisterBenchmark(
                (std::string(name) + "/" + std::string(engineName(engine))).c_str(), run, engine);
        }
    }
    return true;
}();

} // namespace
} // namespace korin

BENCHMARK_MAIN();
