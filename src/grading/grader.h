#pragma once

#include "assembler/assembled_program.h"
#include "grading/test_file.h"
#include "machine/state_text.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace korin {

/// One program to grade, or why there is none (its file unreadable, say), which every case then
/// fails with.
struct Submission {
    std::string name; ///< as the command line gave it; names it in the reports
    std::variant<Program, Diagnostic> program;
};

/// The expected LCD with every differing pixel marked in red: LcdSurface::kPixelCount pixels,
/// row-major, three bytes (red, green, blue) a pixel.
struct LcdDiffImage {
    std::string fileName; ///< made of the source's and the case's names, safe as a PNG file name
    std::vector<std::uint8_t> rgb;
};

struct CaseResult {
    std::string name;
    double points = 0; ///< the case's worth
    bool passed = false;
    std::vector<std::string> failures; ///< one line per failed expectation, UTF-8
    std::optional<LcdDiffImage> lcdDiff;
};

struct SourceResult {
    std::string source;
    std::vector<CaseResult> cases;
};

struct GradeOptions {
    Base base = Base::decimal; ///< of the register values in failure lines
    bool lcdDiffs = false;     ///< make an LcdDiffImage for each failed LCD or pixel check
    unsigned threads = 0;      ///< 0: one per core
    Inputs inputs{};           ///< applied before each case's `given`
};

/// Runs every case of the test file on every submission: each case assembles the source afresh
/// (or places the assembled words), applies the options' inputs and then `given`, runs up to its
/// budget and checks each `expect`. Submissions are shared out over the threads; the results keep
/// their order.
std::vector<SourceResult> grade(std::span<const Submission> submissions, const TestFile& tests,
                                const GradeOptions& options);

} // namespace korin
