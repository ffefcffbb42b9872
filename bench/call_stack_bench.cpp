#include "assembler/assembler.h"
#include "debug/call_stack.h"

#include <benchmark/benchmark.h>
#include <chrono>

namespace korin {
namespace {

double millisecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

// The call stack after a run of N words (the first argument) of a program with no call (second
// argument 0), a call every four words (1), every 68 words (2), or every 196 611 words, each
// painting the whole LCD (3): the run in the
// history, then the follower's catching up with it in the pieces a session asks for
// (follow_ms, as after a long Run; compare with run_ms), then a step back (back_us, read from
// the log) and the step forward again.
void BM_CallStackAfterLongRun(benchmark::State& state) {
    const auto words = static_cast<std::uint64_t>(state.range(0));
    const char* programs[] = {
        "loop add r1 r1 #1\n str r1 r1\n b loop\n",
        "loop bl sub\n b loop\nsub add r1 r1 #1\n ret\n",
        "loop bl sub\n b loop\nsub mov r2 #16\nnext str r1 r2\n subs r2 r0 r2\n bne next\n ret\n",
        "loop bl sub\n b loop\nsub mov r5 #0\nnext str r4 r5\n adds r5 r5 #1\n bne next\n ret\n",
    };
    double run = 0;
    double follow = 0;
    double back = 0;
    for (auto _ : state) {
        Emulator emulator;
        emulator.resetMachine();
        assemble(programs[state.range(1)], emulator.machine());
        emulator.machine().reg(0) = 1;
        History history(emulator);
        CallStack calls;
        auto start = std::chrono::steady_clock::now();
        history.run(words);
        run += millisecondsSince(start);
        const auto frames = [&] {
            while (!calls.update(history, emulator.machine(), CallStack::kPiece)) {
            }
            benchmark::DoNotOptimize(calls.frames().size());
        };
        start = std::chrono::steady_clock::now();
        frames();
        follow += millisecondsSince(start);
        start = std::chrono::steady_clock::now();
        history.stepBack();
        frames();
        history.run(1);
        frames();
        back += millisecondsSince(start) * 1000;
    }
    const auto n = static_cast<double>(state.iterations());
    state.counters["run_ms"] = run / n;
    state.counters["follow_ms"] = follow / n;
    state.counters["back_us"] = back / n;
}
BENCHMARK(BM_CallStackAfterLongRun)
    ->Args({100'000'000, 0})
    ->Args({100'000'000, 1})
    ->Args({100'000'000, 2})
    ->Args({100'000'000, 3})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

} // namespace
} // namespace korin

BENCHMARK_MAIN();
