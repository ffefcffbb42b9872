/*
 * Runs submissions against the cases of a test file and records how each run ended and which
 * expectations it missed. Worker threads, each with its own runner and emulator, take submissions
 * from a shared counter. A runner prepares the submission's machine once; for every case it copies
 * that machine into the emulator, applies the inputs, runs it in slices and compares the final
 * state. A case passes exactly when its list of failures is still empty. The checks and the LCD
 * diff read the emulator itself, so they must come before the next case resets it.
 */
#include "grading/grader.h"

#include "grading/output_names.h"
#include "machine/diagnostic.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <thread>

namespace korin {
namespace {

std::string expectedActual(std::string_view what, std::string_view expected,
                           std::string_view actual) {
    return std::string(what)
        .append(": expected ")
        .append(expected)
        .append(", actual ")
        .append(actual);
}

std::string boolText(bool value) {
    return value ? "true" : "false";
}

// The low byte of the address is the column and the high byte the row: 0x0203 is column 3, row 2.
std::string pixelPlace(std::uint16_t address) {
    return "pixel 0x" + toHex(address) + " (column " + std::to_string(address & 255) + ", row " +
           std::to_string(address >> 8) + ")";
}

/// Words run between two looks at the clock: a few milliseconds' worth.
constexpr std::uint64_t kSliceSteps = std::uint64_t{1} << 22;

/// Seconds as people write them: 10, not 10.0; 0.5 as 0.5 (the shortest text that reads back,
/// which the JSON writer makes; it marks a whole number with ".0").
std::string secondsText(double seconds) {
    std::string text = nlohmann::json(seconds).dump();
    // The writer gives "10.0" for 10, whose last two characters are cut; "0.5" does not end that
    // way and stays.
    if (text.ends_with(".0")) {
        text.resize(text.size() - 2);
    }
    return text;
}

CaseEnd caseEndOf(ExpectedEnd end) {
    // The cast below is right only while both enums give these three names the same numbers.
    // Reordering either one stops the build here instead of mixing up outcomes.
    static_assert(static_cast<int>(ExpectedEnd::halted) == static_cast<int>(CaseEnd::halted) &&
                  static_cast<int>(ExpectedEnd::budget) == static_cast<int>(CaseEnd::budget) &&
                  static_cast<int>(ExpectedEnd::illegal) == static_cast<int>(CaseEnd::illegal));
    return static_cast<CaseEnd>(end);
}

CaseEnd caseEndOf(RunEnd end) {
    switch (end) {
    case RunEnd::halted:
        return CaseEnd::halted;
    case RunEnd::illegal:
        return CaseEnd::illegal;
    case RunEnd::budget:
    case RunEnd::breakpoint: // graded runs set no breakpoints
        break;
    }
    return CaseEnd::budget;
}

/// The expected picture in grey with the differing pixels in red.
std::vector<std::uint8_t> diffPixels(const LcdPixels& expected, const std::vector<bool>& differs) {
    // Three bytes per pixel, red, green and blue, in the order of the LCD's addresses.
    std::vector<std::uint8_t> rgb(LcdSurface::kPixelCount * 3);
    for (std::size_t n = 0; n < LcdSurface::kPixelCount; ++n) {
        const bool marked = differs[n];
        // A matching pixel gets its grey value in all three channels; a differing one becomes 255,
        // 0, 0 and loses its expected shade.
        rgb[n * 3] = marked ? 255 : expected[n];
        rgb[n * 3 + 1] = marked ? 0 : expected[n];
        rgb[n * 3 + 2] = marked ? 0 : expected[n];
    }
    return rgb;
}

/// A submission made ready to run: the machine as its assembly (or the placing of its words)
/// leaves it, or why there is none. Made once and copied into every case.
struct ReadyProgram {
    std::unique_ptr<Machine> machine;
    std::string failure; ///< when there is no machine
};

ReadyProgram ready(const Submission& submission) {
    // A submission can arrive with a diagnostic in place of a program; it is then reported as the
    // reason every case fails.
    if (const auto* unavailable = std::get_if<Diagnostic>(&submission.program)) {
        return {nullptr, diagnosticText(*unavailable)};
    }
    auto machine = std::make_unique<Machine>();
    resetMachine(*machine);
    const auto loaded =
        loadProgram(std::get<Program>(submission.program), submission.name, *machine);
    if (const auto* error = std::get_if<Diagnostic>(&loaded)) {
        // The note is appended as it stands, so any separator before it must be part of the note.
        return {nullptr, "assembly: " + diagnosticText(*error) + submission.assemblyNote};
    }
    return {std::move(machine), {}};
}

/// Grades the submissions of one thread with one emulator, reused from case to case.
class CaseRunner {
public:
    // The emulator is made with the runner, so constructing the runner on a given thread decides
    // where that memory is allocated.
    CaseRunner(const TestFile& tests, const GradeOptions& options)
        : tests_(tests), options_(options), emulator_(std::make_unique<Emulator>()) {}

    /// Assembles the submission once; every case starts from a copy of that machine.
    SourceResult grade(const Submission& submission) {
        const ReadyProgram program = ready(submission);
        SourceResult result{submission.name, {}};
        result.cases.reserve(tests_.cases.size());
        for (std::size_t n = 0; n < tests_.cases.size(); ++n) {
            // Cases are numbered from 1; the number goes into the name of the case's diff image.
            result.cases.push_back(runCase(submission, program, tests_.cases[n], n + 1));
        }
        return result;
    }

private:
    CaseResult runCase(const Submission& submission, const ReadyProgram& program,
                       const TestCase& test, std::size_t number) {
        // Starts as not passed, with no failures and no end. The end stays empty if there is no
        // machine to run.
        CaseResult result{test.name, test.points, false, {}, std::nullopt};
        result.maxSteps = test.expect.maxSteps;
        result.visibility = test.visibility;
        if (!program.machine) {
            // Without a machine the emulator is not touched, and the case fails with this one
            // message.
            result.failures.push_back(program.failure);
        } else {
            emulator_->resetMachine(); // clears the LCD
            // A copy, so that what one case changes in registers or memory does not reach the
            // next. It has to come before the inputs, which it would overwrite.
            emulator_->machine() = *program.machine;
            // The inputs common to all cases go in first, so that the case's own are applied on
            // top of them.
            applyInputs(options_.inputs, *emulator_);
            applyInputs(test.given, *emulator_);
            const double timeout = test.timeout.value_or(options_.timeout);
            const auto [run, timedOut] = timedRun(test.steps, timeout);
            // The flag is looked at first, because a timed-out run carries the end "budget", which
            // would otherwise be reported.
            result.end = timedOut ? CaseEnd::timedOut : caseEndOf(run.end);
            result.steps = run.steps;
            if (timedOut) {
                // A timed-out run is not checked further: its state is only where the clock
                // happened to stop it, so the timeout is its single failure.
                result.failures.push_back("timed out after " + secondsText(timeout) + " s");
            } else {
                check(test.expect, run, result);
            }
        }
        result.passed = result.failures.empty();
        if (!result.passed) {
            result.feedback = test.feedback;
            // A picture is compared only after a run that came to its own end or used up its
            // steps. Without a run the emulator could still hold the LCD of an earlier submission.
            if (options_.lcdDiffs && result.end && *result.end != CaseEnd::timedOut) {
                result.lcdDiff = lcdDiff(submission, test, number);
            }
        }
        return result;
    }

    struct TimedRun {
        RunResult run;
        bool timedOut;
    };

    /// The case's run, in slices between which the clock is read: one that has not ended when
    /// `seconds` have passed is stopped there.
    TimedRun timedRun(std::uint64_t steps, double seconds) {
        const RunOptions options{.stopAtHalt = true};
        // At most 4,194,304 steps run in one go, and for them the time limit is not consulted.
        if (steps <= kSliceSteps) { // one slice, with nothing to stop between slices
            return {emulator_->run(steps, options), false};
        }
        using Clock = std::chrono::steady_clock;
        // The limit may be a fraction of a second, so it is converted from a double to the clock's
        // own ticks. A steady clock is not moved by changes to the system time.
        const Clock::time_point deadline =
            Clock::now() +
            std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
        std::uint64_t done = 0;
        while (true) {
            // Each call goes on from where the last one left the machine. A budget of 10,000,000
            // steps runs as 4,194,304, again 4,194,304, and then 1,611,392.
            const RunResult slice = emulator_->run(std::min(steps - done, kSliceSteps), options);
            done += slice.steps;
            // "budget" from a slice means only that the slice is used up, and is the run's end
            // only when all steps are done. This test comes before the look at the clock, so a run
            // that finished in its last slice is not called timed out, even if the deadline has
            // passed.
            if (slice.end != RunEnd::budget || done == steps) {
                return {{slice.end, done}, false};
            }
            if (Clock::now() >= deadline) {
                return {{RunEnd::budget, done}, true};
            }
        }
    }

    // Adds one message for each missed expectation and does not stop at the first. Expectations
    // that the case leaves unset are skipped.
    void check(const Expectations& expect, const RunResult& run, CaseResult& result) const {
        const Machine& machine = emulator_->machine();
        auto& failures = result.failures;
        if (expect.outcome && caseEndOf(*expect.outcome) != caseEndOf(run.end)) {
            failures.push_back(expectedActual("outcome", caseEndName(caseEndOf(*expect.outcome)),
                                              caseEndName(caseEndOf(run.end))));
        }
        static constexpr std::string_view kNames[8] = {"r0", "r1", "r2", "r3",
                                                       "r4", "r5", "r6", "pc"};
        // Index 7 is the program counter, so the names must stay in the order of the machine's
        // register numbers.
        for (int r = 0; r < 8; ++r) {
            const auto& wanted = expect.registers[static_cast<std::size_t>(r)];
            if (wanted && *wanted != machine.reg(r)) {
                failures.push_back(expectedActual(kNames[r], valueText(*wanted, options_.base),
                                                  valueText(machine.reg(r), options_.base)));
            }
        }
        if (expect.page && *expect.page != machine.progPage) {
            failures.push_back(expectedActual("page", std::to_string(*expect.page),
                                              std::to_string(machine.progPage)));
        }
        if (expect.z && *expect.z != machine.zFlag) {
            failures.push_back(expectedActual("z", boolText(*expect.z), boolText(machine.zFlag)));
        }
        if (expect.c && *expect.c != machine.cFlag) {
            failures.push_back(expectedActual("c", boolText(*expect.c), boolText(machine.cFlag)));
        }
        if (expect.line && *expect.line != machine.lineAtPC()) {
            const std::int32_t line = machine.lineAtPC();
            // A line number of 0 or less is reported as "none".
            failures.push_back(expectedActual("line", std::to_string(*expect.line),
                                              line > 0 ? std::to_string(line) : "none"));
        }
        const LcdSurface& lcd = emulator_->lcd();
        if (expect.lcd) {
            std::size_t count = 0;
            std::size_t first = 0;
            // Counts down so that the last difference met is the one with the lowest address: with
            // pixels 5 and 9 wrong, first is set to 9 and then to 5. The decrement sits in the
            // condition because an unsigned n could never fall below 0.
            for (std::size_t n = LcdSurface::kPixelCount; n-- > 0;) {
                if (expect.lcd->pixels[n] != lcd.data()[n]) {
                    ++count;
                    first = n;
                }
            }
            if (count > 0) {
                const auto address = static_cast<std::uint16_t>(first);
                failures.push_back("lcd: " + std::to_string(count) +
                                   (count == 1 ? " pixel differs from " : " pixels differ from ") +
                                   expect.lcd->file + ", the first " +
                                   expectedActual(pixelPlace(address),
                                                  std::to_string(expect.lcd->pixels[first]),
                                                  std::to_string(lcd.load(address))));
            }
        }
        for (const PixelInput& pixel : expect.pixels) {
            if (lcd.load(pixel.address) != pixel.grey) {
                failures.push_back(expectedActual(pixelPlace(pixel.address),
                                                  std::to_string(pixel.grey),
                                                  std::to_string(lcd.load(pixel.address))));
            }
        }
        if (expect.maxSteps) {
            const std::string most = "at most " + std::to_string(*expect.maxSteps);
            // A run that used up its budget fails a step limit even if it took fewer steps than
            // the limit, since how many it needed is unknown. With a limit of 10, one that halts
            // after 12 reports "steps: expected at most 10, actual 12".
            if (run.end == RunEnd::budget) {
                failures.push_back(
                    expectedActual("steps", most, "no end within " + std::to_string(run.steps)));
            } else if (run.steps > *expect.maxSteps) {
                failures.push_back(expectedActual("steps", most, std::to_string(run.steps)));
            }
        }
    }

    /// The expected picture: the whole-LCD image where the case has one, else what the LCD
    /// shows; the expected pixels laid over it. Nothing when no LCD or pixel check failed.
    std::optional<LcdDiffImage> lcdDiff(const Submission& submission, const TestCase& test,
                                        std::size_t number) const {
        const Expectations& expect = test.expect;
        const std::uint8_t* actual = emulator_->lcd().data();
        // Without a whole picture the LCD is compared with a copy of itself, so only the single
        // expected pixels can differ.
        LcdPixels expected =
            expect.lcd ? expect.lcd->pixels : LcdPixels(actual, actual + LcdSurface::kPixelCount);
        for (const PixelInput& pixel : expect.pixels) {
            // A single pixel wins over the whole picture where both name the same address.
            expected[pixel.address] = pixel.grey;
        }
        std::vector<bool> differs(LcdSurface::kPixelCount);
        bool any = false;
        for (std::size_t n = 0; n < LcdSurface::kPixelCount; ++n) {
            differs[n] = expected[n] != actual[n];
            any = any || differs[n];
        }
        // The case may have failed for other reasons, such as a register, and then gets no image.
        if (!any) {
            return std::nullopt;
        }
        return LcdDiffImage{lcdDiffFileName(submission.name, number, test.name),
                            diffPixels(expected, differs)};
    }

    // Held by reference, so the test file and the options must outlive the runner. They are only
    // read, which lets the runners of all threads share them.
    const TestFile& tests_;
    const GradeOptions& options_;
    std::unique_ptr<Emulator> emulator_;
};

} // namespace

std::string_view caseEndName(CaseEnd end) {
    switch (end) {
    case CaseEnd::halted:
        return "halted";
    case CaseEnd::budget:
        return "budget";
    case CaseEnd::illegal:
        return "illegal";
    case CaseEnd::timedOut:
        break;
    }
    return "timeout";
}

std::vector<SourceResult> grade(std::span<const Submission> submissions, const TestFile& tests,
                                const GradeOptions& options) {
    // Sized before the threads start, so each thread writes to elements of its own without a lock,
    // the vector never moves, and the results keep the order of the submissions.
    std::vector<SourceResult> results(submissions.size());
    unsigned threads = options.threads != 0 ? options.threads : std::thread::hardware_concurrency();
    // No more threads than submissions: 8 threads for 3 submissions become 3. The lower bound of 1
    // covers an empty list and a hardware_concurrency of 0, and guarantees the runner used below.
    threads = std::max(1U, std::min<unsigned>(threads, static_cast<unsigned>(submissions.size())));

    // The emulators are made here, one after another, rather than each in its thread's own
    // allocator arena: there, where they landed varied with unrelated allocations, and an
    // unlucky placement cost up to a tenth of the throughput of eight threads (bench_grading).
    std::vector<std::unique_ptr<CaseRunner>> runners;
    for (unsigned t = 0; t < threads; ++t) {
        runners.push_back(std::make_unique<CaseRunner>(tests, options));
    }
    std::atomic<std::size_t> next{0};
    const auto work = [&](CaseRunner& runner) {
        // The atomic increment hands out each index once. A thread takes its next submission when
        // it is done with the last, so one slow submission does not hold up the others.
        for (std::size_t n = next++; n < submissions.size(); n = next++) {
            results[n] = runner.grade(submissions[n]);
        }
    };
    std::vector<std::thread> pool;
    // Starts at 1 because the calling thread works with runner 0. std::ref is needed since
    // std::thread copies its arguments, while work takes a reference.
    for (unsigned t = 1; t < threads; ++t) {
        pool.emplace_back(work, std::ref(*runners[t]));
    }
    work(*runners[0]);
    for (std::thread& thread : pool) {
        thread.join(); // every thread has written its results before they are handed on
    }
    return results;
}

} // namespace korin
