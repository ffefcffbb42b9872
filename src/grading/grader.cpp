#include "grading/grader.h"

#include "assembler/assembled_program.h"
#include "assembler/assembler.h"
#include "machine/diagnostic.h"

#include <atomic>
#include <memory>
#include <thread>

namespace korin {
namespace {

/// "SOURCE:LINE: text" in UTF-8.
std::string assemblyMessage(std::string_view source, const AssemblyError& error) {
    std::string line = diagnosticLine(source, error.line, error.text);
    line.pop_back(); // its line end
    return line;
}

std::string_view endName(ExpectedEnd end) {
    switch (end) {
    case ExpectedEnd::halted:
        return "halted";
    case ExpectedEnd::budget:
        return "budget";
    case ExpectedEnd::illegal:
        break;
    }
    return "illegal";
}

ExpectedEnd endOf(RunEnd end) {
    switch (end) {
    case RunEnd::halted:
        return ExpectedEnd::halted;
    case RunEnd::illegal:
        return ExpectedEnd::illegal;
    case RunEnd::budget:
    case RunEnd::breakpoint: // graded runs set no breakpoints
        break;
    }
    return ExpectedEnd::budget;
}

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

std::string pixelPlace(std::uint16_t address) {
    return "pixel 0x" + toHex(address) + " (column " + std::to_string(address & 255) + ", row " +
           std::to_string(address >> 8) + ")";
}

/// Keeps letters, digits, "." and "-"; everything else, path separators included, becomes "_".
std::string fileNamePart(std::string_view text) {
    std::string part;
    for (const char c : text) {
        const bool safe = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                          (c >= '0' && c <= '9') || c == '.' || c == '-';
        part += safe ? c : '_';
    }
    // No hidden file and no way up the tree.
    const auto start = part.find_first_not_of('.');
    return start == std::string::npos ? std::string("_") : part.substr(start);
}

/// The expected picture in grey with the differing pixels in red.
std::vector<std::uint8_t> diffPixels(const LcdPixels& expected, const std::vector<bool>& differs) {
    std::vector<std::uint8_t> rgb(LcdSurface::kPixelCount * 3);
    for (std::size_t n = 0; n < LcdSurface::kPixelCount; ++n) {
        const bool marked = differs[n];
        rgb[n * 3] = marked ? 255 : expected[n];
        rgb[n * 3 + 1] = marked ? 0 : expected[n];
        rgb[n * 3 + 2] = marked ? 0 : expected[n];
    }
    return rgb;
}

/// Grades the submissions of one thread with one emulator, reused from case to case.
class CaseRunner {
public:
    CaseRunner(const TestFile& tests, const GradeOptions& options)
        : tests_(tests), options_(options), emulator_(std::make_unique<Emulator>()) {}

    SourceResult grade(const Submission& submission) {
        SourceResult result{submission.name, {}};
        result.cases.reserve(tests_.cases.size());
        for (std::size_t n = 0; n < tests_.cases.size(); ++n) {
            result.cases.push_back(runCase(submission, tests_.cases[n], n + 1));
        }
        return result;
    }

private:
    /// Puts the program in place as Assemble does; the failure message when it cannot.
    std::optional<std::string> load(const Submission& submission) {
        emulator_->resetMachine();
        Machine& machine = emulator_->machine();
        if (const auto* source = std::get_if<std::string>(&submission.program)) {
            const AssemblyResult assembled = assemble(*source, machine);
            if (assembled.error) {
                return "assembly: " + assemblyMessage(submission.name, *assembled.error);
            }
        } else if (const auto* words = std::get_if<std::vector<Word>>(&submission.program)) {
            placeProgram(*words, machine);
        } else {
            return std::get<ProgramUnavailable>(submission.program).message;
        }
        return std::nullopt;
    }

    CaseResult runCase(const Submission& submission, const TestCase& test, std::size_t number) {
        CaseResult result{test.name, test.points, false, {}, std::nullopt};
        if (auto failure = load(submission)) {
            result.failures.push_back(std::move(*failure));
            return result;
        }
        applyInputs(options_.inputs, *emulator_);
        applyInputs(test.given, *emulator_);
        const RunResult run = emulator_->run(test.steps, RunOptions{.stopAtHalt = true});
        check(test.expect, run, result);
        result.passed = result.failures.empty();
        if (!result.passed && options_.lcdDiffs) {
            result.lcdDiff = lcdDiff(submission, test, number);
        }
        return result;
    }

    void check(const Expectations& expect, const RunResult& run, CaseResult& result) const {
        const Machine& machine = emulator_->machine();
        auto& failures = result.failures;
        if (expect.outcome && *expect.outcome != endOf(run.end)) {
            failures.push_back(
                expectedActual("outcome", endName(*expect.outcome), endName(endOf(run.end))));
        }
        static constexpr std::string_view kNames[8] = {"r0", "r1", "r2", "r3",
                                                       "r4", "r5", "r6", "pc"};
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
            failures.push_back(expectedActual("line", std::to_string(*expect.line),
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
                failures.push_back("lcd: " + std::to_string(count) + " pixels differ from " +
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
    }

    /// The expected picture: the whole-LCD image where the case has one, else what the LCD
    /// shows; the expected pixels laid over it. Nothing when no LCD or pixel check failed.
    std::optional<LcdDiffImage> lcdDiff(const Submission& submission, const TestCase& test,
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
        return LcdDiffImage{fileNamePart(submission.name) + "-" + std::to_string(number) + "-" +
                                fileNamePart(test.name) + ".png",
                            diffPixels(expected, differs)};
    }

    const TestFile& tests_;
    const GradeOptions& options_;
    std::unique_ptr<Emulator> emulator_;
};

} // namespace

std::vector<SourceResult> grade(std::span<const Submission> submissions, const TestFile& tests,
                                const GradeOptions& options) {
    std::vector<SourceResult> results(submissions.size());
    unsigned threads = options.threads != 0 ? options.threads : std::thread::hardware_concurrency();
    threads = std::max(1U, std::min<unsigned>(threads, static_cast<unsigned>(submissions.size())));

    std::atomic<std::size_t> next{0};
    const auto work = [&] {
        CaseRunner runner(tests, options);
        for (std::size_t n = next++; n < submissions.size(); n = next++) {
            results[n] = runner.grade(submissions[n]);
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

} // namespace korin
