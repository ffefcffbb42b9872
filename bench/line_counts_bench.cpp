#include "assembler/assembler.h"
#include "debug/line_counts.h"
#include "support/pixel_loop.h"

#include <array>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdlib>
#include <random>

namespace korin {
namespace {

double millisecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

/// Nested loops: an inner countdown of 200 rounds that a conditional branch closes, an outer
/// loop for ever.
void loadNestedLoops(Emulator& emulator) {
    emulator.resetMachine();
    if (assemble("outer mov r1 #200\n"
                 "inner subs r1 r1 #1\n"
                 "      add r2 r2 r1\n"
                 "      bne inner\n"
                 "      add r3 r3 #1\n"
                 "      b outer\n",
                 emulator.machine())
            .error) {
        std::abort();
    }
}

/// Paints pixel r1 with r1 for ever: a loop closed by an unconditional branch, which a batch of
/// the counting runs through.
void loadPainterLoop(Emulator& emulator) {
    emulator.resetMachine();
    if (assemble("     mov r1 #0\nloop str r1 r1\n     add r1 r1 #1\n     b loop\n",
                 emulator.machine())
            .error) {
        std::abort();
    }
}

// A run of N words (the first argument) through the history, of the pixel loop (second
// argument 0), the nested loops (1) or the painter (2), side by side with counting the lines up to
// its end, and then what the counts of a travel cost: a step back, each further one, jumps to
// random steps. The counters are in milliseconds, "count_ratio" is counting's time over the run's,
// and "checkpoint_MB" what the counts' checkpoints hold.
void BM_CountAfterRun(benchmark::State& state) {
    const auto length = static_cast<std::uint64_t>(state.range(0));
    const std::array loads{loadPixelLoop, loadNestedLoops, loadPainterLoop};
    const auto load = loads.at(static_cast<std::size_t>(state.range(1)));
    for (auto _ : state) {
        Emulator emulator;
        load(emulator);
        History history(emulator);
        auto start = std::chrono::steady_clock::now();
        history.run(length);
        const double runMs = millisecondsSince(start);

        LineCounter counter;
        start = std::chrono::steady_clock::now();
        while (!counter.update(history, emulator, std::uint64_t{1} << 16)) {
        }
        const double countMs = millisecondsSince(start);

        const auto travelled = [&](auto move) {
            const auto one = std::chrono::steady_clock::now();
            move();
            while (!counter.update(history, emulator, std::uint64_t{1} << 16)) {
            }
            return millisecondsSince(one);
        };
        const double firstBackMs = travelled([&] { history.stepBack(); });
        constexpr int kBacks = 100;
        double backMs = 0;
        for (int n = 0; n < kBacks; ++n) {
            backMs += travelled([&] { history.stepBack(); }) / kBacks;
        }
        std::mt19937_64 rng(1);
        constexpr int kJumps = 20;
        double jumpMs = 0;
        for (int n = 0; n < kJumps; ++n) {
            jumpMs += travelled([&] { history.goTo(rng() % length); }) / kJumps;
        }
        state.counters["run_ms"] = runMs;
        state.counters["count_ms"] = countMs;
        state.counters["count_ratio"] = countMs / runMs;
        state.counters["first_back_ms"] = firstBackMs;
        state.counters["back_ms"] = backMs;
        state.counters["jump_ms"] = jumpMs;
        state.counters["checkpoint_MB"] = static_cast<double>(counter.checkpointBytes()) / 1e6;
    }
}
BENCHMARK(BM_CountAfterRun)
    ->Args({100000000, 0})
    ->Args({100000000, 1})
    ->Args({100000000, 2})
    ->Args({1000000000, 0})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

} // namespace
} // namespace korin

BENCHMARK_MAIN();
