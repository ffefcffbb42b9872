#include "grading/grade_report.h"
#include "grading/grader.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

namespace korin {
namespace {

using Json = nlohmann::json;

// Paints pixel r1 with grey r2, doubles r1 into r3, and ends in its end loop.
constexpr std::string_view kGood = "     str r2 r1\n"
                                   "     add r3 r1 r1\n"
                                   "end  b end\n";
// Forgets to double.
constexpr std::string_view kWrong = "     str r2 r1\n"
                                    "     mov r3 r1\n"
                                    "end  b end\n";

constexpr std::string_view kTests = R"(steps = 50

[[case]]
name = "doubles"
points = 2
given = { r1 = 5, r2 = 9 }
expect = { outcome = "halted", r3 = 10, line = 3 }

[[case]]
name = "paints"
given.r1 = 0x0102
given.r2 = 7
given.lcd = "white.pgm"
expect.pixels = { "0x0102" = 7 }
expect.lcd = "dot.pgm"

[[case]]
name = "meets the fill word"
points = 0.5
given = { pc = 3, c = true }
expect = { outcome = "illegal", pc = 3, c = true }
)";

TestFile testFile() {
    const LoadLcdImage load =
        [](const std::filesystem::path& path) -> std::variant<LcdPixels, Diagnostic> {
        LcdPixels image(65536, 255);
        if (path == "t/dot.pgm") {
            image[0x0102] = 7;
        }
        return image;
    };
    auto parsed = parseTestFile(kTests, "t/tests.toml", load);
    EXPECT_TRUE(std::holds_alternative<TestFile>(parsed));
    return std::get<TestFile>(std::move(parsed));
}

std::vector<Submission> submissions() {
    return {{"good.txt", std::string(kGood)},
            {"wrong.txt", std::string(kWrong)},
            {"bad.txt", std::string(" add r1 r2 r9\n")},
            {"gone.txt",
             Diagnostic{DiagnosticKind::missing, "gone.txt", 0, "No such file or directory"}},
            // kGood assembled: no source lines are known
            {"progbin.txt", std::vector<Word>{0xE04A, 0x004B, 0xC002}}};
}

class Grading : public ::testing::Test {
protected:
    Grading() : tests(testFile()), programs(submissions()) {}

    std::vector<SourceResult> run(GradeOptions options = {}) {
        return grade(programs, tests, options);
    }

    TestFile tests;
    std::vector<Submission> programs;
};

TEST_F(Grading, ChecksEveryExpectation) {
    const auto results = run({Base::hexadecimal, false, 1});
    ASSERT_EQ(results.size(), 5U);
    EXPECT_EQ(results[0].source, "good.txt");
    for (const CaseResult& result : results[0].cases) {
        EXPECT_TRUE(result.passed) << result.name;
        EXPECT_TRUE(result.failures.empty());
    }
    EXPECT_EQ(results[1].cases[0].failures,
              (std::vector<std::string>{"r3: expected 000A, actual 0005"}));
    EXPECT_TRUE(results[1].cases[1].passed);
    EXPECT_TRUE(results[1].cases[2].passed);

    const std::string assembly = "assembly: bad.txt:1: Bad Register - 'r9'";
    for (const CaseResult& result : results[2].cases) {
        EXPECT_EQ(result.failures, std::vector<std::string>{assembly});
    }
    EXPECT_EQ(results[3].cases[0].failures,
              std::vector<std::string>{"cannot read gone.txt: No such file or directory"});
    // The same words without their source: every check but the line passes.
    EXPECT_EQ(results[4].cases[0].failures,
              (std::vector<std::string>{"line: expected 3, actual none"}));
    EXPECT_TRUE(results[4].cases[1].passed);
}

TEST_F(Grading, ReportsPixelsAndTheWholeLcd) {
    tests.cases[1].expect.pixels.push_back({0x0203, 1});
    tests.cases[1].given.assignments[0].value = 0x0103; // paints one to the right
    const auto results = run();
    EXPECT_EQ(results[0].cases[1].failures,
              (std::vector<std::string>{"lcd: 2 pixels differ from dot.pgm, the first pixel "
                                        "0x0102 (column 2, row 1): expected 7, actual 255",
                                        "pixel 0x0102 (column 2, row 1): expected 7, actual 255",
                                        "pixel 0x0203 (column 3, row 2): expected 1, actual 255"}));
}

TEST_F(Grading, MarksDifferingPixelsOnTheExpectedImage) {
    tests.cases[1].given.assignments[0].value = 0x0103;
    const auto results = run({Base::decimal, true, 0});
    EXPECT_FALSE(results[0].cases[0].lcdDiff); // passed
    EXPECT_FALSE(results[1].cases[0].lcdDiff); // failed, but not on the LCD
    const auto& diff = results[0].cases[1].lcdDiff;
    ASSERT_TRUE(diff);
    EXPECT_EQ(diff->fileName, "good.txt-2-paints.png");
    const std::vector<std::uint8_t>& rgb = diff->rgb;
    ASSERT_EQ(rgb.size(), 65536U * 3);
    const auto colour = [&](int address) {
        const auto* p = &rgb[static_cast<std::size_t>(address) * 3];
        return std::vector<int>{p[0], p[1], p[2]};
    };
    EXPECT_EQ(colour(0x0102), (std::vector<int>{255, 0, 0})); // expected 7, shows 255
    EXPECT_EQ(colour(0x0103), (std::vector<int>{255, 0, 0})); // expected 255, shows 7
    EXPECT_EQ(colour(0x0104), (std::vector<int>{255, 255, 255}));
}

TEST_F(Grading, ThreadsKeepTheOrderOfTheSubmissions) {
    std::vector<Submission> many;
    for (int n = 0; n < 40; ++n) {
        many.push_back(submissions()[static_cast<std::size_t>(n % 5)]);
        many.back().name = std::to_string(n);
    }
    programs = many;
    const std::string single = gradeReport(run({Base::decimal, false, 1}), ReportFormat::text);
    EXPECT_EQ(gradeReport(run({Base::decimal, false, 8}), ReportFormat::text), single);
    EXPECT_EQ(gradeReport(run({Base::decimal, false, 0}), ReportFormat::text), single);
}

TEST_F(Grading, TextReportEndsWithTheCounts) {
    programs.resize(3);
    EXPECT_EQ(gradeReport(run(), ReportFormat::text),
              "PASS good.txt: doubles (2 of 2 points)\n"
              "PASS good.txt: paints (1 of 1 points)\n"
              "PASS good.txt: meets the fill word (0.5 of 0.5 points)\n"
              "FAIL wrong.txt: doubles (0 of 2 points)\n"
              "    r3: expected 10, actual 5\n"
              "PASS wrong.txt: paints (1 of 1 points)\n"
              "PASS wrong.txt: meets the fill word (0.5 of 0.5 points)\n"
              "FAIL bad.txt: doubles (0 of 2 points)\n"
              "    assembly: bad.txt:1: Bad Register - 'r9'\n"
              "FAIL bad.txt: paints (0 of 1 points)\n"
              "    assembly: bad.txt:1: Bad Register - 'r9'\n"
              "FAIL bad.txt: meets the fill word (0 of 0.5 points)\n"
              "    assembly: bad.txt:1: Bad Register - 'r9'\n"
              "5 passed, 4 failed\n");
    EXPECT_FALSE(allPassed(run()));
    programs.resize(1);
    EXPECT_TRUE(allPassed(run()));
}

TEST_F(Grading, JsonReportHasALineOfResultsPerSource) {
    programs.resize(3);
    std::istringstream lines(gradeReport(run(), ReportFormat::json));
    std::vector<Json> objects;
    for (std::string line; std::getline(lines, line);) {
        objects.push_back(Json::parse(line));
    }
    ASSERT_EQ(objects.size(), 3U);
    EXPECT_EQ(objects[0], Json::parse(R"({"source": "good.txt", "score": 3.5, "max_score": 3.5,
        "tests": [
          {"name": "doubles", "score": 2, "max_score": 2, "status": "passed", "output": ""},
          {"name": "paints", "score": 1, "max_score": 1, "status": "passed", "output": ""},
          {"name": "meets the fill word", "score": 0.5, "max_score": 0.5, "status": "passed", "output": ""}
        ]})"));
    EXPECT_EQ(objects[1]["score"], 1.5);
    EXPECT_EQ(objects[1]["tests"][0]["status"], "failed");
    EXPECT_EQ(objects[1]["tests"][0]["output"], "r3: expected 10, actual 5");
    EXPECT_EQ(objects[2]["score"], 0);
}

TEST_F(Grading, JunitReportHasASuitePerSource) {
    programs = {{"a<&>\".txt", std::string(kWrong)}};
    tests.cases.resize(2);
    EXPECT_EQ(gradeReport(run(), ReportFormat::junit),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
              "<testsuites tests=\"2\" failures=\"1\">\n"
              "  <testsuite name=\"a&lt;&amp;&gt;&quot;.txt\" tests=\"2\" failures=\"1\">\n"
              "    <testcase name=\"doubles\" classname=\"a&lt;&amp;&gt;&quot;.txt\">\n"
              "      <failure message=\"r3: expected 10, actual 5\">r3: expected 10, actual "
              "5</failure>\n"
              "    </testcase>\n"
              "    <testcase name=\"paints\" classname=\"a&lt;&amp;&gt;&quot;.txt\"/>\n"
              "  </testsuite>\n"
              "</testsuites>\n");
}

TEST_F(Grading, CsvReportHasARowPerSource) {
    programs.resize(3);
    programs[2].name = "b,\"c\".txt";
    EXPECT_EQ(gradeReport(run(), ReportFormat::csv), "source,passed,failed,score,max_score\n"
                                                     "good.txt,3,0,3.5,3.5\n"
                                                     "wrong.txt,2,1,1.5,3.5\n"
                                                     "\"b,\"\"c\"\".txt\",0,3,0,3.5\n");
}

TEST(GradeReport, KeepsReportsValidForAnyName) {
    // A file name that is no UTF-8 and a case name with a control character.
    const std::vector<SourceResult> results{
        {"caf\xe9.txt", {{"tab\tand\x01", 1, false, {"r1: expected 1, actual 2"}, std::nullopt}}}};
    const Json json = Json::parse(gradeReport(results, ReportFormat::json));
    EXPECT_EQ(json["source"], "caf\xef\xbf\xbd.txt");
    const std::string xml = gradeReport(results, ReportFormat::junit);
    EXPECT_NE(xml.find("name=\"caf\xef\xbf\xbd.txt\""), std::string::npos) << xml;
    EXPECT_NE(xml.find("name=\"tab\tand?\""), std::string::npos) << xml;
}

} // namespace
} // namespace korin
