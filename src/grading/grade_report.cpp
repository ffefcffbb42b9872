#include "grading/grade_report.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

namespace korin {
namespace {

using Json = nlohmann::json;

double scoreOf(const CaseResult& result) {
    return result.passed ? result.points : 0;
}

struct Totals {
    std::size_t passed = 0;
    std::size_t failed = 0;
    double score = 0;
    double maxScore = 0;
};

Totals totals(const SourceResult& source) {
    Totals t;
    for (const CaseResult& result : source.cases) {
        ++(result.passed ? t.passed : t.failed);
        t.score += scoreOf(result);
        t.maxScore += result.points;
    }
    return t;
}

/// Points as people write them: 2, not 2.000000; 0.5 as 0.5 (the shortest text that reads
/// back, which the JSON writer makes; it marks a whole number with ".0").
std::string pointsText(double points) {
    std::string text = Json(points).dump();
    if (text.ends_with(".0")) {
        text.resize(text.size() - 2);
    }
    return text;
}

/// A whole number of points as a JSON integer, others as a JSON number with a fraction.
Json pointsJson(double points) {
    if (std::floor(points) == points && std::fabs(points) < 9e15) {
        return static_cast<std::int64_t>(points);
    }
    return points;
}

std::string joinLines(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) {
        if (!text.empty()) {
            text += '\n';
        }
        text += line;
    }
    return text;
}

/// The text as valid UTF-8, every invalid byte replaced, so that XML readers accept it.
std::string validUtf8(const std::string& text) {
    const std::string quoted = Json(text).dump(-1, ' ', false, Json::error_handler_t::replace);
    return Json::parse(quoted).get<std::string>();
}

std::string xmlEscaped(const std::string& text) {
    std::string escaped;
    for (const char c : validUtf8(text)) {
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

std::string csvField(const std::string& text) {
    if (text.find_first_of(",\"\r\n") == std::string::npos) {
        return text;
    }
    std::string quoted = "\"";
    for (const char c : text) {
        quoted += c;
        if (c == '"') {
            quoted += '"';
        }
    }
    return quoted + "\"";
}

std::string textReport(std::span<const SourceResult> results) {
    std::string text;
    std::size_t passed = 0;
    std::size_t failed = 0;
    for (const SourceResult& source : results) {
        for (const CaseResult& result : source.cases) {
            ++(result.passed ? passed : failed);
            text += result.passed ? "PASS " : "FAIL ";
            text += source.source + ": " + result.name + " (" + pointsText(scoreOf(result)) +
                    " of " + pointsText(result.points) + " points)\n";
            for (const std::string& failure : result.failures) {
                text += "    " + failure + "\n";
            }
        }
    }
    return text + std::to_string(passed) + " passed, " + std::to_string(failed) + " failed\n";
}

std::string jsonReport(std::span<const SourceResult> results) {
    std::string text;
    for (const SourceResult& source : results) {
        Json tests = Json::array();
        for (const CaseResult& result : source.cases) {
            tests.push_back({{"name", result.name},
                             {"score", pointsJson(scoreOf(result))},
                             {"max_score", pointsJson(result.points)},
                             {"status", result.passed ? "passed" : "failed"},
                             {"output", joinLines(result.failures)}});
        }
        const Totals t = totals(source);
        const Json line = {{"source", source.source},
                           {"score", pointsJson(t.score)},
                           {"max_score", pointsJson(t.maxScore)},
                           {"tests", std::move(tests)}};
        text += line.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
    }
    return text;
}

std::string junitReport(std::span<const SourceResult> results) {
    std::size_t tests = 0;
    std::size_t failures = 0;
    for (const SourceResult& source : results) {
        const Totals t = totals(source);
        tests += t.passed + t.failed;
        failures += t.failed;
    }
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<testsuites tests=\"" +
                      std::to_string(tests) + "\" failures=\"" + std::to_string(failures) + "\">\n";
    for (const SourceResult& source : results) {
        const Totals t = totals(source);
        const std::string name = xmlEscaped(source.source);
        xml += "  <testsuite name=\"" + name + "\" tests=\"" + std::to_string(t.passed + t.failed) +
               "\" failures=\"" + std::to_string(t.failed) + "\">\n";
        for (const CaseResult& result : source.cases) {
            xml +=
                "    <testcase name=\"" + xmlEscaped(result.name) + "\" classname=\"" + name + "\"";
            if (result.passed) {
                xml += "/>\n";
                continue;
            }
            const std::string first = result.failures.empty() ? "" : result.failures.front();
            xml += ">\n      <failure message=\"" + xmlEscaped(first) + "\">" +
                   xmlEscaped(joinLines(result.failures)) + "</failure>\n    </testcase>\n";
        }
        xml += "  </testsuite>\n";
    }
    return xml + "</testsuites>\n";
}

std::string csvReport(std::span<const SourceResult> results) {
    std::string csv = "source,passed,failed,score,max_score\n";
    for (const SourceResult& source : results) {
        const Totals t = totals(source);
        csv += csvField(source.source) + "," + std::to_string(t.passed) + "," +
               std::to_string(t.failed) + "," + pointsText(t.score) + "," + pointsText(t.maxScore) +
               "\n";
    }
    return csv;
}

} // namespace

std::string gradeReport(std::span<const SourceResult> results, ReportFormat format) {
    switch (format) {
    case ReportFormat::json:
        return jsonReport(results);
    case ReportFormat::junit:
        return junitReport(results);
    case ReportFormat::csv:
        return csvReport(results);
    case ReportFormat::text:
        break;
    }
    return textReport(results);
}

bool allPassed(std::span<const SourceResult> results) {
    return std::all_of(results.begin(), results.end(), [](const SourceResult& source) {
        return std::all_of(source.cases.begin(), source.cases.end(),
                           [](const CaseResult& result) { return result.passed; });
    });
}

} // namespace korin
