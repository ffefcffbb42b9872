#include "grading/grader.h"

#include "grading/output_names.h"
#include "machine/diagnostic.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <ctime>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>

namespace korin {
namespace {

/// The failure line of a comparison, which `result` keeps as a Difference too.
std::string expectedActual(CaseResult& result, std::string_view what, std::string_view expected,
                           std::string_view actual) {
    result.differences.push_back({std::string(what), std::string(expected), std::string(actual)});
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

/// A CPU time as "12 ms".
std::string millisecondsText(double seconds) {
    return std::to_string(std::llround(seconds * 1000)) + " ms";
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

/// A submission made ready to run: what its assembly (or the placing of its words) put into the
/// machine, as far as it reaches, or why there is none. Made once; every case starts from it.
struct ReadyProgram {
    std::size_t serial = 0; ///< the submission's number in the run
    std::string name;       ///< the submission's
    std::string failure;    ///< when there is no program
    /// Program memory up to the last word that is not the fill word, the line map up to the
    /// last line recorded; past them the fill word and 0.
    std::vector<Word> words = {};
    std::vector<std::int32_t> lines = {};
    /// The processor as the assembly left it, but its data memory (which it leaves clear).
    struct Registers {
        std::array<Word, kRegisterCount> regFile = {};
        int progPage = 0;
        int regBank = 0;
        bool cFlag = false;
        bool zFlag = false;

        static Registers of(const ProcessorState& state) {
            return {state.regFile, state.progPage, state.regBank, state.cFlag, state.zFlag};
        }
        void into(ProcessorState& state) const {
            state.regFile = regFile;
            state.progPage = progPage;
            state.regBank = regBank;
            state.cFlag = cFlag;
            state.zFlag = zFlag;
        }
    } registers = {};
};

/// The leading part of the first kProgramWords `values`, where a program's words and their
/// lines lie, that holds something but `blank`.
template <typename Values, typename Value>
std::vector<Value> usedPart(const Values& values, Value blank) {
    auto end = values.begin() + kProgramWords;
    while (end != values.begin() && *std::prev(end) == blank) {
        --end;
    }
    return {values.begin(), end};
}

/// The CPU time this thread has used, in seconds; where the platform keeps none (WebAssembly,
/// one thread), the steady clock's time.
double threadSeconds() {
    timespec now{};
    if (::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now) == 0) {
        return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

/// Runs cases with one emulator, reused from case to case.
class CaseRunner {
public:
    CaseRunner(const TestFile& tests, const GradeOptions& options, Engine engine)
        : tests_(tests), options_(options), emulator_(std::make_unique<Emulator>()) {
        emulator_->setEngine(engine);
    }

    /// Assembles the submission (or places its words) in this runner's emulator, where its
    /// first case is about to run, and keeps what the program put there for the cases other
    /// runners take.
    ReadyProgram prepare(const Submission& submission, std::size_t serial) {
        ReadyProgram result{serial, submission.name, {}};
        if (const auto* unavailable = std::get_if<Diagnostic>(&submission.program)) {
            result.failure = diagnosticText(*unavailable);
            return result;
        }
        Machine& machine = emulator_->machine();
        resetMachine(machine); // the processor and program memory; data memory and LCD stay
        // Whatever becomes of the assembly, the program in the emulator is no other's now, and
        // how far it reaches is not known until it has succeeded.
        loaded_ = serial;
        words_ = kProgramWords;
        lines_ = kLineMapSize;
        const auto loaded =
            loadProgram(std::get<Program>(submission.program), submission.name, machine);
        if (const auto* error = std::get_if<Diagnostic>(&loaded)) {
            result.failure = "assembly: " + diagnosticText(*error) + submission.assemblyNote;
            return result;
        }
        if (std::get<int>(loaded) == 0) {
            // Its run would go through the fill words until its budget or its timeout.
            result.failure = diagnosticText({DiagnosticKind::badContent, submission.name, 0,
                                             "empty program (no instruction to run)"}) +
                             submission.assemblyNote;
            return result;
        }
        result.words = usedPart(machine.progMem, kFillWord);
        result.lines = usedPart(machine.lineMap, std::int32_t{0});
        words_ = result.words.size();
        lines_ = result.lines.size();
        result.registers = ReadyProgram::Registers::of(machine);
        return result;
    }

    CaseResult runCase(const ReadyProgram& program, std::size_t index) {
        const TestCase& test = tests_.cases[index];
        CaseResult result{test.name, test.points, false, {}, std::nullopt};
        result.maxSteps = test.expect.maxSteps;
        result.visibility = test.visibility;
        if (!program.failure.empty()) {
            result.failures.push_back(program.failure);
        } else {
            start(program);
            applyInputs(options_.inputs, *emulator_);
            applyInputs(test.given, *emulator_);
            const double timeout = test.timeout.value_or(options_.timeout);
            const std::uint64_t before = emulator_->lcd().generation();
            const TimedRun timed = timedRun(test.steps, timeout);
            // Every store paints a pixel, so a run that changed no pixel stored nothing.
            dataClear_ = dataClear_ && emulator_->lcd().generation() == before;
            result.end = timed.end ? *timed.end : caseEndOf(timed.run.end);
            result.steps = timed.run.steps;
            result.seconds = timed.seconds;
            if (timed.end == CaseEnd::timedOut) {
                result.failures.push_back("timed out after " + secondsText(timeout) +
                                          " s of CPU time");
            } else if (timed.end == CaseEnd::busy) {
                result.failures.push_back("not graded: the machine was too busy (" +
                                          millisecondsText(timed.seconds) + " of CPU time in " +
                                          secondsText(timeout * kWallClockFactor) +
                                          " s); grade it again");
            } else {
                check(test.expect, timed.run, result);
            }
        }
        result.passed = result.failures.empty();
        if (!result.passed) {
            result.feedback = test.feedback;
            if (options_.lcdDiffs && result.end && *result.end != CaseEnd::timedOut &&
                *result.end != CaseEnd::busy) {
                result.lcdDiff = lcdDiff(program.name, test, index + 1);
            }
        }
        return result;
    }

private:
    /// Puts the emulator into the state the program's assembly left, with a clear LCD and data
    /// memory. Program memory and the line map, which no word changes, are copied only when the
    /// last case ran another program, and only as far as either program reaches.
    void start(const ReadyProgram& program) {
        Machine& machine = emulator_->machine();
        if (loaded_ != program.serial) {
            const auto copy = [](const auto& used, auto& target, std::size_t before, auto blank) {
                std::copy(used.begin(), used.end(), target.begin());
                if (before > used.size()) {
                    std::fill(target.begin() + static_cast<std::ptrdiff_t>(used.size()),
                              target.begin() + static_cast<std::ptrdiff_t>(before), blank);
                }
            };
            copy(program.words, machine.progMem, words_, kFillWord);
            copy(program.lines, machine.lineMap, lines_, std::int32_t{0});
            loaded_ = program.serial;
            words_ = program.words.size();
            lines_ = program.lines.size();
        }
        program.registers.into(machine);
        if (!dataClear_) {
            std::fill(machine.dataMem.begin(), machine.dataMem.end(), Word{0});
            dataClear_ = true;
        }
        LcdSurface& lcd = emulator_->lcd();
        if (lcd.generation() != clearLcd_) { // painted by a store or an input since its clear
            lcd.clear();
            clearLcd_ = lcd.generation();
        }
    }

    struct TimedRun {
        RunResult run;
        std::optional<CaseEnd> end; ///< timedOut or busy when a limit stopped the run
        double seconds;             ///< CPU time (CaseResult::seconds)
    };

    /// The case's run, in slices between which the clocks are read: one that has used `seconds`
    /// of CPU time is stopped there, and so is one that has not after kWallClockFactor times as
    /// long on the wall clock.
    TimedRun timedRun(std::uint64_t steps, double seconds) {
        const RunOptions options{.stopAtHalt = true};
        using Clock = std::chrono::steady_clock;
        if (steps <= kSliceSteps) {
            // One slice, with nothing to stop between slices; its time on the steady clock,
            // which is far cheaper to read than the thread's CPU clock and, for a few
            // milliseconds at most, the same unless the thread had to wait.
            const Clock::time_point start = Clock::now();
            const RunResult run = emulator_->run(steps, options);
            return {run, std::nullopt, std::chrono::duration<double>(Clock::now() - start).count()};
        }
        const double cpuStart = threadSeconds();
        const auto cpuUsed = [cpuStart] {
            return threadSeconds() - cpuStart;
        };
        const Clock::time_point deadline =
            Clock::now() + std::chrono::duration_cast<Clock::duration>(
                               std::chrono::duration<double>(seconds * kWallClockFactor));
        std::uint64_t done = 0;
        while (true) {
            const RunResult slice = emulator_->run(std::min(steps - done, kSliceSteps), options);
            done += slice.steps;
            const double used = cpuUsed();
            if (slice.end != RunEnd::budget || done == steps) {
                return {{slice.end, done}, std::nullopt, used};
            }
            if (used >= seconds) {
                return {{RunEnd::budget, done}, CaseEnd::timedOut, used};
            }
            if (Clock::now() >= deadline) {
                return {{RunEnd::budget, done}, CaseEnd::busy, used};
            }
        }
    }

    void check(const Expectations& expect, const RunResult& run, CaseResult& result) const {
        const Machine& machine = emulator_->machine();
        auto& failures = result.failures;
        if (expect.outcome && caseEndOf(*expect.outcome) != caseEndOf(run.end)) {
            failures.push_back(expectedActual(result, "outcome",
                                              caseEndName(caseEndOf(*expect.outcome)),
                                              caseEndName(caseEndOf(run.end))));
        }
        static constexpr std::string_view kNames[8] = {"r0", "r1", "r2", "r3",
                                                       "r4", "r5", "r6", "pc"};
        for (int r = 0; r < 8; ++r) {
            const auto& wanted = expect.registers[static_cast<std::size_t>(r)];
            if (wanted && *wanted != machine.reg(r)) {
                failures.push_back(expectedActual(result, kNames[r],
                                                  valueText(*wanted, options_.base),
                                                  valueText(machine.reg(r), options_.base)));
            }
        }
        if (expect.page && *expect.page != machine.progPage) {
            failures.push_back(expectedActual(result, "page", std::to_string(*expect.page),
                                              std::to_string(machine.progPage)));
        }
        if (expect.z && *expect.z != machine.zFlag) {
            failures.push_back(
                expectedActual(result, "z", boolText(*expect.z), boolText(machine.zFlag)));
        }
        if (expect.c && *expect.c != machine.cFlag) {
            failures.push_back(
                expectedActual(result, "c", boolText(*expect.c), boolText(machine.cFlag)));
        }
        if (expect.line && *expect.line != machine.lineAtPC()) {
            const std::int32_t line = machine.lineAtPC();
            failures.push_back(expectedActual(result, "line", std::to_string(*expect.line),
                                              line > 0 ? std::to_string(line) : "none"));
        }
        const LcdSurface& lcd = emulator_->lcd();
        if (expect.lcd) {
            std::size_t count = 0;
            std::size_t first = 0;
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
                                   expectedActual(result, pixelPlace(address),
                                                  std::to_string(expect.lcd->pixels[first]),
                                                  std::to_string(lcd.load(address))));
            }
        }
        for (const PixelInput& pixel : expect.pixels) {
            if (lcd.load(pixel.address) != pixel.grey) {
                failures.push_back(expectedActual(result, pixelPlace(pixel.address),
                                                  std::to_string(pixel.grey),
                                                  std::to_string(lcd.load(pixel.address))));
            }
        }
        if (expect.maxSteps) {
            const std::string most = "at most " + std::to_string(*expect.maxSteps);
            if (run.end == RunEnd::budget) {
                failures.push_back(expectedActual(result, "steps", most,
                                                  "no end within " + std::to_string(run.steps)));
            } else if (run.steps > *expect.maxSteps) {
                failures.push_back(
                    expectedActual(result, "steps", most, std::to_string(run.steps)));
            }
        }
    }

    /// The expected picture: the whole-LCD image where the case has one, else what the LCD
    /// shows; the expected pixels laid over it. Nothing when no LCD or pixel check failed.
    std::optional<LcdDiffImage> lcdDiff(const std::string& source, const TestCase& test,
                                        std::size_t number) const {
        const Expectations& expect = test.expect;
        const std::uint8_t* actual = emulator_->lcd().data();
        LcdPixels expected =
            expect.lcd ? expect.lcd->pixels : LcdPixels(actual, actual + LcdSurface::kPixelCount);
        for (const PixelInput& pixel : expect.pixels) {
            expected[pixel.address] = pixel.grey;
        }
        std::vector<bool> differs(LcdSurface::kPixelCount);
        bool any = false;
        for (std::size_t n = 0; n < LcdSurface::kPixelCount; ++n) {
            differs[n] = expected[n] != actual[n];
            any = any || differs[n];
        }
        if (!any) {
            return std::nullopt;
        }
        return LcdDiffImage{lcdDiffFileName(source, number, test.name),
                            diffPixels(expected, differs),
                            LcdPixels(actual, actual + LcdSurface::kPixelCount)};
    }

    const TestFile& tests_;
    const GradeOptions& options_;
    std::unique_ptr<Emulator> emulator_;
    /// The program in the emulator: its submission's serial, how far its words and lines go.
    std::size_t loaded_ = std::numeric_limits<std::size_t>::max();
    std::size_t words_ = kProgramWords;
    std::size_t lines_ = kLineMapSize;
    bool dataClear_ = false;     ///< data memory holds 0 throughout
    std::uint64_t clearLcd_ = 0; ///< the LCD's generation when it was last cleared
};

/// A submission's part in a run: made ready by the first thread that takes one of its cases,
/// dropped by the one that runs its last.
struct Slot {
    std::once_flag once;
    std::unique_ptr<const ReadyProgram> program;
    std::atomic<std::size_t> nextCase{0}; ///< the next case to hand out; past the last: none
    std::atomic<std::size_t> casesLeft{0};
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
        return "timeout";
    case CaseEnd::busy:
        break;
    }
    return "busy";
}

std::vector<SourceResult> grade(std::size_t count, const LoadSubmission& load,
                                const TestFile& tests, const GradeOptions& options) {
    const std::size_t cases = tests.cases.size(); // at least one: the parser sees to it
    std::vector<SourceResult> results(count);
    const auto slots = std::make_unique<Slot[]>(count);
    for (std::size_t n = 0; n < count; ++n) {
        slots[n].casesLeft = cases;
    }
    unsigned threads = options.threads != 0 ? options.threads : std::thread::hardware_concurrency();
    threads = static_cast<unsigned>(
        std::clamp<std::size_t>(threads, 1, std::max<std::size_t>(count * cases, 1)));

    // A thread takes the next submission and runs its cases one after another, so that its
    // emulator keeps one program (and the engine its translations) from case to case. Once no
    // submission is left to take, it takes the cases not yet taken of those still being graded:
    // one never-ending submission keeps one thread, not all its cases on one.
    std::atomic<std::size_t> nextSource{0};
    const auto runCase = [&](CaseRunner& runner, std::size_t n, std::size_t index) {
        Slot& slot = slots[n];
        std::call_once(slot.once, [&] {
            const Submission submission = load(n);
            slot.program = std::make_unique<const ReadyProgram>(runner.prepare(submission, n));
            results[n].source = submission.name;
            results[n].cases.resize(cases);
        });
        results[n].cases[index] = runner.runCase(*slot.program, index);
        if (slot.casesLeft.fetch_sub(1, std::memory_order_acq_rel) == 1) {
            slot.program.reset();
        }
    };
    const auto runCasesOf = [&](CaseRunner& runner, std::size_t n) {
        for (std::size_t index = slots[n].nextCase++; index < cases; index = slots[n].nextCase++) {
            runCase(runner, n, index);
        }
    };
    // Each thread makes its own emulator, so that the threads fault its memory in side by side:
    // made one after another, fifteen of them cost more than grading 200 small submissions.
    Engine engine = options.engine.value_or(defaultEngine());
    if (!options.engine && threads > 1 && engine == Engine::native) {
        engine = Engine::block;
    }
    const auto work = [&] {
        CaseRunner runner(tests, options, engine);
        for (std::size_t n = nextSource++; n < count; n = nextSource++) {
            runCasesOf(runner, n);
        }
        for (std::size_t n = 0; n < count; ++n) {
            if (slots[n].nextCase.load(std::memory_order_relaxed) < cases) {
                runCasesOf(runner, n);
            }
        }
    };
    std::vector<std::thread> pool;
    for (unsigned t = 1; t < threads; ++t) {
        pool.emplace_back(work);
    }
    work();
    for (std::thread& thread : pool) {
        thread.join(); // every thread has written its results before they are handed on
    }
    return results;
}

std::vector<SourceResult> grade(std::span<const Submission> submissions, const TestFile& tests,
                                const GradeOptions& options) {
    return grade(
        submissions.size(), [submissions](std::size_t n) { return submissions[n]; }, tests,
        options);
}

} // namespace korin
