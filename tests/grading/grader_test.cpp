#include "grading/grade_report.h"
#include "grading/grader.h"

#include <chrono>
#include <gtest/gtest.h>
#include <limits>
#include <nlohmann/json.hpp>
#include <sched.h>
#include <sstream>
#include <string>
#include <unistd.h>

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

// The second case names no points and counts as 1, so a full score is 2 + 1 + 0.5 = 3.5. The third
// starts at offset 3, just past the three words of kGood and kWrong, where C true makes the fill
// word illegal before any step is counted.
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

// Parses kTests with a loader that makes its images in memory, so the tests need no image files on
// disk.
TestFile testFile() {
    const LoadLcdImage load =
        [](const std::filesystem::path& path) -> std::variant<LcdPixels, Diagnostic> {
        // One grey level per LCD address, 256 rows of 256 columns, all white at first.
        LcdPixels image(65536, 255);
        // The "t/" comes from the path given to the parser: image names are resolved against the
        // directory of the test file. A dot.pgm looked up elsewhere would come back all white, and
        // the "paints" case would fail for kGood.
        if (path == "t/dot.pgm") {
            image[0x0102] = 7;
        }
        return image;
    };
    auto parsed = parseTestFile(kTests, "t/tests.toml", load);
    // A failed parse is recorded here, and std::get then throws std::bad_variant_access, so no
    // test goes on without a test file.
    EXPECT_TRUE(std::holds_alternative<TestFile>(parsed));
    return std::get<TestFile>(std::move(parsed));
}

// Covers each form a submission takes here: source that assembles, source that does not, a file
// that could not be read, and words already assembled. Tests that shrink the list with resize()
// keep the first ones, so good.txt must stay first.
std::vector<Submission> submissions() {
    return {{"good.txt", std::string(kGood)},
            {"wrong.txt", std::string(kWrong)},
            {"bad.txt", std::string(" add r1 r2 r9\n")},
            {"gone.txt",
             Diagnostic{DiagnosticKind::missing, "gone.txt", 0, "No such file or directory"}},
            // kGood assembled: no source lines are known
            {"progbin.txt", std::vector<Word>{0xE04A, 0x004B, 0xC002}}};
}

// GoogleTest builds a new fixture for each test, so a test may change the cases and programs
// freely without affecting the others.
class Grading : public ::testing::Test {
protected:
    Grading() : tests(testFile()), programs(submissions()) {}

    // Grades the members as they are at the time of the call, so changes must come first. The
    // options start with the number base of the messages, whether to make LCD difference images,
    // and the number of threads.
    std::vector<SourceResult> run(GradeOptions options = {}) {
        return grade(programs, tests, options);
    }

    TestFile tests;
    std::vector<Submission> programs;
};

TEST_F(Grading, ChecksEveryExpectation) {
    // The hexadecimal base shows in the register message below: 10 is written as 000A.
    const auto results = run({Base::hexadecimal, false, 1});
    ASSERT_EQ(results.size(), 5U);
    EXPECT_EQ(results[0].source, "good.txt");
    for (const CaseResult& result : results[0].cases) {
        EXPECT_TRUE(result.passed) << result.name;
        EXPECT_TRUE(result.failures.empty());
    }
    EXPECT_EQ(results[1].cases[0].failures,
              (std::vector<std::string>{"r3: expected 000A, actual 0005"}));
    // kWrong paints as kGood does, and it is also three words long, so the case that starts at
    // offset 3 meets the fill word here too.
    EXPECT_TRUE(results[1].cases[1].passed);
    EXPECT_TRUE(results[1].cases[2].passed);

    const std::string assembly = "assembly: bad.txt:1: Bad Register - 'r9'";
    // A program that does not assemble fails each case with the same single message, and no
    // expectation is checked.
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

TEST_F(Grading, RecordsHowEachRunEnded) {
    const auto results = run();
    const CaseResult& halted = results[0].cases[0];
    EXPECT_EQ(halted.end, CaseEnd::halted);
    EXPECT_EQ(halted.steps, 3U); // the end loop's word counts
    EXPECT_EQ(results[0].cases[2].end, CaseEnd::illegal);
    EXPECT_EQ(results[0].cases[2].steps, 0U);
    // The end is empty when nothing ran, which tells such a case from one that ran for 0 steps,
    // like the illegal word above.
    EXPECT_FALSE(results[2].cases[0].end); // no program to run
    EXPECT_FALSE(results[3].cases[0].end);
    // Shown under a failed case, never under a passed one.
    const std::string text = gradeReport(results, ReportFormat::text);
    EXPECT_NE(text.find("FAIL wrong.txt: doubles (0 of 2 points)\n"
                        "    r3: expected 10, actual 5\n"
                        "    run: halted after 3 steps\n"),
              std::string::npos)
        << text;
    // Only the passed "meets the fill word" cases ended at an illegal word, so this text would
    // show that a passed case had printed its run line.
    EXPECT_EQ(text.find("run: illegal"), std::string::npos) << text;
}

// The step limit is checked apart from the step budget: a run must reach an end of its own, and do
// so within the limit.
TEST_F(Grading, MaxStepsNeedsAnEndWithinTheLimit) {
    struct Case {
        std::uint64_t steps;
        std::uint64_t maxSteps;
        std::vector<std::string> failures;
    };
    // kGood halts at its third step, so a limit of 3 passes and 2 fails. With a budget of 2 it
    // stops before the end loop: r3 is already 10 and the line already 3, but the outcome is
    // wrong, and the limit of 5 fails as well because no end was reached, although 2 is below 5.
    const std::vector<Case> cases{
        {50, 3, {}},
        {50, 2, {"steps: expected at most 2, actual 3"}},
        {2,
         5,
         {"outcome: expected halted, actual budget",
          "steps: expected at most 5, actual no end within 2"}},
    };
    programs.resize(1);
    tests.cases.resize(1);
    for (const Case& c : cases) {
        tests.cases[0].steps = c.steps;
        tests.cases[0].expect.maxSteps = c.maxSteps;
        const auto results = run();
        EXPECT_EQ(results[0].cases[0].failures, c.failures) << c.maxSteps;
        EXPECT_EQ(results[0].cases[0].maxSteps, c.maxSteps);
    }
    // A passed case says how many steps it took.
    tests.cases[0].steps = 50;
    // Any limit from 3 up passes. The value 4 differs from the 3 steps taken, so the two numbers
    // cannot be swapped unnoticed in the output.
    tests.cases[0].expect.maxSteps = 4;
    const auto passed = run();
    EXPECT_EQ(gradeReport(passed, ReportFormat::text),
              "PASS good.txt: doubles (2 of 2 points, 3 of at most 4 steps)\n1 passed, 0 failed\n");
    EXPECT_EQ(Json::parse(resultsFile(passed[0]))["tests"][0]["output"], "3 of at most 4 steps");
}

/// Keeps this thread, and the threads it starts, on one processor for as long as it lives: one
/// chosen by the process's id, so that test processes running at once seldom share theirs.
class OneProcessor {
public:
    OneProcessor() {
        ::sched_getaffinity(0, sizeof(before_), &before_);
        std::vector<std::size_t> allowed;
        for (std::size_t cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
            if (CPU_ISSET(cpu, &before_)) {
                allowed.push_back(cpu);
            }
        }
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(allowed[static_cast<std::size_t>(::getpid()) % allowed.size()], &one);
        ::sched_setaffinity(0, sizeof(one), &one);
    }
    ~OneProcessor() { ::sched_setaffinity(0, sizeof(before_), &before_); }

private:
    cpu_set_t before_{};
};

TEST_F(Grading, GradesDoNotDependOnHowBusyTheMachineIs) {
    // A program that runs out of its budget, which is made to take 200 ms or more alone: long
    // beside the time it takes to start forty threads and their emulators (longer under the
    // sanitizers), so that the crowd below really shares the processor.
    const Submission counting{"count.txt", std::string("loop add r1 r1 #1\n     b loop\n")};
    tests.cases.resize(1);
    tests.cases[0].steps = 1'000'000;
    tests.cases[0].expect = {};
    tests.cases[0].expect.outcome = ExpectedEnd::budget;
    programs = {counting};
    GradeOptions alone;
    alone.threads = 1;
    alone.engine = defaultEngine(); // the same alone and in a crowd
    double seconds = 0;
    while ((seconds = run(alone)[0].cases[0].seconds) < 0.2) {
        tests.cases[0].steps *= 2;
    }

    // Six at once on one processor: each has its CPU time, though six times as long passes.
    tests.cases[0].timeout = seconds * 3;
    programs.assign(6, counting);
    GradeOptions crowded = alone;
    crowded.threads = 6;
    const OneProcessor one;
    for (const SourceResult& source : run(crowded)) {
        const CaseResult& result = source.cases[0];
        EXPECT_TRUE(result.passed) << testing::PrintToString(result.failures);
    }

    // Forty at once, each needing four times its timeout: most have not had that CPU time in
    // ten times as long, and are not graded; the others fail on their CPU time, as alone.
    tests.cases[0].timeout = seconds * 0.5;
    tests.cases[0].steps = 2 * tests.cases[0].steps;
    programs.assign(40, counting);
    crowded.threads = 40;
    std::size_t ungraded = 0;
    for (const SourceResult& source : run(crowded)) {
        const CaseResult& result = source.cases[0];
        ungraded += result.ungraded() ? 1U : 0U;
        if (result.ungraded()) {
            ASSERT_EQ(result.failures.size(), 1U);
            EXPECT_TRUE(result.failures[0].starts_with("not graded: the machine was too busy ("))
                << result.failures[0];
        } else {
            EXPECT_EQ(result.end, CaseEnd::timedOut);
        }
    }
    EXPECT_GT(ungraded, 0U);
}

TEST_F(Grading, ARunPastItsTimeoutFailsItsCaseAndTheOthersGoOn) {
    programs = {{"forever.txt", std::string("loop add r1 r1 #1\n     b loop\n")},
                {"good.txt", std::string(kGood)}};
    tests.cases[0].steps = std::numeric_limits<std::int64_t>::max();
    tests.cases[0].timeout = 0.05;
    tests.cases[1].steps = std::numeric_limits<std::int64_t>::max(); // the grader's timeout
    GradeOptions options;
    options.timeout = 0.1;
    const auto start = std::chrono::steady_clock::now();
    const auto results = run(options);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    const CaseResult& first = results[0].cases[0];
    EXPECT_EQ(first.failures, std::vector<std::string>{"timed out after 0.05 s of CPU time"});
    EXPECT_EQ(first.end, CaseEnd::timedOut);
    EXPECT_GT(first.steps, 0U);
    EXPECT_EQ(results[0].cases[1].failures,
              std::vector<std::string>{"timed out after 0.1 s of CPU time"});
    EXPECT_EQ(results[0].cases[2].end, CaseEnd::illegal); // the next case runs as ever
    for (const CaseResult& result : results[1].cases) {
        EXPECT_TRUE(result.passed) << result.name;
    }
    EXPECT_NE(gradeReport(results, ReportFormat::json).find("\"outcome\":\"timeout\""),
              std::string::npos);
}

TEST_F(Grading, ReportsPixelsAndTheWholeLcd) {
    TestFile onePixel = tests;
    // Assignment 0 of this case is r1, the pixel address, and assignment 1 is r2, the grey level.
    onePixel.cases[1].given.assignments[1].value = 8; // grey 8 where 7 is expected
    // Only the first message is compared, since the case also expects pixel 0x0102 by itself and
    // that check fails too. The address splits into row and column: 0x0102 is 1 * 256 + 2, so row
    // 1, column 2.
    EXPECT_EQ(grade(programs, onePixel, {})[0].cases[1].failures.at(0),
              "lcd: 1 pixel differs from dot.pgm, the first pixel 0x0102 (column 2, row 1): "
              "expected 7, actual 8");

    // Both images are white at 0x0203, so this expectation fails by itself without adding to the
    // count of pixels that differ from dot.pgm.
    tests.cases[1].expect.pixels.push_back({0x0203, 1});
    tests.cases[1].given.assignments[0].value = 0x0103; // paints one to the right
    const auto results = run();
    // Painting 0x0103 makes two differences: 0x0102 stays white where 7 is expected, and 0x0103 is
    // 7 where white is expected. The whole image is reported first, then the single pixels in the
    // order they were listed.
    EXPECT_EQ(results[0].cases[1].failures,
              (std::vector<std::string>{"lcd: 2 pixels differ from dot.pgm, the first pixel "
                                        "0x0102 (column 2, row 1): expected 7, actual 255",
                                        "pixel 0x0102 (column 2, row 1): expected 7, actual 255",
                                        "pixel 0x0203 (column 3, row 2): expected 1, actual 255"}));
}

TEST_F(Grading, MarksDifferingPixelsOnTheExpectedImage) {
    tests.cases[1].given.assignments[0].value = 0x0103;
    // The second option asks for the difference images. They are made only for cases whose LCD
    // check fails.
    const auto results = run({Base::decimal, true, 0});
    EXPECT_FALSE(results[0].cases[0].lcdDiff); // passed
    EXPECT_FALSE(results[1].cases[0].lcdDiff); // failed, but not on the LCD
    const auto& diff = results[0].cases[1].lcdDiff;
    ASSERT_TRUE(diff);
    // The name is made of the source, the number of the case counted from 1, and the case name, so
    // "paints" at index 1 gets the 2.
    EXPECT_EQ(diff->fileName, "good.txt-2-paints.png");
    const std::vector<std::uint8_t>& rgb = diff->rgb;
    // Three bytes, red, green and blue, for each of the 65536 pixels.
    ASSERT_EQ(rgb.size(), 65536U * 3);
    const auto colour = [&](int address) {
        const auto* p = &rgb[static_cast<std::size_t>(address) * 3];
        return std::vector<int>{p[0], p[1], p[2]};
    };
    // Differing pixels are pure red whichever of the two images is the darker one there. A pixel
    // that matches keeps its expected grey in all three channels.
    EXPECT_EQ(colour(0x0102), (std::vector<int>{255, 0, 0})); // expected 7, shows 255
    EXPECT_EQ(colour(0x0103), (std::vector<int>{255, 0, 0})); // expected 255, shows 7
    EXPECT_EQ(colour(0x0104), (std::vector<int>{255, 255, 255}));
}

// Results must come out in the order of the submissions, whichever thread finishes first.
TEST_F(Grading, ThreadsKeepTheOrderOfTheSubmissions) {
    std::vector<Submission> many;
    for (int n = 0; n < 40; ++n) {
        many.push_back(submissions()[static_cast<std::size_t>(n % 5)]);
        // The five submissions repeat eight times, so the number is what tells equal ones apart
        // and makes a changed order visible in the report.
        many.back().name = std::to_string(n);
    }
    programs = many;
    const std::string single = gradeReport(run({Base::decimal, false, 1}), ReportFormat::text);
    EXPECT_EQ(gradeReport(run({Base::decimal, false, 8}), ReportFormat::text), single);
    // A thread count of 0 is accepted too and must give the same report.
    EXPECT_EQ(gradeReport(run({Base::decimal, false, 0}), ReportFormat::text), single);
}

TEST_F(Grading, ALongTokenGivesEveryCaseAShortMessage) {
    // The immediate is 1048576 digits long. Each of the 50 cases repeats the assembly message, so
    // quoting the token whole would take some 50 MB in the results.
    programs = {{"long.txt", " mov r1 #" + std::string(std::size_t{1} << 20, '9') + "\n"}};
    tests.cases.resize(50, tests.cases.front());
    // The quoted token is cut after 64 characters, the '#' and 63 digits, and the dots mark the
    // cut.
    const std::string expected =
        "assembly: long.txt:1: Bad immediate - '#" + std::string(63, '9') + "...'";
    const std::vector<SourceResult> results = run();
    ASSERT_EQ(results.front().cases.size(), 50U);
    for (const CaseResult& result : results.front().cases) {
        EXPECT_EQ(result.failures, std::vector<std::string>{expected});
    }
}

TEST_F(Grading, TextReportEndsWithTheCounts) {
    programs.resize(3);
    // A failed case lists its messages and then how its run ended. The bad.txt cases have no run
    // line because nothing ran. The counts are of cases, not sources: 3 + 2 + 0 passed out of 9.
    EXPECT_EQ(gradeReport(run(), ReportFormat::text),
              "PASS good.txt: doubles (2 of 2 points)\n"
              "PASS good.txt: paints (1 of 1 points)\n"
              "PASS good.txt: meets the fill word (0.5 of 0.5 points)\n"
              "FAIL wrong.txt: doubles (0 of 2 points)\n"
              "    r3: expected 10, actual 5\n"
              "    run: halted after 3 steps\n"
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
    // Each line must parse as a whole object. An object spread over several lines, or a blank line
    // between two, would make the parser throw.
    for (std::string line; std::getline(lines, line);) {
        objects.push_back(Json::parse(line));
    }
    ASSERT_EQ(objects.size(), 3U);
    // Parsed objects are compared, so the order of the keys in the report does not matter here.
    EXPECT_EQ(objects[0], Json::parse(R"({"source": "good.txt", "score": 3.5, "max_score": 3.5,
        "tests": [
          {"name": "doubles", "score": 2, "max_score": 2, "status": "passed", "output": "",
           "visibility": "visible", "outcome": "halted", "steps": 3},
          {"name": "paints", "score": 1, "max_score": 1, "status": "passed", "output": "",
           "visibility": "visible", "outcome": "halted", "steps": 3},
          {"name": "meets the fill word", "score": 0.5, "max_score": 0.5, "status": "passed",
           "output": "", "visibility": "visible", "outcome": "illegal", "steps": 0}
        ]})"));
    // A failed case earns nothing, with no part marks: 0 + 1 + 0.5.
    EXPECT_EQ(objects[1]["score"], 1.5);
    EXPECT_EQ(objects[1]["tests"][0]["status"], "failed");
    EXPECT_EQ(objects[1]["tests"][0]["output"], "r3: expected 10, actual 5");
    EXPECT_EQ(objects[2]["score"], 0);
}

TEST_F(Grading, JunitReportHasASuitePerSource) {
    programs = {{"a<&>\".txt", std::string(kWrong)}};
    tests.cases.resize(2);
    auto results = run();
    results[0].cases[0].seconds = 0.0004;
    results[0].cases[1].seconds = 1.25;
    EXPECT_EQ(gradeReport(results, ReportFormat::junit),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
              "<testsuites tests=\"2\" failures=\"1\" errors=\"0\" time=\"1.250\">\n"
              "  <testsuite name=\"a&lt;&amp;&gt;&quot;.txt\" tests=\"2\" failures=\"1\" "
              "errors=\"0\" time=\"1.250\">\n"
              "    <testcase name=\"doubles\" classname=\"a&lt;&amp;&gt;&quot;.txt\" "
              "time=\"0.000\">\n"
              "      <failure message=\"r3: expected 10, actual 5\">r3: expected 10, actual "
              "5\nrun: halted after 3 steps</failure>\n"
              "    </testcase>\n"
              "    <testcase name=\"paints\" classname=\"a&lt;&amp;&gt;&quot;.txt\" "
              "time=\"1.250\"/>\n"
              "  </testsuite>\n"
              "</testsuites>\n");
    // A case the safety net stopped is an error, not a failure, in every report.
    results[0].cases[1] = {
        "paints", 1, false, {"not graded: the machine was too busy"}, std::nullopt};
    results[0].cases[1].end = CaseEnd::busy;
    const std::string xml = gradeReport(results, ReportFormat::junit);
    EXPECT_NE(xml.find("tests=\"2\" failures=\"1\" errors=\"1\""), std::string::npos) << xml;
    EXPECT_NE(xml.find("<error message=\"not graded: the machine was too busy\">"),
              std::string::npos)
        << xml;
    EXPECT_EQ(Json::parse(gradeReport(results, ReportFormat::json))["tests"][1]["status"], "error");
    EXPECT_EQ(gradeReport(results, ReportFormat::csv),
              "source,passed,failed,score,max_score,doubles,paints\n"
              "\"a<&>\"\".txt\",0,2,0,3,0,\n");
    EXPECT_TRUE(gradeReport(results, ReportFormat::text)
                    .ends_with("0 passed, 2 failed (1 not graded: grade again)\n"));
}

TEST_F(Grading, CsvReportHasARowPerSource) {
    programs.resize(3);
    // A comma or a quote in a name puts the cell in quotes, with the inner quotes doubled, so that
    // the row keeps its columns.
    programs[2].name = "b,\"c\".txt";
    EXPECT_EQ(gradeReport(run(), ReportFormat::csv),
              "source,passed,failed,score,max_score,doubles,paints,meets the fill word\n"
              "good.txt,3,0,3.5,3.5,2,1,0.5\n"
              "wrong.txt,2,1,1.5,3.5,0,1,0.5\n"
              "\"b,\"\"c\"\".txt\",0,3,0,3.5,0,0,0\n");
}

TEST(GradeReport, CsvCellsNeverStartAFormula) {
    const std::vector<std::pair<std::string, std::string>> names{
        {"=HYPERLINK(\"http://x\").txt", "\"'=HYPERLINK(\"\"http://x\"\").txt\""},
        {"+1.txt", "'+1.txt"},
        {"-1.txt", "'-1.txt"},
        {"@sum.txt", "'@sum.txt"},
        {"a=b+c.txt", "a=b+c.txt"},
        // A source's control characters are escaped, a case's are not.
        {"\tt.txt", "\\tt.txt"},
    };
    for (const auto& [name, cell] : names) {
        const std::vector<SourceResult> results{{name, {}}};
        EXPECT_EQ(gradeReport(results, ReportFormat::csv),
                  "source,passed,failed,score,max_score\n" + cell + ",0,0,0,0\n");
    }
    const std::vector<SourceResult> cases{
        {"a.txt", {{"\tt", 1, true, {}, std::nullopt}, {"\rr", 1, true, {}, std::nullopt}}}};
    EXPECT_EQ(gradeReport(cases, ReportFormat::csv),
              "source,passed,failed,score,max_score,'\tt,\"'\rr\"\na.txt,2,0,2,2,1,1\n");
}

TEST(GradeReport, KeepsReportsValidForAnyName) {
    // A file name that is no UTF-8, case names with a control character and with the two
    // characters no XML document may hold.
    const std::vector<SourceResult> results{
        {"caf\xe9\xef\xbf\xbe.txt",
         {{"tab\tand\x01", 1, false, {"r1: expected 1, actual 2"}, std::nullopt},
          {"not\xef\xbf\xbfxml", 1, false, {"r1: \xef\xbf\xbe"}, std::nullopt}}}};
    const Json json = Json::parse(gradeReport(results, ReportFormat::json));
    EXPECT_EQ(json["source"], "caf\\xe9\\u{fffe}.txt");
    const std::string xml = gradeReport(results, ReportFormat::junit);
    EXPECT_NE(xml.find("name=\"caf\\xe9\\u{fffe}.txt\""), std::string::npos) << xml;
    EXPECT_NE(xml.find("name=\"tab\tand?\""), std::string::npos) << xml;
    EXPECT_NE(xml.find("name=\"not?xml\""), std::string::npos) << xml;
    EXPECT_NE(xml.find("message=\"r1: ?\""), std::string::npos) << xml;
    EXPECT_EQ(xml.find("\xef\xbf\xbe"), std::string::npos) << xml;
    EXPECT_EQ(xml.find("\xef\xbf\xbf"), std::string::npos) << xml;
    // The text report, for a terminal: valid UTF-8, nothing that turns the line around.
    const std::vector<SourceResult> withCase{{"cod\xe2\x80\xaetxt.exe\xff",
                                              {{"a\xe2\x80\xa8"
                                                "b",
                                                1,
                                                true,
                                                {},
                                                std::nullopt}}}};
    EXPECT_EQ(gradeReport(withCase, ReportFormat::text),
              "PASS cod\\u{202e}txt.exe\\xff: a\\u{2028}b (1 of 1 points)\n1 passed, 0 failed\n");
}

TEST(GradeReport, SumsPointsExactly) {
    // 0.1 + 0.2 in binary floating point is 0.30000000000000004.
    std::vector<CaseResult> cases;
    for (const double points : {0.1, 0.2, 1000000.0, 0.01}) {
        // The name uses the size before the push, which gives c0 to c3.
        CaseResult result{"c" + std::to_string(cases.size()), points, true, {}, std::nullopt};
        cases.push_back(result);
    }
    // The failed 0.01 counts in the maximum but not in the score: 1000000.3 of 1000000.31.
    cases.back().passed = false;
    const std::vector<SourceResult> results{{"a.txt", cases}};
    const Json json = Json::parse(gradeReport(results, ReportFormat::json));
    // The dumped text is compared, not the number, so that stray binary digits show up. For the
    // whole number below it also proves that no ".0" was written.
    EXPECT_EQ(json["score"].dump(), "1000000.3");
    EXPECT_EQ(json["max_score"].dump(), "1000000.31");
    EXPECT_EQ(json["tests"][0]["score"].dump(), "0.1");
    EXPECT_EQ(json["tests"][2]["score"].dump(), "1000000");
    EXPECT_EQ(Json::parse(resultsFile(results[0]))["score"].dump(), "1000000.3");
    EXPECT_EQ(gradeReport(results, ReportFormat::csv),
              "source,passed,failed,score,max_score,c0,c1,c2,c3\n"
              "a.txt,3,1,1000000.3,1000000.31,0.1,0.2,1000000,0\n");
    EXPECT_NE(gradeReport(results, ReportFormat::text).find("FAIL a.txt: c3 (0 of 0.01 points)"),
              std::string::npos);
}

/// A failed case of a kind a student may not see yet, with feedback, and a visible one.
std::vector<SourceResult> feedbackResults() {
    // The failures are followed by an empty LCD difference. The remaining fields are set by name
    // below.
    CaseResult hidden{"overflow", 2, false, {"r1: expected 32767, actual 0"}, std::nullopt};
    hidden.end = CaseEnd::halted;
    hidden.steps = 12;
    hidden.visibility = Visibility::hidden;
    // The CRLF checks that feedback is split into lines without keeping the carriage return. Each
    // line gets its own "feedback:" label in the reports.
    hidden.feedback = "Mind the carry.\r\nSee section 2.";
    CaseResult visible{"simple", 1, false, {"r2: expected 1, actual 0"}, std::nullopt};
    visible.end = CaseEnd::budget;
    // One step checks the singular "1 step" in the run line.
    visible.steps = 1;
    visible.feedback = "Is there an end loop?";
    return {{"a.txt", {hidden, visible}}};
}

TEST(GradeReport, ShowsFeedbackAndKeepsWhatIsHiddenFromStudents) {
    const auto results = feedbackResults();
    const std::string hiddenLines = "FAIL a.txt: overflow (0 of 2 points)\n"
                                    "    r1: expected 32767, actual 0\n"
                                    "    run: halted after 12 steps\n"
                                    "    feedback: Mind the carry.\n"
                                    "    feedback: See section 2.\n";
    const std::string visibleLines = "FAIL a.txt: simple (0 of 1 points)\n"
                                     "    r2: expected 1, actual 0\n"
                                     "    run: budget after 1 step\n"
                                     "    feedback: Is there an end loop?\n";
    EXPECT_EQ(gradeReport(results, ReportFormat::text),
              hiddenLines + visibleLines + "0 passed, 2 failed\n");
    for (const Visibility visibility :
         {Visibility::hidden, Visibility::afterDueDate, Visibility::afterPublished}) {
        auto notYet = results;
        notYet[0].cases[0].visibility = visibility;
        EXPECT_EQ(gradeReport(notYet, ReportFormat::text, {Audience::student}),
                  "FAIL a.txt: overflow (0 of 2 points)\n" + visibleLines + "0 passed, 2 failed\n");
        // Nor in the reports of machines that publish to students.
        const Json json = Json::parse(gradeReport(notYet, ReportFormat::json, {Audience::student}));
        EXPECT_EQ(json["tests"][0],
                  Json::parse(R"({"max_score":2,"name":"overflow","output":"",
            "score":0,"status":"failed","visibility":")" +
                              std::string(json["tests"][0]["visibility"]) + "\"}"));
        EXPECT_EQ(json["tests"][1]["output"],
                  "r2: expected 1, actual 0\nfeedback: Is there an end loop?");
        const std::string xml = gradeReport(notYet, ReportFormat::junit, {Audience::student});
        EXPECT_EQ(xml.find("32767"), std::string::npos) << xml;
        EXPECT_EQ(xml.find("carry"), std::string::npos) << xml;
        EXPECT_NE(xml.find("<failure/>"), std::string::npos) << xml;
        EXPECT_NE(xml.find("Is there an end loop?"), std::string::npos) << xml;
    }
    // Not even the step limit of a passed case.
    auto passed = results;
    passed[0].cases[0].passed = true;
    passed[0].cases[0].maxSteps = 20;
    EXPECT_TRUE(gradeReport(passed, ReportFormat::text, {Audience::teacher})
                    .starts_with("PASS a.txt: overflow (2 of 2 points, 12 of at most 20 steps)\n"));
    EXPECT_TRUE(gradeReport(passed, ReportFormat::text, {Audience::student})
                    .starts_with("PASS a.txt: overflow (2 of 2 points)\n"));
    // The machine-read reports carry everything, with the visibility for the service to apply.
    const Json json = Json::parse(gradeReport(results, ReportFormat::json));
    EXPECT_EQ(json["tests"][0]["visibility"], "hidden");
    EXPECT_EQ(json["tests"][0]["output"],
              "r1: expected 32767, actual 0\nfeedback: Mind the carry.\nfeedback: See section 2.");
    EXPECT_EQ(json["tests"][0]["outcome"], "halted");
    EXPECT_EQ(json["tests"][0]["steps"], 12);
    const std::string xml = gradeReport(results, ReportFormat::junit);
    EXPECT_NE(xml.find(">r2: expected 1, actual 0\nrun: budget after 1 step\nfeedback: Is there "
                       "an end loop?</failure>"),
              std::string::npos)
        << xml;
}

// Checks the exact set of keys, so a field added to the results file fails here until the test is
// changed too.
TEST(GradeReport, ResultsFileHasTheShapeHostedAutogradersRead) {
    const Json file = Json::parse(resultsFile(feedbackResults()[0]));
    // Objects of this JSON type keep their keys sorted, so the lists below are alphabetical and
    // say nothing of the order in the file.
    const auto keys = [](const Json& object) {
        std::vector<std::string> names;
        for (const auto& [key, value] : object.items()) {
            names.push_back(key);
        }
        return names;
    };
    EXPECT_EQ(keys(file), (std::vector<std::string>{"max_score", "score", "tests"}));
    EXPECT_EQ(file["score"], 0);
    EXPECT_EQ(file["max_score"], 3);
    ASSERT_EQ(file["tests"].size(), 2U);
    const Json& hidden = file["tests"][0];
    EXPECT_EQ(keys(hidden), (std::vector<std::string>{"max_score", "name", "output", "score",
                                                      "status", "visibility"}));
    EXPECT_EQ(hidden["name"], "overflow");
    EXPECT_EQ(hidden["status"], "failed");
    EXPECT_EQ(hidden["visibility"], "hidden");
    // Unlike the JSON report, this file has no fields for the outcome and the steps, so the run
    // line goes into the output instead.
    EXPECT_EQ(hidden["output"], "r1: expected 32767, actual 0\nrun: halted after 12 steps\n"
                                "feedback: Mind the carry.\nfeedback: See section 2.");
}

// The second name begins with U+009B, a control character that terminals can take like ESC and
// '['. In UTF-8 it is the two bytes C2 9B, so a check for bytes below 0x20 alone would let it
// through.
TEST(GradeReport, EscapesCaseNamesInTheTextReport) {
    // An ESC would steer the terminal, a line end would break the line-per-case format.
    const std::vector<SourceResult> results{
        {"a.txt",
         {{"x\x1b[2J\ny", 1, false, {"r1: expected 1, actual 2"}, std::nullopt},
          {"\xc2\x9b"
           "31m",
           1,
           true,
           {},
           std::nullopt}}}};
    // Control characters are written as visible escapes, byte by byte for U+009B, and the
    // printable rest of each name stays as it is.
    EXPECT_EQ(gradeReport(results, ReportFormat::text),
              "FAIL a.txt: x\\x1b[2J\\ny (0 of 1 points)\n"
              "    r1: expected 1, actual 2\n"
              "PASS a.txt: \\xc2\\x9b31m (1 of 1 points)\n"
              "1 passed, 1 failed\n");
}

} // namespace
} // namespace korin
