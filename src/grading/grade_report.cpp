#include "grading/grade_report.h"

#include "machine/diagnostic.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

namespace korin {
namespace {

using Json = nlohmann::json;

/// Points in hundredths: every case's worth has at most two decimals, so sums of these are exact.
std::int64_t hundredths(double points) {
    // Rounds instead of truncating: 0.29 * 100 is 28.999999999999996 in binary, which must become
    // 29 and not 28.
    return std::llround(points * 100);
}

// There is no partial credit: a failed case earns 0 of its points, in hundredths.
std::int64_t scoreOf(const CaseResult& result) {
    return result.passed ? hundredths(result.points) : 0;
}

struct Totals {
    std::size_t passed = 0;
    std::size_t failed = 0;   ///< the cases not graded among them
    std::size_t ungraded = 0; ///< the cases the safety net stopped
    std::int64_t score = 0;
    std::int64_t maxScore = 0;
    double seconds = 0; ///< the CPU time of the runs
};

Totals totals(const SourceResult& source) {
    Totals t;
    for (const CaseResult& result : source.cases) {
        ++(result.passed ? t.passed : t.failed);
        t.ungraded += result.ungraded() ? 1U : 0U;
        t.score += scoreOf(result);
        t.maxScore += hundredths(result.points);
        t.seconds += result.seconds;
    }
    return t;
}

/// Whether `audience` may see what the case expected and how its run went.
bool shownTo(const CaseResult& result, Audience audience) {
    return audience == Audience::teacher || result.visibility == Visibility::visible;
}

/// "passed", "failed", or "error" for a case that was not graded.
std::string_view statusName(const CaseResult& result) {
    return result.passed ? "passed" : result.ungraded() ? "error" : "failed";
}

/// Seconds with three decimals, as JUnit's `time` takes them.
std::string junitSeconds(double seconds) {
    const auto milliseconds = std::llround(seconds * 1000);
    std::string text = std::to_string(milliseconds / 1000) + ".";
    const std::string fraction = std::to_string(milliseconds % 1000);
    return text + std::string(3 - fraction.size(), '0') + fraction;
}

/// Points as people write them: 2, not 2.00; 0.5 as 0.5; 0.3 as 0.3.
std::string pointsText(std::int64_t hundredths) {
    // Expects a value of zero or more, as a negative remainder would not give digits. 250 gives
    // "2", then cents 50 adds ".5" and the final zero is dropped; 205 gives "2.05", its inner zero
    // kept.
    std::string text = std::to_string(hundredths / 100);
    if (const std::int64_t cents = hundredths % 100; cents != 0) {
        text += '.';
        text += static_cast<char>('0' + cents / 10);
        if (cents % 10 != 0) {
            text += static_cast<char>('0' + cents % 10);
        }
    }
    return text;
}

/// A whole number of points as a JSON integer, others as the JSON number nearest to them, which
/// is written with no more digits than it has.
Json pointsJson(std::int64_t hundredths) {
    if (hundredths % 100 == 0) {
        return hundredths / 100;
    }
    // One division of whole numbers gives the double nearest to the decimal, so 30 is written as
    // 0.3. Adding up doubles instead could leave a tail of digits.
    return static_cast<double>(hundredths) / 100;
}

std::string_view visibilityName(Visibility visibility) {
    switch (visibility) {
    case Visibility::visible:
        return "visible";
    case Visibility::hidden:
        return "hidden";
    case Visibility::afterDueDate:
        return "after_due_date";
    case Visibility::afterPublished:
        // Leaves the switch for the return below, so that the function returns a name on every
        // path.
        break;
    }
    return "after_published";
}

std::string stepsText(std::uint64_t steps) {
    return std::to_string(steps) + (steps == 1 ? " step" : " steps");
}

/// "run: halted after 3 steps", for a case whose program ran.
std::optional<std::string> outcomeLine(const CaseResult& result) {
    // The end is empty when no program could be run, and then there is no outcome to tell.
    if (!result.end) {
        return std::nullopt;
    }
    return std::string("run: ")
        .append(caseEndName(*result.end))
        .append(" after ")
        .append(stepsText(result.steps));
}

/// "3 of at most 10 steps", for a passed case with a step limit.
std::optional<std::string> stepsLine(const CaseResult& result) {
    if (!result.passed || !result.maxSteps) {
        return std::nullopt;
    }
    return std::to_string(result.steps) + " of at most " + stepsText(*result.maxSteps);
}

/// The lines of a failed case's feedback, each starting "feedback: ".
std::vector<std::string> feedbackLines(const CaseResult& result) {
    std::vector<std::string> lines;
    std::string_view text = result.feedback;
    while (!text.empty()) {
        // The last line may have no newline: find then gives npos, and the minimum makes the line
        // reach to the end of the text.
        const std::size_t end = std::min(text.find('\n'), text.size());
        std::string_view line = text.substr(0, end);
        // Feedback with CRLF line ends would otherwise carry a carriage return into every report.
        if (line.ends_with('\r')) {
            line.remove_suffix(1);
        }
        lines.push_back("feedback: " + std::string(line));
        // Skips the newline too, but never past the end, which remove_prefix does not allow.
        // "a\nb\n" gives two lines, since the text is empty after the last newline; an empty line
        // in the middle stays as a bare "feedback: ".
        text.remove_prefix(std::min(end + 1, text.size()));
    }
    return lines;
}

/// What a failed case shows: its failures, how its run ended and its feedback; for a passed one
/// with a step limit, the steps it took.
std::vector<std::string> caseOutput(const CaseResult& result) {
    // Works on a copy of the failures, which come first; the outcome and the feedback follow in
    // that order.
    std::vector<std::string> lines = result.passed ? std::vector<std::string>{} : result.failures;
    if (!result.passed) {
        if (auto outcome = outcomeLine(result)) {
            lines.push_back(std::move(*outcome));
        }
        for (std::string& line : feedbackLines(result)) {
            lines.push_back(std::move(line));
        }
    } else if (auto steps = stepsLine(result)) {
        lines.push_back(std::move(*steps));
    }
    return lines;
}

std::string joinLines(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) {
        // The separator goes in only once there is text, so the result has no newline at its end
        // and no lines give an empty string.
        if (!text.empty()) {
            text += '\n';
        }
        text += line;
    }
    return text;
}

/// The text as valid UTF-8, every invalid byte replaced, so that XML readers accept it.
std::string validUtf8(const std::string& text) {
    // Goes through JSON and back: writing with the replace handler puts U+FFFD where bytes are
    // invalid, and parsing undoes the quoting. The default handler would throw on such bytes.
    const std::string quoted = Json(text).dump(-1, ' ', false, Json::error_handler_t::replace);
    return Json::parse(quoted).get<std::string>();
}

std::string xmlEscaped(const std::string& text) {
    std::string escaped;
    const std::string valid = validUtf8(text);
    for (std::size_t n = 0; n < valid.size(); ++n) {
        const char c = valid[n];
        // U+FFFE and U+FFFF, which no XML document may hold either.
        if (valid.compare(n, 2, "\xEF\xBF") == 0 && n + 2 < valid.size() &&
            (valid[n + 2] == '\xBE' || valid[n + 2] == '\xBF')) {
            escaped += '?';
            n += 2;
            continue;
        }
        switch (c) {
        case '&':
            escaped += "&amp;";
            break;
        case '<':
            escaped += "&lt;";
            break;
        case '>':
            escaped += "&gt;";
            break;
        case '"':
            escaped += "&quot;";
            break;
        case '\n':
        case '\t':
            escaped += c;
            break;
        default:
            // XML 1.0 has no place for the other control characters, not even escaped.
            escaped += static_cast<unsigned char>(c) < 32 ? '?' : c;
            break;
        }
    }
    return escaped;
}

std::string csvField(const std::string& field) {
    // A spreadsheet takes a cell that begins so for a formula: the apostrophe makes it text.
    const bool formulaLike = !field.empty() && std::string_view("=+-@\t\r").find(field.front()) !=
                                                   std::string_view::npos;
    // The apostrophe is added before the check for quoting, so both can apply: =1,2 becomes '=1,2
    // and is then put in double quotes for its comma.
    const std::string text = formulaLike ? "'" + field : field;
    if (text.find_first_of(",\"\r\n") == std::string::npos) {
        return text;
    }
    std::string quoted = "\"";
    for (const char c : text) {
        quoted += c;
        // Inside a quoted field a double quote is written twice, which is how CSV readers tell it
        // from the closing one.
        if (c == '"') {
            quoted += '"';
        }
    }
    return quoted + "\"";
}

std::string textReport(std::span<const SourceResult> results, Audience audience) {
    std::string text;
    std::size_t passed = 0;
    std::size_t failed = 0;
    std::size_t ungraded = 0;
    for (const SourceResult& source : results) {
        for (const CaseResult& result : source.cases) {
            ++(result.passed ? passed : failed);
            ungraded += result.ungraded() ? 1U : 0U;
            const CaseText shown = caseText(result, audience);
            // The source's name before the case's: "PASS a.txt: name (...)".
            text.append(shown.line, 0, 5).append(distinctName(source.source)).append(": ");
            text.append(shown.line, 5).append("\n");
            for (const std::string& line : shown.details) {
                text.append("    ").append(line).append("\n");
            }
        }
    }
    text += std::to_string(passed) + " passed, " + std::to_string(failed) + " failed";
    if (ungraded > 0) {
        text += " (" + std::to_string(ungraded) + " not graded: grade again)";
    }
    return text + "\n";
}

std::string jsonLine(const Json& json) {
    // An indent of -1 keeps the object on one line, which the one-object-per-line format needs.
    // Invalid UTF-8 in names or output is replaced, where the default handler would throw.
    return json.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
}

std::string jsonReport(std::span<const SourceResult> results, const ReportOptions& options) {
    const Audience audience = options.audience;
    std::string text;
    for (const SourceResult& source : results) {
        Json tests = Json::array();
        for (const CaseResult& result : source.cases) {
            Json test = {{"name", result.name},
                         {"score", pointsJson(scoreOf(result))},
                         {"max_score", pointsJson(hundredths(result.points))},
                         {"status", statusName(result)},
                         {"output", ""},
                         {"visibility", visibilityName(result.visibility)}};
            if (shownTo(result, audience)) {
                std::vector<std::string> output = result.failures;
                for (std::string& line : feedbackLines(result)) {
                    output.push_back(std::move(line));
                }
                test["output"] = joinLines(output);
                test["outcome"] = result.end ? Json(caseEndName(*result.end)) : Json(nullptr);
                test["steps"] = result.steps;
                if (result.maxSteps) {
                    test["max_steps"] = *result.maxSteps;
                }
            }
            tests.push_back(std::move(test));
        }
        const Totals t = totals(source);
        Json line = {{"source", distinctName(source.source)},
                     {"score", pointsJson(t.score)},
                     {"max_score", pointsJson(t.maxScore)},
                     {"tests", std::move(tests)}};
        if (options.ids) {
            line["id"] = source.id;
        }
        text += jsonLine(line);
    }
    return text;
}

/// A JUnit document as CI servers' schemas (junit-10.xsd) take it: `name`, `tests`, `failures`,
/// `errors` and `time` on every suite, `time` on every case, a `failure` or an `error` element
/// in a case that failed or was not graded.
std::string junitReport(std::span<const SourceResult> results, const ReportOptions& options) {
    const Audience audience = options.audience;
    Totals all;
    for (const SourceResult& source : results) {
        const Totals t = totals(source);
        all.passed += t.passed;
        all.failed += t.failed;
        all.ungraded += t.ungraded;
        all.seconds += t.seconds;
    }
    // JUnit counts a case as a failure or an error, never both.
    const auto counts = [](const Totals& t) {
        return "tests=\"" + std::to_string(t.passed + t.failed) + "\" failures=\"" +
               std::to_string(t.failed - t.ungraded) + "\" errors=\"" + std::to_string(t.ungraded) +
               "\" time=\"" + junitSeconds(t.seconds) + "\"";
    };
    std::string xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<testsuites " + counts(all) + ">\n";
    for (const SourceResult& source : results) {
        const std::string name = xmlEscaped(distinctName(source.source));
        xml += "  <testsuite name=\"" + name + "\" " + counts(totals(source)) + ">\n";
        if (options.ids) {
            xml.append("    <properties>\n      <property name=\"id\" value=\"")
                .append(xmlEscaped(source.id))
                .append("\"/>\n    </properties>\n");
        }
        for (const CaseResult& result : source.cases) {
            xml += "    <testcase name=\"" + xmlEscaped(result.name) + "\" classname=\"" + name +
                   "\" time=\"" + junitSeconds(result.seconds) + "\"";
            if (result.passed) {
                xml += "/>\n";
                continue;
            }
            const char* const element = result.ungraded() ? "error" : "failure";
            xml += ">\n      <" + std::string(element);
            if (shownTo(result, audience)) {
                const std::string first = result.failures.empty() ? "" : result.failures.front();
                xml += " message=\"" + xmlEscaped(first) + "\">" +
                       xmlEscaped(joinLines(caseOutput(result))) + "</" + element + ">";
            } else {
                xml += "/>";
            }
            xml += "\n    </testcase>\n";
        }
        xml += "  </testsuite>\n";
    }
    return xml + "</testsuites>\n";
}

std::string csvReport(std::span<const SourceResult> results, const ReportOptions& options) {
    // Every source has the cases of the one test file, so the first names the columns.
    std::string csv = options.ids ? "source,id" : "source";
    csv += ",passed,failed,score,max_score";
    if (!results.empty()) {
        for (const CaseResult& result : results.front().cases) {
            csv.append(",").append(csvField(result.name));
        }
    }
    csv += "\n";
    if (options.pointsRow && !results.empty()) {
        const Totals t = totals(results.front());
        csv.append(options.ids ? "max_points,,,," : "max_points,,,")
            .append(pointsText(t.maxScore))
            .append(",")
            .append(pointsText(t.maxScore));
        for (const CaseResult& result : results.front().cases) {
            csv.append(",").append(pointsText(hundredths(result.points)));
        }
        csv += "\n";
    }
    for (const SourceResult& source : results) {
        const Totals t = totals(source);
        csv += csvField(distinctName(source.source));
        if (options.ids) {
            csv.append(",").append(csvField(source.id));
        }
        csv.append(",")
            .append(std::to_string(t.passed))
            .append(",")
            .append(std::to_string(t.failed))
            .append(",")
            .append(pointsText(t.score))
            .append(",")
            .append(pointsText(t.maxScore));
        for (const CaseResult& result : source.cases) {
            // A case not graded has no points yet, not 0.
            csv.append(",").append(result.ungraded() ? "" : pointsText(scoreOf(result)));
        }
        csv += "\n";
    }
    return csv;
}

} // namespace

std::string gradeReport(std::span<const SourceResult> results, ReportFormat format,
                        const ReportOptions& options) {
    switch (format) {
    case ReportFormat::json:
        return jsonReport(results, options);
    case ReportFormat::junit:
        return junitReport(results, options);
    case ReportFormat::csv:
        return csvReport(results, options);
    case ReportFormat::text:
        break;
    }
    return textReport(results, options.audience);
}

CaseText caseText(const CaseResult& result, Audience audience) {
    // What a student may not see yet: the expected values above all.
    const bool shown = shownTo(result, audience);
    CaseText text;
    text.line = (result.passed ? "PASS " : "FAIL ") + printableName(result.name) + " (" +
                pointsText(scoreOf(result)) + " of " + pointsText(hundredths(result.points)) +
                " points";
    if (auto steps = stepsLine(result); steps && shown) {
        text.line += ", " + *steps;
    }
    text.line += ")";
    if (!result.passed && shown) {
        for (const std::string& line : caseOutput(result)) {
            text.details.push_back(printableName(line));
        }
    }
    return text;
}

std::string resultsFile(const SourceResult& source, const ReportOptions& options) {
    Json tests = Json::array();
    for (const CaseResult& result : source.cases) {
        tests.push_back({{"name", result.name},
                         {"score", pointsJson(scoreOf(result))},
                         {"max_score", pointsJson(hundredths(result.points))},
                         {"status", result.passed ? "passed" : "failed"},
                         {"output", joinLines(caseOutput(result))},
                         {"visibility", visibilityName(result.visibility)}});
    }
    const Totals t = totals(source);
    Json file = {{"score", pointsJson(t.score)},
                 {"max_score", pointsJson(t.maxScore)},
                 {"tests", std::move(tests)}};
    if (options.ids) {
        file["id"] = source.id;
    }
    return jsonLine(file);
}

// With no sources, or with sources that have no cases, the result is true, since all_of holds for
// an empty range.
bool allPassed(std::span<const SourceResult> results) {
    return std::all_of(results.begin(), results.end(), [](const SourceResult& source) {
        return std::all_of(source.cases.begin(), source.cases.end(),
                           [](const CaseResult& result) { return result.passed; });
    });
}

bool anyUngraded(std::span<const SourceResult> results) {
    return std::any_of(results.begin(), results.end(), [](const SourceResult& source) {
        return std::any_of(source.cases.begin(), source.cases.end(),
                           [](const CaseResult& result) { return result.ungraded(); });
    });
}

} // namespace korin
