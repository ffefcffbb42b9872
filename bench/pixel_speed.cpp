// The pixel loop's speed as a plain program, built natively and for WebAssembly alike, so that
// `make bench-wasm` can compare the two builds of the same code side by side. Prints one JSON
// object: the best words per second of each way of running, over the rounds asked for. The
// WebAssembly build is called round by round through pixelLoopSpeed instead, so that node has
// compiled the executor fully before it is timed.
#include "support/pixel_loop.h"
#include "workbench/workbench.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace korin {
namespace {

constexpr std::uint64_t kWords = 30'000'000;

/// Words per second of one call of `run`, which runs kWords words.
template <class Run> double wordsPerSecond(Run run) {
    const auto start = std::chrono::steady_clock::now();
    run();
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    return static_cast<double>(kWords) / took.count();
}

/// The executor's batch run, as the benchmarks of the emulator time it, on an engine.
double emulatorSpeed(Engine engine) {
    Emulator emulator;
    emulator.setEngine(engine);
    loadPixelLoop(emulator);
    return wordsPerSecond([&] { emulator.run(kWords); });
}

/// The workbench's Run, as the frontends call it: halting check and history included.
double workbenchSpeed() {
    Workbench workbench;
    workbench.assemble(kPixelLoopSource);
    workbench.emulator().machine().reg(1) = 0xFFF0;
    return wordsPerSecond([&] { workbench.run(kWords); });
}

} // namespace
} // namespace korin

/// Words per second of one run: way 0 the emulator's on its default engine, 1 the
/// workbench's, 2 the emulator's on the interpreter, 3 on the block engine.
extern "C" double pixelLoopSpeed(int way) {
    switch (way) {
    case 1:
        return korin::workbenchSpeed();
    case 2:
        return korin::emulatorSpeed(korin::Engine::interp);
    case 3:
        return korin::emulatorSpeed(korin::Engine::block);
    default:
        return korin::emulatorSpeed(korin::defaultEngine());
    }
}

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    double best[4] = {};
    for (int round = 0; round < rounds; ++round) {
        for (int way = 0; way < 4; ++way) {
            best[way] = std::max(best[way], pixelLoopSpeed(way));
        }
    }
    std::printf("{\"emulator\": %.0f, \"workbench\": %.0f, \"interp\": %.0f, \"block\": %.0f}\n",
                best[0], best[1], best[2], best[3]);
    return 0;
}
