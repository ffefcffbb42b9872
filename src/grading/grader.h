#pragma once

#include "assembler/assembled_program.h"
#include "grading/test_file.h"
#include "machine/state_text.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace korin {

/// One program to grade, or why there is none (its file unreadable, say), which every case then
/// fails with.
struct Submission {
    std::string name; ///< as given (a path's bytes); the reports print it as distinctName()
    std::variant<Program, Diagnostic> program;
    /// Added to the message of an assembly that fails, on its line: a hint about the source.
    std::string assemblyNote = {};
};

/// The expected LCD with every differing pixel marked in red: LcdSurface::kPixelCount pixels,
/// row-major, three bytes (red, green, blue) a pixel.
struct LcdDiffImage {
    std::string fileName; ///< relative, made of the source's and the case's names: lcdDiffFileName
    std::vector<std::uint8_t> rgb;
    LcdPixels actual; ///< the LCD the run left, beside which a frontend shows the picture
};

/// A failed check that compares values: what it checks ("r2", "pixel 0x0100 (0, 1)") with the
/// value expected and the one the run left, as its failure line gives them.
struct Difference {
    std::string what;
    std::string expected;
    std::string actual;
};

/// How a case's run ended: as an ExpectedEnd; stopped by its timeout (CPU time); or stopped by
/// the wall clock's safety net, which grades nothing: the machine was too busy to give the run
/// its CPU time.
enum class CaseEnd : std::uint8_t { halted, budget, illegal, timedOut, busy };

/// "halted", "budget", "illegal", "timeout" or "busy", as the reports and the test file name
/// them.
std::string_view caseEndName(CaseEnd end);

/// The wall clock stops a run that has not had its CPU time after this many times its timeout.
inline constexpr double kWallClockFactor = 10;

struct CaseResult {
    std::string name;
    double points = 0; ///< the case's worth
    bool passed = false;
    std::vector<std::string> failures; ///< one line per failed expectation, UTF-8
    std::optional<LcdDiffImage> lcdDiff;
    std::optional<CaseEnd> end = std::nullopt; ///< nothing when the program could not run at all
    std::uint64_t steps = 0;                   ///< words run, as RunResult counts them
    /// The CPU time of the run; of one that needs no more than one slice of 4194304 steps
    /// (the most between two looks at the clocks), its time on the steady clock.
    double seconds = 0;
    std::optional<std::uint64_t> maxSteps = std::nullopt; ///< the case's expect.max_steps
    Visibility visibility = Visibility::visible;
    std::string feedback = {};                ///< the case's, for a failed case
    std::vector<Difference> differences = {}; ///< of the failures that compare values, in order

    /// Not graded: the safety net stopped the run (its failure says so), so neither a pass nor
    /// a failure of the program.
    bool ungraded() const { return end == CaseEnd::busy; }
};

struct SourceResult {
    std::string source; ///< the submission's name as given
    std::vector<CaseResult> cases;
    std::string id = {}; ///< the student's id, where the reports show one (ReportOptions::ids)
};

struct GradeOptions {
    Base base = Base::decimal; ///< of the register values in failure lines
    bool lcdDiffs = false;     ///< make an LcdDiffImage for each failed LCD or pixel check
    unsigned threads = 0;      ///< 0: one per core
    Inputs inputs{};           ///< applied before each case's `given`
    double timeout = kDefaultCaseTimeout; ///< CPU seconds, for a case that gives none
    /// The engine of the runs. Nothing: defaultEngine(), but on more than one thread the block
    /// engine where that is the native one, whose making of code changes the protection of
    /// pages, which holds up every thread of the process (bench_grading: 200 small
    /// submissions took longer on 4 threads than on 1).
    std::optional<Engine> engine = std::nullopt;
};

/// Gives submission n (from 0) of a grading run when its first case is about to run.
using LoadSubmission = std::function<Submission(std::size_t)>;

/// Runs every case of the test file on each of `count` submissions. A submission is loaded when
/// its first case comes up and assembled once (or its words placed once); its text goes once
/// assembled, its machine once its last case has run. Each case starts from that machine with a
/// clear LCD and data memory, applies the options' inputs and then `given`, runs up to its
/// budget and checks each `expect`. A run that uses more CPU time than its timeout is stopped
/// and fails its case; one that has not had that CPU time after kWallClockFactor times as long
/// on the wall clock is stopped and not graded (CaseEnd::busy). The cases of all submissions are
/// shared out over the threads; the results keep their order.
std::vector<SourceResult> grade(std::size_t count, const LoadSubmission& load,
                                const TestFile& tests, const GradeOptions& options);

/// grade() of submissions at hand.
std::vector<SourceResult> grade(std::span<const Submission> submissions, const TestFile& tests,
                                const GradeOptions& options);

} // namespace korin
