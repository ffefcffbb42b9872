#include "assembler/assembler.h"
#include "cli/options.h"
#include "cli/tool.h"
#include "emulator/emulator.h"
#include "support/pixel_loop.h"

#include <benchmark/benchmark.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>
#include <vector>

namespace korin {
namespace {

std::string writeSource() {
    const std::filesystem::path file = std::filesystem::temp_directory_path() /
                                       ("korin-cli-bench-" + std::to_string(::getpid()) + ".txt");
    std::ofstream(file, std::ios::binary) << kPixelLoopSource;
    return file.string();
}

/// Runs the tool with `args` on the pixel loop (SOURCE is replaced by its file) every iteration.
void runToolOnPixelLoop(benchmark::State& state, std::vector<std::string> args) {
    const std::string source = writeSource();
    const std::string trace = source + ".jsonl";
    std::vector<std::string_view> views;
    for (std::string& arg : args) {
        arg = arg == "SOURCE" ? source : arg == "TRACE" ? trace : arg;
        views.emplace_back(arg);
    }
    for (auto _ : state) {
        std::ostringstream out;
        std::ostringstream err;
        if (runTool(views, out, err) != 0) {
            state.SkipWithError(err.str().c_str());
            break;
        }
        benchmark::DoNotOptimize(out.str());
    }
    std::filesystem::remove(source);
    std::filesystem::remove(trace);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// Everything `korin-cli run` does after the process has started: read, assemble, run, print.
void BM_CliRun(benchmark::State& state) {
    runToolOnPixelLoop(state,
                       {"run", "SOURCE", "--steps", std::to_string(state.range(0)), "--json"});
}
BENCHMARK(BM_CliRun)->Arg(1000)->Arg(10000000)->Unit(benchmark::kMillisecond);

// `run --trace`: every word run becomes a line of the trace file, written as the run goes.
void BM_CliTrace(benchmark::State& state) {
    runToolOnPixelLoop(state, {"run", "SOURCE", "--steps", std::to_string(state.range(0)), "--json",
                               "--trace", "TRACE"});
}
BENCHMARK(BM_CliTrace)->Arg(1000000)->Unit(benchmark::kMillisecond);

// The command line alone: what CLI11 and the value checks cost on every call.
void BM_ParseArguments(benchmark::State& state) {
    const std::string_view args[] = {"run",  "p.txt",   "--steps",  "1000",   "--json", "--set",
                                     "r1=5", "--pixel", "0x0100=7", "--base", "hex"};
    for (auto _ : state) {
        benchmark::DoNotOptimize(parseArguments(args));
    }
}
BENCHMARK(BM_ParseArguments);

// The same program assembled and run in one batch call, without the tool around it.
void BM_BatchRun(benchmark::State& state) {
    const auto steps = static_cast<std::uint64_t>(state.range(0));
    for (auto _ : state) {
        Emulator emulator;
        emulator.resetMachine();
        assemble(kPixelLoopSource, emulator.machine());
        benchmark::DoNotOptimize(emulator.run(steps).steps);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_BatchRun)->Arg(1000)->Arg(10000000)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace korin

BENCHMARK_MAIN();
