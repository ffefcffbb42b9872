#include "grading/grader.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <fstream>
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

/// The seconds to grade on one thread and on N (the argument), side by side in each iteration,
/// summed over the iterations; the counters "threads" and "ratio" (of linear) set.
std::pair<double, double> sideBySide(benchmark::State& state,
                                     const std::vector<Submission>& submissions,
                                     const TestFile& tests) {
    const auto threads = static_cast<unsigned>(state.range(0));
    double single = 0;
    double all = 0;
    for (auto _ : state) {
        const double one = secondsToGrade(submissions, tests, 1);
        const double many = secondsToGrade(submissions, tests, threads);
        state.SetIterationTime(one + many);
        single += one;
        all += many;
    }
    state.counters["threads"] = threads;
    state.counters["ratio"] = single / all / threads;
    const auto iterations = static_cast<double>(state.iterations());
    return {single / iterations, all / iterations};
}

/// A short program as most exercises have them: a loop of some hundred steps that paints, then
/// the end loop.
std::string smallSubmission(int n) {
    std::string source = "      mov r2 #";
    source.append(std::to_string(n % 8));
    source += "\nloop  add r2 r2 #1\n      str r2 r3\n      subs r1 r1 #1\n      bne loop\n"
              "end   b end\n";
    return source;
}

/// 200 small submissions of 10 cases each, ending within a few hundred steps, where what
/// grading costs apart from running words (reading, assembling, starting each case) weighs
/// most: on one thread and on N (the argument) side by side. The goal is a ratio of at least
/// 0.7 of linear.
void BM_GradingSmallSubmissions(benchmark::State& state) {
    constexpr int kSmall = 200;
    std::vector<Submission> submissions;
    for (int n = 0; n < kSmall; ++n) {
        submissions.push_back({std::string("s").append(std::to_string(n)), smallSubmission(n)});
    }
    TestFile tests;
    for (int c = 0; c < 10; ++c) {
        TestCase test;
        test.name = std::string("case ").append(std::to_string(c));
        test.steps = 1000;
        test.given.assignments = {{InputName::r1, static_cast<std::uint16_t>(100 + c)},
                                  {InputName::r3, static_cast<std::uint16_t>(0x100 + c)}};
        test.expect.outcome = ExpectedEnd::halted;
        tests.cases.push_back(std::move(test));
    }
    const auto [single, all] = sideBySide(state, submissions, tests);
    state.counters["ms_1"] = single * 1000;
    state.counters["ms_N"] = all * 1000;
    state.counters["us_per_case_1"] = single * 1e6 / (kSmall * 10);
}
BENCHMARK(BM_GradingSmallSubmissions)->Arg(4)->Arg(8)->Arg(15)->Iterations(20)->UseManualTime();

/// One submission that never ends, with 15 cases: on N threads its cases run side by side.
void BM_GradingOneLongSubmission(benchmark::State& state) {
    const std::vector<Submission> submissions{
        {"forever.txt", std::string("loop add r1 r1 #1\n     b loop\n")}};
    TestFile tests;
    for (int c = 0; c < 15; ++c) {
        TestCase test;
        test.name = std::string("case ").append(std::to_string(c));
        test.steps = 50'000'000;
        test.expect.outcome = ExpectedEnd::halted;
        tests.cases.push_back(std::move(test));
    }
    const auto [single, all] = sideBySide(state, submissions, tests);
    state.counters["s_1"] = single;
    state.counters["s_N"] = all;
}
BENCHMARK(BM_GradingOneLongSubmission)->Arg(15)->Iterations(1)->UseManualTime();

/// The peak of this process's resident memory since the last reset, in MiB (Linux's VmHWM).
double peakMiB() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with("VmHWM:")) {
            return std::stod(line.substr(6)) / 1024;
        }
    }
    return 0;
}

/// Starts a new peak of resident memory at what is resident now.
void resetPeak() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

/// 12 sources of 24 MiB each, read (made) when their turn comes, as korin-cli test reads its
/// files: the peak of resident memory above what was resident before, on one thread and on N.
/// A source's text goes once assembled, so the peak is some sources' worth, not all 12.
void BM_GradingLargeSourcesMemory(benchmark::State& state) {
    constexpr std::size_t kLarge = 12;
    const auto load = [](std::size_t n) {
        std::string text = "      mov r1 #" + std::to_string(n % 8) + "\nend   b end\n";
        text.append(std::size_t{24} << 20, '\n');
        return Submission{std::string("large").append(std::to_string(n)), std::move(text)};
    };
    TestFile tests;
    TestCase test;
    test.name = "ends";
    test.expect.outcome = ExpectedEnd::halted;
    tests.cases.push_back(test);
    const auto threads = static_cast<unsigned>(state.range(0));
    double peak = 0;
    for (auto _ : state) {
        resetPeak();
        const double before = peakMiB();
        const auto results = grade(kLarge, load, tests, {Base::decimal, false, threads});
        benchmark::DoNotOptimize(results.data());
        peak = peakMiB() - before;
    }
    state.counters["threads"] = threads;
    state.counters["peak_MiB"] = peak;
    state.counters["all_texts_MiB"] = double{kLarge} * 24;
}
BENCHMARK(BM_GradingLargeSourcesMemory)->Arg(1)->Arg(4)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace
} // namespace korin

BENCHMARK_MAIN();
