#include "web/grade_api.h"

#include "assembler/assembled_program.h"
#include "grading/grade_report.h"
#include "grading/grader.h"
#include "grading/test_file.h"
#include "machine/diagnostic.h"
#include "web/js_values.h"

#include <filesystem>
#include <span>
#include <string_view>
#include <variant>
#include <vector>

namespace korin::web {
namespace {

// Reads an optional string property. Undefined and null objects are tested first, since reading a
// property of either throws in JavaScript. A value that is not a string counts as absent.
std::string stringOr(const val& object, const char* key, const char* fallback) {
    const val value = object.isUndefined() || object.isNull() ? val::undefined() : object[key];
    return value.isString() ? value.as<std::string>() : std::string(fallback);
}

std::vector<Submission> submissionsFromJs(const val& sources) {
    std::vector<Submission> submissions;
    const auto count = sources["length"].as<std::size_t>();
    for (std::size_t n = 0; n < count; ++n) {
        const val source = sources[n];
        Submission submission{source["name"].as<std::string>(), {}};
        if (source["words"].isUndefined()) {
            submission.program = Program(fromJs(source["source"].as<std::u16string>()));
        } else {
            submission.program =
                Program(emscripten::convertJSArrayToNumberVector<Word>(source["words"]));
        }
        submissions.push_back(std::move(submission));
    }
    return submissions;
}

/// The name an image of the test file has in `images`: as the test file gives it.
std::string imageName(const std::filesystem::path& image, const std::filesystem::path& testFile) {
    const std::filesystem::path directory = testFile.parent_path();
    return directory.empty() ? image.generic_string()
                             : image.lexically_relative(directory).generic_string();
}

/// The images of the test file from `images`, by the names the test file gives them.
LoadLcdImage imageLoader(const val& images, const std::filesystem::path& testFile) {
    return [images,
            testFile](const std::filesystem::path& image) -> std::variant<LcdPixels, Diagnostic> {
        const std::string name = imageName(image, testFile);
        const val pixels =
            images.isUndefined() || images.isNull() ? val::undefined() : images[name];
        if (pixels.isUndefined()) {
            return Diagnostic{DiagnosticKind::missing, name, 0, "no such image given"};
        }
        LcdPixels grey = emscripten::convertJSArrayToNumberVector<std::uint8_t>(pixels);
        if (grey.size() != LcdSurface::kPixelCount) {
            return Diagnostic{DiagnosticKind::badContent, name, 0, "not 256 x 256 grey levels"};
        }
        return grey;
    };
}

val differencesToJs(const std::vector<Difference>& differences) {
    val list = val::array();
    for (const Difference& difference : differences) {
        val item = val::object();
        item.set("what", val(difference.what));
        item.set("expected", val(difference.expected));
        item.set("actual", val(difference.actual));
        list.call<void>("push", item);
    }
    return list;
}

/// An image loader that gives every image a blank LCD and keeps its name: for what a test file
/// says without its images.
LoadLcdImage namesOnly(std::vector<std::string>& names, const std::string& testFile) {
    return [&names,
            testFile](const std::filesystem::path& image) -> std::variant<LcdPixels, Diagnostic> {
        names.push_back(imageName(image, testFile));
        return LcdPixels(LcdSurface::kPixelCount, 0);
    };
}

/// The report's objects, or the Error to throw: made here so that nothing is left to destroy
/// when the caller throws it.
val gradeOrError(const val& sources, const std::u16string& tests, const val& images,
                 const val& options) {
    const std::filesystem::path testFile = stringOr(options, "testFile", "tests.toml");
    GradeOptions grading;
    grading.base = baseFromJs(stringOr(options, "base", "dec"));
    grading.threads = 1; // the module runs on one thread
    grading.lcdDiffs = !options.isUndefined() && !options.isNull() && options["lcdDiffs"].isTrue();
    auto parsed = parseTestFile(fromJs(tests), testFile, imageLoader(images, testFile));
    if (const Diagnostic* error = std::get_if<Diagnostic>(&parsed)) {
        return val::global("Error").new_(val(diagnosticText(*error)));
    }
    const std::vector<Submission> submissions = submissionsFromJs(sources);
    const std::vector<SourceResult> graded =
        grade(submissions, std::get<TestFile>(parsed), grading);
    const std::string report = gradeReport(graded, ReportFormat::json);
    const val json = val::global("JSON");
    val results = val::array();
    std::size_t source = 0;
    for (std::size_t start = 0; start < report.size(); ++source) {
        const std::size_t end = report.find('\n', start);
        val result = json.call<val>("parse", report.substr(start, end - start));
        const std::vector<CaseResult>& cases = graded[source].cases;
        for (std::size_t n = 0; n < cases.size(); ++n) {
            // The case as the window's Tests tab and korin-cli test's text report show it.
            const CaseText shown = caseText(cases[n]);
            val text = val::object();
            text.set("line", shown.line);
            text.set("details", emscripten::val::array(shown.details));
            result["tests"][n].set("text", text);
            result["tests"][n].set("differences", differencesToJs(cases[n].differences));
            // The picture korin-cli test --lcd-diff writes, as RGB bytes beside the result.
            if (cases[n].lcdDiff) {
                result["tests"][n].set(
                    "lcdDiff", bytesToJs(std::span<const std::uint8_t>(cases[n].lcdDiff->rgb)));
                result["tests"][n].set("lcdActual", bytesToJs(std::span<const std::uint8_t>(
                                                        cases[n].lcdDiff->actual)));
            }
        }
        results.call<void>("push", result);
        start = end + 1;
    }
    return results;
}

} // namespace

val testImages(const std::u16string& tests, const std::string& testFile) {
    std::vector<std::string> names;
    // Of a test file that cannot be used, the images read before the parser stopped: grade
    // gives its message.
    parseTestFile(fromJs(tests), testFile, namesOnly(names, testFile));
    return val::array(names);
}

namespace {

/// The cases' objects, or the Error to throw.
val testCasesOrError(const std::u16string& tests, const std::string& testFile) {
    std::vector<std::string> images;
    const auto parsed = parseTestFile(fromJs(tests), testFile, namesOnly(images, testFile));
    if (const Diagnostic* error = std::get_if<Diagnostic>(&parsed)) {
        return val::global("Error").new_(val(diagnosticText(*error)));
    }
    val cases = val::array();
    for (const TestCase& test : std::get<TestFile>(parsed).cases) {
        val item = val::object();
        item.set("name", val(test.name));
        item.set("line", test.line);
        cases.call<void>("push", item);
    }
    return cases;
}

} // namespace

val testCases(const std::u16string& tests, const std::string& testFile) {
    val outcome = testCasesOrError(tests, testFile);
    if (outcome.instanceof (val::global("Error"))) {
        outcome.throw_();
    }
    return outcome;
}

std::variant<TestCase, std::string> testCaseOf(const std::u16string& tests, const val& images,
                                               const std::string& testFile, int index) {
    auto parsed = parseTestFile(fromJs(tests), testFile, imageLoader(images, testFile));
    if (const Diagnostic* error = std::get_if<Diagnostic>(&parsed)) {
        return diagnosticText(*error);
    }
    std::vector<TestCase>& cases = std::get<TestFile>(parsed).cases;
    if (index < 0 || static_cast<std::size_t>(index) >= cases.size()) {
        return "no case " + std::to_string(index) + " in " + testFile;
    }
    return std::move(cases[static_cast<std::size_t>(index)]);
}

val grade(const val& sources, const std::u16string& tests, const val& images, const val& options) {
    val outcome = gradeOrError(sources, tests, images, options);
    // Results come back as an array, so the instanceof test tells the two outcomes apart.
    if (outcome.instanceof (val::global("Error"))) {
        outcome.throw_();
    }
    return outcome;
}

} // namespace korin::web
