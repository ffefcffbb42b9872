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

double millisecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

// A run of 10^9 words without and with the history, then travel: the first step back, each
// further one, jumps to random steps, and the memory the history holds. The figures are the
// counters, in milliseconds and megabytes.
void BM_TravelAfterLongRun(benchmark::State& state) {
    for (auto _ : state) {
        constexpr std::uint64_t kLength = 1000000000;
        Emulator emulator;
        loadPixelLoop(emulator);
        auto start = std::chrono::steady_clock::now();
        emulator.run(kLength);
        const double plainMs = millisecondsSince(start);

        loadPixelLoop(emulator);
        History history(emulator);
        start = std::chrono::steady_clock::now();
        history.run(kLength);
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
            history.goTo(rng() % kLength);
            worstJumpMs = std::max(worstJumpMs, millisecondsSince(one));
        }
        const double jumpMs = millisecondsSince(start) / kJumps;

        state.counters["plain_1e9_ms"] = plainMs;
        state.counters["history_1e9_ms"] = runMs;
        state.counters["first_back_ms"] = firstBackMs;
        state.counters["back_ms"] = backMs;
        state.counters["worst_back_ms"] = worstBackMs;
        state.counters["jump_ms"] = jumpMs;
        state.counters["worst_jump_ms"] = worstJumpMs;
        state.counters["history_MB"] = static_cast<double>(history.memoryBytes()) / 1e6;
    }
}
BENCHMARK(BM_TravelAfterLongRun)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace korin

BENCHMARK_MAIN();
