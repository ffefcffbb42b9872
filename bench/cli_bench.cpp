#include "assembler/assembler.h"
#include "cli/options.h"
#include "cli/tool.h"
#include "emulator/emulator.h"
#include "support/pixel_loop.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <sstream>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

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

// `korin-cli test` with 50 cases on a source whose second line holds a token of 60 MiB, as a
// process of its own: the peak memory of that process, its time and the size of its JUnit
// report. The source is assembled once for all the cases, and the messages quote the token's
// first characters only, so memory stays near twice the source and the report small.
void BM_TestLongToken(benchmark::State& state) {
    namespace fs = std::filesystem;
    const fs::path dir =
        fs::temp_directory_path() / ("korin-cli-bench-long-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const std::string source = (dir / "long.txt").string();
    const std::string tests = (dir / "long.toml").string();
    const std::string report = (dir / "report.xml").string();
    std::ofstream(source, std::ios::binary)
        << "      mov r1 #1\n      mov r2 #" << std::string(std::size_t{60} << 20, '7') << "\n";
    {
        std::ofstream toml(tests, std::ios::binary);
        for (int n = 0; n < 50; ++n) {
            toml << "[[case]]\nname = \"case " << n << "\"\nexpect.r1 = 1\n";
        }
    }
    const char* argv[] = {KORIN_CLI,     "test",     source.c_str(), "--tests",
                          tests.c_str(), "--report", "junit",        nullptr};
    for (auto _ : state) {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, report.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        const auto start = std::chrono::steady_clock::now();
        pid_t pid = -1;
        const int spawned = posix_spawn(&pid, KORIN_CLI, &actions, nullptr,
                                        const_cast<char* const*>(argv), environ);
        posix_spawn_file_actions_destroy(&actions);
        int status = 0;
        rusage usage{};
        if (spawned != 0 || ::wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) ||
            WEXITSTATUS(status) != 1) {
            state.SkipWithError("korin-cli test did not fail its cases as expected");
            break;
        }
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(seconds);
        state.counters["peak_MB"] = static_cast<double>(usage.ru_maxrss) / 1024;
        state.counters["seconds"] = seconds;
        state.counters["report_KB"] = static_cast<double>(fs::file_size(report)) / 1024;
    }
    fs::remove_all(dir);
}
BENCHMARK(BM_TestLongToken)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
} // namespace korin

BENCHMARK_MAIN();
