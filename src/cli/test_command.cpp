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
    Submission result{printableName(file.string()), {}};
    const auto unavailable = [&](std::string message, ExitCode failure) {
        err << "korin-cli: " << message << '\n';
        status = failure;
        result.program = ProgramUnavailable{std::move(message)};
        return result;
    };
    if (options.assembled) {
        FileErrorKind kind = FileErrorKind::unreadable;
        ProgramWords words = readAssembledProgram(file, fileReader(kind));
        if (const ProgramFileError* error = std::get_if<ProgramFileError>(&words)) {
            return error->kind == ProgramFileError::Kind::cannotRead
                       ? unavailable("cannot read " + printableName(error->file.string()) + ": " +
                                         error->text,
                                     readFailureStatus(kind))
                       : unavailable(programFileMessage(*error), ExitCode::cannotUse);
        }
        result.program = std::get<std::vector<Word>>(std::move(words));
        return result;
    }
    FileContent content = readFile(file);
    if (content.error) {
        return unavailable("cannot read " + result.name + ": " + content.error->reason,
                           readFailureStatus(content.error->kind));
    }
    result.program = sourceText(std::move(content.bytes), options.encoding);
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
                return cannotWrite(source.source, file, *png.failure, err);
            }
            if (const auto failure = writeFile(file, png.bytes)) {
                return cannotWrite(source.source, file, failure->reason, err);
            }
        }
    }
    return ExitCode::success;
}

} // namespace

ExitCode testCommand(const Options& options, std::ostream& out, std::ostream& err) {
    FileContent content = readFile(options.testFile);
    if (content.error) {
        return cannotRead(*content.error, err);
    }
    FileErrorKind kind = FileErrorKind::unreadable;
    auto parsed = parseTestFile(content.bytes, options.testFile, lcdImageLoader(fileReader(kind)));
    if (const TestFileError* error = std::get_if<TestFileError>(&parsed)) {
        err << "korin-cli: " << error->message << '\n';
        return error->kind == TestFileError::Kind::cannotRead ? readFailureStatus(kind)
                                                              : ExitCode::cannotUse;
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
