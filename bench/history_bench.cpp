#include "assembler/assembler.h"
#include "debug/history.h"
#include "support/pixel_loop.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <random>

namespace korin {
namespace {

// The window's Run with the history on: chunks of words, the last one left to the caller.
// Compare with BM_RunWithoutHistory; snapshots pile up over the benchmark's whole run.
void BM_RunWithHistory(benchmark::State& state) {
    Emulator emulator;
    loadPixelLoop(emulator);
    History history(emulator);
    std::uint64_t steps = 0;
    for (auto _ : state) {
        steps += history.run(1000000, RunOptions{.last = LastAdvance::leaveToCaller}).steps;
        emulator.advancePC();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(steps));
    state.counters["snapshot_MB"] = static_cast<double>(history.memoryBytes()) / 1e6;
}
BENCHMARK(BM_RunWithHistory);

void BM_RunWithoutHistory(benchmark::State& state) {
    Emulator emulator;
    loadPixelLoop(emulator);
    std::uint64_t steps = 0;
    for (auto _ : state) {
        steps += emulator.run(1000000, LastAdvance::leaveToCaller).steps;
        emulator.advancePC();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(steps));
}
BENCHMARK(BM_RunWithoutHistory);

// The store log alone, as the history keeps it: the part of its cost that every store pays.
void BM_RunLoggingStores(benchmark::State& state) {
    Emulator emulator;
    loadPixelLoop(emulator);
    StoreLog log;
    std::uint64_t steps = 0;
    for (auto _ : state) {
        steps += emulator
                     .run(1000000, RunOptions{.last = LastAdvance::leaveToCaller,
                                              .storeLog = &log,
                                              .stepsBefore = steps})
                     .steps;
        emulator.advancePC();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(steps));
}
BENCHMARK(BM_RunLoggingStores);

double millisecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

/// Paints in a scattered order: R1 and R2 step through the Fibonacci numbers mod 65536, and
/// every round stores R1 at address R2, so the last stores of the addresses follow no pattern
/// the snapshots could pack. The hard case for the history's memory.
void loadScatterLoop(Emulator& emulator) {
    emulator.resetMachine();
    assemble("      mov r1 #1\n"
             "      mov r2 #1\n"
             "loop  add r1 r1 r2\n"
             "      add r2 r2 r1\n"
             "      str r1 r2\n"
             "      b loop\n",
             emulator.machine());
}

// A run of N words (the first argument) of the pixel loop (second argument 0) or the scatter
// loop (1) without and with the history, then travel: the first step back, each further one,
// jumps to random steps, and the memory the history holds. The figures are the counters, in
// milliseconds and megabytes; "spacing" is that of the coarse snapshots at the end.
void BM_TravelAfterLongRun(benchmark::State& state) {
    const auto length = static_cast<std::uint64_t>(state.range(0));
    const auto load = state.range(1) == 0 ? loadPixelLoop : loadScatterLoop;
    for (auto _ : state) {
        Emulator emulator;
        load(emulator);
        auto start = std::chrono::steady_clock::now();
        emulator.run(length);
        const double plainMs = millisecondsSince(start);

        load(emulator);
        History history(emulator);
        start = std::chrono::steady_clock::now();
        history.run(length);
        const double runMs = millisecondsSince(start);

        start = std::chrono::steady_clock::now();
        history.stepBack();
        const double firstBackMs = millisecondsSince(start);

        constexpr int kBacks = 200;
        double worstBackMs = 0;
        start = std::chrono::steady_clock::now();
        for (int n = 0; n < kBacks; ++n) {
            const auto one = std::chrono::steady_clock::now();
            history.stepBack();
            worstBackMs = std::max(worstBackMs, millisecondsSince(one));
        }
        const double backMs = millisecondsSince(start) / kBacks;

        std::mt19937_64 rng(1);
        constexpr int kJumps = 20;
        double worstJumpMs = 0;
        start = std::chrono::steady_clock::now();
        for (int n = 0; n < kJumps; ++n) {
            const auto one = std::chrono::steady_clock::now();
            history.goTo(n == 0 ? 1000000000 % length : rng() % length);
            worstJumpMs = std::max(worstJumpMs, millisecondsSince(one));
        }
        const double jumpMs = millisecondsSince(start) / kJumps;

        // Steps back after a jump, from where the jump left close snapshots.
        start = std::chrono::steady_clock::now();
        for (int n = 0; n < kBacks; ++n) {
            const auto one = std::chrono::steady_clock::now();
            history.stepBack();
            worstBackMs = std::max(worstBackMs, millisecondsSince(one));
        }

        state.counters["plain_ms"] = plainMs;
        state.counters["history_ms"] = runMs;
        state.counters["first_back_ms"] = firstBackMs;
        state.counters["back_ms"] = backMs;
        state.counters["worst_back_ms"] = worstBackMs;
        state.counters["jump_ms"] = jumpMs;
        state.counters["worst_jump_ms"] = worstJumpMs;
        state.counters["history_MB"] = static_cast<double>(history.memoryBytes()) / 1e6;
        state.counters["spacing"] = static_cast<double>(history.spacing());
    }
}
BENCHMARK(BM_TravelAfterLongRun)
    ->Args({1000000000, 0})
    ->Args({1000000000, 1})
    ->Args({100000000000, 0})
    ->Args({100000000000, 1})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

} // namespace
} // namespace korin

BENCHMARK_MAIN();
