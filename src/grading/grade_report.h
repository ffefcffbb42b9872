#pragma once

#include "grading/grader.h"

#include <span>
#include <string>

namespace korin {

enum class ReportFormat { text, json, junit, csv };

/// The results as `korin-cli test` prints them on standard output:
/// - text: a line per case (PASS or FAIL, source, case name, points), each failed expectation
///   indented under its case, and last the line "N passed, N failed";
/// - json: one object per source and line, {"source", "score", "max_score", "tests": [{"name",
///   "score", "max_score", "status": "passed" or "failed", "output"}]};
/// - junit: one JUnit XML document, a testsuite per source and a testcase per case, a failure
///   element carrying the failed expectations;
/// - csv: a header row, then per source: source, passed, failed, score, max_score.
std::string gradeReport(std::span<const SourceResult> results, ReportFormat format);

/// True when every case of every source passed.
bool allPassed(std::span<const SourceResult> results);

} // namespace korin
