/*
 * Times a traced run of the pixel loop into a temporary file. An iteration covers the whole path:
 * a fresh machine, the assembly, opening the file, the run and closing it again.
 */
#include "assembler/assembler.h"
#include "cli/trace.h"
#include "support/pixel_loop.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <filesystem>
#include <unistd.h>

namespace korin {
namespace {

// `run --trace FILE`: every word run as a line of JSON written to a file.
void BM_TraceToFile(benchmark::State& state) {
    const auto steps = static_cast<std::uint64_t>(state.range(0));
    // The process id in the name keeps two benchmark processes running at once from writing to the
    // same file.
    const std::filesystem::path file = std::filesystem::temp_directory_path() /
                                       ("korin-trace-bench-" + std::to_string(::getpid()));
    std::uint64_t bytes = 0;
    for (auto _ : state) {
        Emulator emulator;
        emulator.resetMachine();
        assemble(kPixelLoopSource, emulator.machine());
        std::FILE* out = std::fopen(file.c_str(), "wb");
        if (out == nullptr) {
            state.SkipWithError("cannot create the trace file");
            break;
        }
        // A short write makes the callback return false. The chunk is counted before it is
        // written.
        const TraceResult result = runTraced(emulator, steps, [&](std::string_view chunk) {
            bytes += chunk.size();
            return std::fwrite(chunk.data(), 1, chunk.size(), out) == chunk.size();
        });
        // Closed before the result is looked at, so that the failure path does not leave the file
        // open.
        std::fclose(out);
        if (!result.written) {
            state.SkipWithError("cannot write the trace file");
            break;
        }
    }
    std::filesystem::remove(file);
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
    state.SetLabel("items = trace lines");
}
BENCHMARK(BM_TraceToFile)->Arg(10'000'000)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
} // namespace korin

BENCHMARK_MAIN();
