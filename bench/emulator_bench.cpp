#include "emulator/emulator.h"
#include "support/pixel_loop.h"

#include <benchmark/benchmark.h>

namespace korin {
namespace {

/// Runs of `batch` words each, one per iteration, from the emulator as its benchmark set it up.
void timeRuns(benchmark::State& state, Emulator& emulator, std::uint64_t batch,
              const RunOptions& options = {}) {
    std::uint64_t steps = 0;
    for (auto _ : state) {
        steps += emulator.run(batch, options).steps;
    }
    benchmark::DoNotOptimize(emulator.machine().reg(0));
    state.SetItemsProcessed(static_cast<std::int64_t>(steps));
}

void BM_PixelLoop(benchmark::State& state) {
    Emulator emulator;
    loadPixelLoop(emulator);
    timeRuns(state, emulator, static_cast<std::uint64_t>(state.range(0)));
}
BENCHMARK(BM_PixelLoop)->Arg(1000)->Arg(1000000);

// The same loop as the command line runs it, ending at a halting word: two of its five words
// write PC and are checked for it.
void BM_PixelLoopStopAtHalt(benchmark::State& state) {
    Emulator emulator;
    loadPixelLoop(emulator);
    timeRuns(state, emulator, 1000000, RunOptions{.stopAtHalt = true});
}
BENCHMARK(BM_PixelLoopStopAtHalt);

// Breakpoints on words the loop never reaches: the marked decode entries cost nothing.
void BM_PixelLoopBreakpointsElsewhere(benchmark::State& state) {
    Emulator emulator;
    loadPixelLoop(emulator);
    for (int address = 100; address < 3584; address += 347) {
        emulator.setBreakpoint(address, true);
    }
    timeRuns(state, emulator, 1000000);
}
BENCHMARK(BM_PixelLoopBreakpointsElsewhere);

// A breakpoint on the word that starts the loop over, hit once every 262 000 words: every
// hit ends a run and the next one starts there.
void BM_PixelLoopBreakpointHit(benchmark::State& state) {
    Emulator emulator;
    loadPixelLoop(emulator);
    emulator.setBreakpoint(4, true);
    timeRuns(state, emulator, 1000000);
}
BENCHMARK(BM_PixelLoopBreakpointHit);

// Pixel provenance: every store also logs its step and word address.
void BM_PixelLoopStoreLog(benchmark::State& state) {
    Emulator emulator;
    loadPixelLoop(emulator);
    StoreLog log;
    std::uint64_t steps = 0;
    for (auto _ : state) {
        steps += emulator.run(1000000, RunOptions{.storeLog = &log, .stepsBefore = steps}).steps;
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(steps));
}
BENCHMARK(BM_PixelLoopStoreLog);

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

} // namespace
} // namespace korin

BENCHMARK_MAIN();
