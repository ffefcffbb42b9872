#include "assembler/assembler.h"
#include "editor/live_check.h"
#include "editor/syntax_spans.h"

#include <benchmark/benchmark.h>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace korin {
namespace {

std::string label(int address) {
    return std::string("l").append(std::to_string(address));
}

void addLine(std::string& source, std::initializer_list<std::string_view> parts) {
    for (const std::string_view part : parts) {
        source.append(part);
    }
    source.append("\r\n");
}

/// A program that fills all of program memory: sixteen data words with labels for ldr and str,
/// then a label every eight lines and, in each group of eight, a conditional branch back into
/// the first page, a linked branch anywhere, loads, stores, immediates and comments.
std::string largestProgram() {
    std::string source;
    for (int address = 0; address < 16; ++address) {
        const std::string n = std::to_string(address);
        addLine(source, {"d", n, " equ #", n});
    }
    for (int address = 16; address < kProgramWords; ++address) {
        const int group = (address - 16) / 8;
        switch ((address - 16) % 8) {
        case 0:
            addLine(source, {label(address), " add r1 r2 r3 'sum"});
            break;
        case 1:
            addLine(source, {"  ldr r1 d", std::to_string(address % 16)});
            break;
        case 2:
            addLine(source, {"  subs r4 r4 #1"});
            break;
        case 3:
            addLine(source, {"  bne ", label(16 + 8 * (group % 60))});
            break;
        case 4:
            addLine(source, {"  mov r5 #&7f"});
            break;
        case 5:
            addLine(source, {"  streq r2 d", std::to_string(address % 8)});
            break;
        case 6:
            addLine(source, {"  bl ", label(16 + 8 * (group * 7 % 254))});
            break;
        default:
            addLine(source, {"  cmp r1 #12 / test"});
            break;
        }
    }
    return source;
}

void BM_AssembleLargestProgram(benchmark::State& state) {
    const std::string source = largestProgram();
    Machine machine;
    resetMachine(machine);
    // Pass one rewrites every word, so the machine needs no reset between runs.
    if (const auto result = assemble(source, machine); result.error) {
        state.SkipWithError(result.error->message.c_str());
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(assemble(source, machine));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kProgramWords);
}
BENCHMARK(BM_AssembleLargestProgram)->Unit(benchmark::kMicrosecond);

// The editor's check after typing stops: the whole text assembled into a scratch machine.
void BM_LiveCheckLargestProgram(benchmark::State& state) {
    const std::string source = largestProgram();
    LiveChecker checker;
    if (const LiveStatus status = checker.check(source); status.errorLine != 0) {
        state.SkipWithError(status.text.c_str());
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(checker.check(source));
    }
    state.SetItemsProcessed(state.iterations() * kProgramWords);
}
BENCHMARK(BM_LiveCheckLargestProgram)->Unit(benchmark::kMicrosecond);

// Colouring every line, as an editor does when the whole text is loaded.
void BM_ClassifyLargestProgram(benchmark::State& state) {
    const std::string source = largestProgram();
    std::vector<std::string_view> lines;
    for (std::size_t start = 0; start < source.size();) {
        const std::size_t end = source.find("\r\n", start);
        lines.push_back(std::string_view(source).substr(start, end - start));
        start = end + 2;
    }
    for (auto _ : state) {
        for (const std::string_view line : lines) {
            benchmark::DoNotOptimize(classifyLine(line));
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(lines.size()));
}
BENCHMARK(BM_ClassifyLargestProgram)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace korin

BENCHMARK_MAIN();
