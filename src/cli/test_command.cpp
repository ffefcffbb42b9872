#include "cli/test_command.h"

#include "cli/file_messages.h"
#include "cli/inputs.h"
#include "cli/lcd_image.h"
#include "cli/option_inputs.h"
#include "grading/grade_report.h"
#include "grading/grader.h"
#include "grading/test_file.h"
#include "io/file_access.h"
#include "machine/diagnostic.h"

#include <system_error>

namespace korin {
namespace {

/// One SOURCE as the grader takes it; a failure to read it goes into the submission (every case
/// fails with it) and onto `err`, and makes `status` that of the failure.
Submission submission(const Options& options, const std::filesystem::path& file, ExitCode& status,
                      std::ostream& err) {
    Submission result{printableName(file.string()), readProgram(options, file)};
    if (const auto* failure = std::get_if<Diagnostic>(&result.program)) {
        status = report(*failure, err);
    }
    return result;
}

/// Writes the marked images of the failed LCD checks into `directory`, as PNG files.
ExitCode writeLcdDiffs(const std::filesystem::path& directory,
                       std::span<const SourceResult> results, std::ostream& err) {
    std::error_code ignored;
    std::filesystem::create_directories(directory, ignored);
    for (const SourceResult& source : results) {
        for (const CaseResult& result : source.cases) {
            if (!result.lcdDiff) {
                continue;
            }
            const std::filesystem::path file = directory / result.lcdDiff->fileName;
            const PngImage png = rgbPngImage(result.lcdDiff->rgb);
            if (png.failure) {
                return report({DiagnosticKind::unwritable, file.string(), 0, *png.failure}, err,
                              source.source);
            }
            if (const auto failure = writeFile(file, png.bytes)) {
                return report(*failure, err, source.source);
            }
        }
    }
    return ExitCode::success;
}

} // namespace

ExitCode testCommand(const Options& options, std::ostream& out, std::ostream& err) {
    FileContent content = readFile(options.testFile);
    if (content.error) {
        return report(*content.error, err);
    }
    auto parsed = parseTestFile(content.bytes, options.testFile, lcdImageLoader(fileReader()));
    if (const Diagnostic* error = std::get_if<Diagnostic>(&parsed)) {
        return report(*error, err);
    }
    auto inputs = commandLineInputs(options, err);
    if (const ExitCode* failure = std::get_if<ExitCode>(&inputs)) {
        return *failure;
    }
    ExitCode status = ExitCode::success;
    std::vector<Submission> submissions;
    submissions.reserve(options.sources.size());
    for (const std::filesystem::path& file : options.sources) {
        submissions.push_back(submission(options, file, status, err));
    }
    GradeOptions grading;
    grading.base = options.base;
    grading.lcdDiffs = options.lcdDiff.has_value();
    grading.threads = options.jobs.value_or(0);
    grading.inputs = std::get<Inputs>(std::move(inputs));
    const std::vector<SourceResult> results =
        grade(submissions, std::get<TestFile>(parsed), grading);
    out << gradeReport(results, options.report);
    if (options.lcdDiff) {
        if (const ExitCode written = writeLcdDiffs(*options.lcdDiff, results, err);
            written != ExitCode::success) {
            return written;
        }
    }
    if (status != ExitCode::success) {
        return status;
    }
    return allPassed(results) ? ExitCode::success : ExitCode::casesFailed;
}

} // namespace korin
