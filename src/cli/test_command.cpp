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
#include "machine/ascii.h"
#include "machine/diagnostic.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <regex>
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

/// Whether `name` ends in ".txt", in any case.
bool endsInTxt(const std::string& name) {
    return name.size() > 4 && asciiLowerCase(name.substr(name.size() - 4)) == ".txt";
}

/// Adds the regular files below `folder` whose names end in ".txt" to `found`, through no
/// symbolic link; a folder below it that cannot be read is added itself, so that it is reported
/// (as unreadable) rather than left out.
void sourcesBelow(const std::filesystem::path& folder, std::vector<std::string>& found) {
    std::error_code error;
    std::filesystem::directory_iterator entries(folder, error);
    for (; !error && entries != std::filesystem::directory_iterator(); entries.increment(error)) {
        const std::filesystem::file_status status = entries->symlink_status(error);
        if (std::filesystem::is_directory(status)) {
            sourcesBelow(entries->path(), found);
        } else if (std::filesystem::is_regular_file(status) &&
                   endsInTxt(entries->path().filename().string())) {
            found.push_back(entries->path().string());
        }
    }
    if (error) {
        found.push_back(folder.string());
    }
}

/// The sources the SOURCE operands give: a folder (or a link to one) gives every regular file
/// below it whose name ends in ".txt", dot files too, in the byte order of their paths, through
/// no symbolic link; one that holds none stays itself, to be reported as unreadable.
std::vector<std::filesystem::path>
expandedSources(const std::vector<std::filesystem::path>& operands) {
    std::vector<std::filesystem::path> sources;
    for (const std::filesystem::path& operand : operands) {
        std::error_code error;
        if (!std::filesystem::is_directory(operand, error)) {
            sources.push_back(operand);
            continue;
        }
        std::vector<std::string> found;
        sourcesBelow(operand, found);
        std::sort(found.begin(), found.end());
        if (found.empty()) {
            sources.push_back(operand);
        }
        sources.insert(sources.end(), found.begin(), found.end());
    }
    return sources;
}

/// The sources of this shard: every one without --shard.
std::vector<std::filesystem::path> shardSources(const Options& options) {
    const std::vector<std::filesystem::path> all = expandedSources(options.sources);
    if (!options.shard) {
        return all;
    }
    std::vector<std::filesystem::path> sources;
    for (std::size_t position = options.shard->k; position <= all.size();
         position += options.shard->n) {
        sources.push_back(all[position - 1]);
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
                           std::span<const SourceResult> results, const ReportOptions& shown,
                           std::ostream& err) {
    ExitCode status = ExitCode::success;
    for (const SourceResult& source : results) {
        status = graver(status, writeBelow(directory, resultsFileName(source.source),
                                           resultsFile(source, shown), source.source, err));
    }
    return status;
}

ReportOptions reportOptions(const Options& options) {
    return {options.audience, options.idFrom.has_value(), options.pointsRow};
}

/// The report of the shard's results; a CSV report after the first shard's has no header row
/// (nor points row), so that the shards' reports concatenate into that of the whole.
std::string shardReport(const Options& options, ReportFormat format,
                        std::span<const SourceResult> results) {
    std::string report = gradeReport(results, format, reportOptions(options));
    if (format == ReportFormat::csv && options.shard && options.shard->k > 1) {
        for (int row = 0; row < (options.pointsRow ? 2 : 1); ++row) {
            report.erase(0, report.find('\n') + 1);
        }
    }
    return report;
}

/// The file --output-dir gives the report of `format`.
std::string_view reportFileName(ReportFormat format) {
    switch (format) {
    case ReportFormat::json:
        return "report.jsonl";
    case ReportFormat::junit:
        return "junit.xml";
    case ReportFormat::csv:
        return "grades.csv";
    case ReportFormat::text:
        break;
    }
    return "report.txt";
}

/// The records of a CSV text as this tool writes it, each with its line end: a line end inside
/// quotes belongs to its field.
std::vector<std::string_view> csvRecords(std::string_view csv) {
    std::vector<std::string_view> records;
    bool quoted = false;
    std::size_t start = 0;
    for (std::size_t n = 0; n < csv.size(); ++n) {
        quoted = csv[n] == '"' ? !quoted : quoted;
        if (csv[n] == '\n' && !quoted) {
            records.push_back(csv.substr(start, n + 1 - start));
            start = n + 1;
        }
    }
    if (start < csv.size()) {
        records.push_back(csv.substr(start));
    }
    return records;
}

/// A record's first field as written: the source, by which rows are matched.
std::string_view firstField(std::string_view record) {
    bool quoted = false;
    for (std::size_t n = 0; n < record.size(); ++n) {
        quoted = record[n] == '"' ? !quoted : quoted;
        if (!quoted && (record[n] == ',' || record[n] == '\n')) {
            return record.substr(0, n);
        }
    }
    return record;
}

/// Merges the run's gradebook `csv` (header, points row if any, rows) into the file: its rows
/// replace those of the same sources, in place, the others are added at the end.
ExitCode updateGradebook(const std::filesystem::path& file, const std::string& csv, bool pointsRow,
                         std::ostream& err) {
    const std::vector<std::string_view> fresh = csvRecords(csv);
    const std::size_t heading = pointsRow ? 2 : 1;
    FileContent old = readFile(file);
    std::string merged;
    if (old.error && old.error->kind == DiagnosticKind::missing) {
        merged = csv;
    } else if (old.error) {
        return report(*old.error, err);
    } else {
        std::vector<std::string_view> rows = csvRecords(old.bytes);
        if (rows.empty() || rows.front() != fresh.front()) {
            return report({DiagnosticKind::badContent, file.string(), 1,
                           "not a gradebook of this test file (its header differs)"},
                          err);
        }
        // The run's points row stands for the file's, or joins it.
        const bool hadPoints = rows.size() > 1 && firstField(rows[1]) == "max_points";
        if (pointsRow && !hadPoints) {
            rows.insert(rows.begin() + 1, fresh[1]);
        } else if (pointsRow) {
            rows[1] = fresh[1];
        }
        for (std::size_t n = heading; n < fresh.size(); ++n) {
            const auto same = std::find_if(rows.begin() + 1, rows.end(), [&](std::string_view row) {
                return firstField(row) == firstField(fresh[n]);
            });
            if (same != rows.end()) {
                *same = fresh[n];
            } else {
                rows.push_back(fresh[n]);
            }
        }
        for (const std::string_view row : rows) {
            merged.append(row);
            if (!row.ends_with('\n')) {
                merged += '\n';
            }
        }
    }
    if (const auto failure = writeFile(file, merged)) {
        return report(*failure, err);
    }
    return ExitCode::success;
}

/// Gives each result the id --id-from finds in its source's path.
void findIds(const std::string& pattern, std::vector<SourceResult>& results) {
    const std::regex expression(pattern, std::regex::ECMAScript);
    for (SourceResult& source : results) {
        std::smatch match;
        if (std::regex_search(source.source, match, expression)) {
            source.id = match.size() > 1 ? match[1].str() : match[0].str();
        }
    }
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
    grading.engine = options.engine;
    std::vector<SourceResult> results =
        grade(sources.size(), load, std::get<TestFile>(parsed), grading);
    if (options.idFrom) {
        findIds(*options.idFrom, results);
    }
    ExitCode status = ExitCode::success;
    for (const std::optional<Diagnostic>& failure : failures) {
        if (failure) {
            status = graver(status, report(*failure, err));
        }
    }
    for (const ReportFormat format : options.reports) {
        const std::string text = shardReport(options, format, results);
        if (options.reportDir) {
            status =
                graver(status, writeBelow(*options.reportDir, std::string(reportFileName(format)),
                                          text, "korin-cli", err));
        } else {
            out << text;
        }
    }
    if (options.updateCsv) {
        const std::string csv = gradeReport(results, ReportFormat::csv, reportOptions(options));
        status = graver(status, updateGradebook(*options.updateCsv, csv, options.pointsRow, err));
    }
    if (options.lcdDiff) {
        status = graver(status, writeLcdDiffs(*options.lcdDiff, results, err));
    }
    if (options.resultsDir) {
        status = graver(
            status, writeResultsFiles(*options.resultsDir, results, reportOptions(options), err));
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
