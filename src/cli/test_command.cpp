#include "cli/test_command.h"

#include "cli/file_messages.h"
#include "cli/inputs.h"
#include "cli/lcd_image.h"
#include "cli/option_inputs.h"
#include "grading/grade_report.h"
#include "grading/grader.h"
#include "grading/output_names.h"
#include "grading/test_file.h"
#include "io/file_access.h"
#include "machine/diagnostic.h"

#include <array>
#include <atomic>
#include <chrono>
#include <system_error>

namespace korin {
namespace {

/// The graver of two exit statuses, whatever order the sources that gave them came in: an output
/// that cannot be written (73) over a source that cannot be read (66) over one that cannot be
/// used (65) over a folder that stayed locked (75) over a failed case (1) over success.
ExitCode graver(ExitCode a, ExitCode b) {
    constexpr std::array<ExitCode, 5> kRanks{ExitCode::cannotWrite, ExitCode::cannotRead,
                                             ExitCode::cannotUse, ExitCode::temporaryFailure,
                                             ExitCode::casesFailed};
    for (const ExitCode rank : kRanks) {
        if (a == rank || b == rank) {
            return rank;
        }
    }
    return a == ExitCode::success ? b : a;
}

/// One SOURCE as the grader takes it; a failure to read it goes into the submission (every case
/// fails with it) and into `failure`. Once a folder's lock has been waited for in vain, the run
/// waits for no other (`gaveUp`): a run waits once, not once per source.
Submission submission(const Options& options, const std::filesystem::path& file,
                      std::optional<Diagnostic>& failure, std::atomic<bool>& gaveUp) {
    Submission result{file.string(), Diagnostic{}};
    auto program = readProgram(options, file, gaveUp ? std::chrono::milliseconds(0) : kLockWait);
    if (const auto* busy = std::get_if<Diagnostic>(&program);
        busy != nullptr && busy->kind == DiagnosticKind::busy) {
        gaveUp = true;
    }
    if (auto* read = std::get_if<SourceProgram>(&program)) {
        result.program = std::move(read->program);
        result.assemblyNote = std::move(read->assemblyNote);
    } else {
        failure = std::get<Diagnostic>(program);
        result.program = *failure;
    }
    return result;
}

/// The SOURCE operands of this shard: every one without --shard.
std::vector<std::filesystem::path> shardSources(const Options& options) {
    if (!options.shard) {
        return options.sources;
    }
    std::vector<std::filesystem::path> sources;
    for (std::size_t position = options.shard->k; position <= options.sources.size();
         position += options.shard->n) {
        sources.push_back(options.sources[position - 1]);
    }
    return sources;
}

/// Writes `bytes` as `name` below `directory`, making the folders it needs and following no
/// symbolic link below `directory`; a failure is reported on behalf of `source` and gives 73.
ExitCode writeBelow(const std::filesystem::path& directory, const std::string& name,
                    const std::string& bytes, std::string_view source, std::ostream& err) {
    const std::filesystem::path file = directory / name;
    if (const auto failure =
            makeFoldersBelow(directory, std::filesystem::path(name).parent_path())) {
        return report(*failure, err, source);
    }
    if (const auto failure = writeFile(file, bytes)) {
        return report(*failure, err, source);
    }
    return ExitCode::success;
}

/// Writes the marked images of the failed LCD checks below `directory`, as PNG files; one that
/// cannot be written keeps none of the others from being written.
ExitCode writeLcdDiffs(const std::filesystem::path& directory,
                       std::span<const SourceResult> results, std::ostream& err) {
    ExitCode status = ExitCode::success;
    for (const SourceResult& source : results) {
        for (const CaseResult& result : source.cases) {
            if (!result.lcdDiff) {
                continue;
            }
            const std::string& name = result.lcdDiff->fileName;
            const PngImage png = rgbPngImage(result.lcdDiff->rgb);
            if (png.failure) {
                status = graver(status, report({DiagnosticKind::unwritable,
                                                (directory / name).string(), 0, *png.failure},
                                               err, source.source));
                continue;
            }
            status = graver(status, writeBelow(directory, name, png.bytes, source.source, err));
        }
    }
    return status;
}

/// Writes a results file per source below `directory`.
ExitCode writeResultsFiles(const std::filesystem::path& directory,
                           std::span<const SourceResult> results, std::ostream& err) {
    ExitCode status = ExitCode::success;
    for (const SourceResult& source : results) {
        status = graver(status, writeBelow(directory, resultsFileName(source.source),
                                           resultsFile(source), source.source, err));
    }
    return status;
}

/// The report of the shard's results; a CSV report after the first shard's has no header row,
/// so that the shards' reports concatenate into that of the whole.
std::string shardReport(const Options& options, std::span<const SourceResult> results) {
    std::string report = gradeReport(results, options.report, options.audience);
    if (options.report == ReportFormat::csv && options.shard && options.shard->k > 1) {
        report.erase(0, report.find('\n') + 1);
    }
    return report;
}

} // namespace

ExitCode testCommand(const Options& options, std::ostream& out, std::ostream& err) {
    FileContent content = readFile(options.testFile, kTestFileLimit);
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
    // Each source is read when its turn comes, by the thread that grades its first case; what
    // kept one from being read is reported afterwards, in the order of the sources.
    const std::vector<std::filesystem::path> sources = shardSources(options);
    std::vector<std::optional<Diagnostic>> failures(sources.size());
    std::atomic<bool> gaveUp{false};
    const LoadSubmission load = [&](std::size_t n) {
        return submission(options, sources[n], failures[n], gaveUp);
    };
    GradeOptions grading;
    grading.base = options.base;
    grading.lcdDiffs = options.lcdDiff.has_value();
    grading.threads = options.jobs.value_or(0);
    grading.inputs = std::get<Inputs>(std::move(inputs));
    grading.timeout = options.timeout.value_or(kDefaultCaseTimeout);
    const std::vector<SourceResult> results =
        grade(sources.size(), load, std::get<TestFile>(parsed), grading);
    ExitCode status = ExitCode::success;
    for (const std::optional<Diagnostic>& failure : failures) {
        if (failure) {
            status = graver(status, report(*failure, err));
        }
    }
    out << shardReport(options, results);
    if (options.lcdDiff) {
        status = graver(status, writeLcdDiffs(*options.lcdDiff, results, err));
    }
    if (options.resultsDir) {
        status = graver(status, writeResultsFiles(*options.resultsDir, results, err));
    }
    if (!allPassed(results)) {
        status = graver(status, ExitCode::casesFailed);
    }
    if (anyUngraded(results)) {
        status = graver(status, ExitCode::temporaryFailure); // the machine was too busy
    }
    return status;
}

} // namespace korin
