#pragma once

#include "grading/grader.h"

#include <span>
#include <string>

namespace korin {

enum class ReportFormat { text, json, junit, csv };

/// Who reads a report: a student never sees what a case that is not `visible` expected.
enum class Audience { teacher, student };

/// The results as `korin-cli test` prints them on standard output, each source named as
/// distinctName() prints it, so that distinct sources never share a row. Scores are exact sums
/// of points in hundredths, written without binary noise (0.3, not 0.30000000000000004). For a
/// student, a case that is not `visible` shows nothing of its expectations, its run or its
/// feedback, in any format: its line, its points and status alone.
/// - text: a line per case (PASS or FAIL, source, case name, points, and for a passed case with
///   a step limit the steps it took), and indented under a failed case each failed expectation,
///   "run: OUTCOME after N steps" and each line of its feedback after "feedback: "; names
///   with their control characters escaped; last the line "N passed, N failed", with "(N not
///   graded: grade again)" when the safety net stopped runs;
/// - json: one object per source and line, {"source", "score", "max_score", "tests": [{"name",
///   "score", "max_score", "status": "passed", "failed" or "error" (not graded), "output" (the
///   failed expectations and the feedback), "visibility", "outcome" ("halted", "budget",
///   "illegal", "timeout", "busy", or null for a program that did not run), "steps", and
///   "max_steps" where the case has one}]}; for a student, a case that is not visible has an
///   empty output and no outcome, steps or max_steps;
/// - junit: one JUnit XML document, a testsuite per source and a testcase per case, with the
///   attributes CI servers require (errors and time too), a failure (or, not graded, an error)
///   element carrying what the text report shows under the case;
/// - csv: a header row, then per source: source, passed, failed, score, max_score and a column
///   per case, named by the case, with the points it earned (empty when not graded).
struct ReportOptions {
    Audience audience = Audience::teacher;
    /// Each source's id as well: a column after `source` in CSV, "id" in JSON and the results
    /// files, a property of the suite in JUnit.
    bool ids = false;
    /// csv: a second row, "max_points", with the points of the whole and of each case.
    bool pointsRow = false;
};

std::string gradeReport(std::span<const SourceResult> results, ReportFormat format,
                        const ReportOptions& options = {});

/// A case as the text report shows it, without the source's name: its line ("PASS name (2 of 2
/// points)") and the lines under it, unindented; both with control characters escaped.
struct CaseText {
    std::string line;
    std::vector<std::string> details;
};
CaseText caseText(const CaseResult& result, Audience audience = Audience::teacher);

/// One source's results in the results.json shape hosted autograders read: {"score",
/// "max_score", "tests": [{"name", "score", "max_score", "status", "output", "visibility"}]},
/// the output of a failed case as the text report shows it, of a passed case with a step limit
/// the steps it took. The service applies each case's visibility. One line of JSON.
std::string resultsFile(const SourceResult& source, const ReportOptions& options = {});

/// True when every case of every source passed.
bool allPassed(std::span<const SourceResult> results);

/// True when a case of a source was not graded (CaseResult::ungraded).
bool anyUngraded(std::span<const SourceResult> results);

} // namespace korin
