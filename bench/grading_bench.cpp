#include "grading/grader.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <string>
#include <thread>

namespace korin {
namespace {

constexpr int kSources = 1000;
constexpr int kCases = 10;
constexpr std::uint64_t kCaseSteps = 100'000;

/// A few dozen lines as a student hands them in: set-up, a subroutine and a pixel loop that
/// runs until the budget ends. Each source differs a little from the next.
std::string submission(int n) {
    // Appended piece by piece: GCC 12 warns falsely about a literal + string (-Wrestrict).
    std::string source = "start mov r1 #";
    source.append(std::to_string(n % 200));
    source += "\n      mov r2 #3\n      mov r3 #0\n";
    for (int line = 0; line < 20; ++line) {
        source.append("      add r4 r4 #").append(std::to_string((n + line) % 8)).append(" 'x\n");
    }
    source += "loop  adds r0 r0 #1\n"
              "      str r0 r0\n"
              "      bl paint\n"
              "      cmp r0 r1\n"
              "      bne loop\n"
              "      b loop\n"
              "paint eor r5 r0 r2\n"
              "      str r5 r3\n"
              "      ret\n";
    return source;
}

TestFile testFile() {
    TestFile tests;
    for (int c = 0; c < kCases; ++c) {
        TestCase test;
        test.name = std::string("case ").append(std::to_string(c));
        test.steps = kCaseSteps;
        test.given.assignments = {{InputName::r3, static_cast<std::uint16_t>(c)}};
        test.expect.outcome = ExpectedEnd::budget;
        test.expect.registers[2] = 3;
        tests.cases.push_back(std::move(test));
    }
    return tests;
}

double secondsToGrade(const std::vector<Submission>& submissions, const TestFile& tests,
                      unsigned threads) {
    const auto start = std::chrono::steady_clock::now();
    const auto results = grade(submissions, tests, {Base::decimal, false, threads});
    benchmark::DoNotOptimize(results.data());
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// `korin-cli test` on a course's worth of submissions: once on one thread, once on N threads (the
// argument; 0 for one per core). The ratio of the two throughputs to N shows how well grading
// scales: on a machine that others share, the smaller N show it best.
void BM_GradingScaling(benchmark::State& state) {
    std::vector<Submission> submissions;
    for (int n = 0; n < kSources; ++n) {
        submissions.push_back({std::string("s").append(std::to_string(n)), submission(n)});
    }
    const TestFile tests = testFile();
    const unsigned cores = state.range(0) > 0 ? static_cast<unsigned>(state.range(0))
                                              : std::max(1U, std::thread::hardware_concurrency());
    constexpr double steps = double{kSources} * kCases * kCaseSteps;
    double single = 0;
    double all = 0;
    for (auto _ : state) {
        single = secondsToGrade(submissions, tests, 1);
        all = secondsToGrade(submissions, tests, cores);
        state.SetIterationTime(single + all);
    }
    state.counters["threads"] = cores;
    state.counters["steps_per_s_1"] = steps / single;
    state.counters["steps_per_s_N"] = steps / all;
    state.counters["ratio"] = single / all / cores;
}
BENCHMARK(BM_GradingScaling)
    ->Arg(4)
    ->Arg(8)
    ->Arg(0)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

} // namespace
} // namespace korin

BENCHMARK_MAIN();
