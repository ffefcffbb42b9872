// korin-cli test: a folder of submissions graded on one test file, its reports read back with
// the parsers a grading system would use (Python's json, xml.etree and csv).

#include "cli_process.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <png.h>
#include <vector>

namespace korin {
namespace {

class Grading : public KorinCli {
protected:
    Grading() {
        for (const char* name : {"double.txt", "wrong.txt", "syntax.txt", "cases.toml"}) {
            fixture(name);
        }
        std::string white(65536, '\xFF');
        file("blank.pgm", "P5\n256 256\n255\n" + white);
        white[0] = 2; // the doubled one, painted at address 0
        file("two.pgm", "P5\n256 256\n255\n" + white);
        inDir.cwd = dir;
    }

    /// `korin-cli test` on the three submissions, run in the test's directory.
    Outcome grade(std::vector<std::string> options) const {
        std::vector<std::string> args{"test",       "double.txt", "wrong.txt",
                                      "syntax.txt", "--tests",    "cases.toml"};
        args.insert(args.end(), options.begin(), options.end());
        return cli(args, inDir);
    }

    /// What Python's parser of `kind` reads in `report`.
    std::string parsed(std::string_view kind, const std::string& report) const {
        const std::string path = file("report", report);
        const std::string command = "python3 " KORIN_CLI_FIXTURES "/read_report.py " +
                                    std::string(kind) + " " + path + " 2>&1";
        std::string text;
        FILE* pipe = ::popen(command.c_str(), "r");
        EXPECT_NE(pipe, nullptr);
        std::array<char, 4096> buffer{};
        for (std::size_t got = 0; (got = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0;) {
            text.append(buffer.data(), got);
        }
        EXPECT_EQ(::pclose(pipe), 0) << text;
        return text;
    }

    Launch inDir;
};

constexpr std::string_view kWrongFive = "r2: expected 10, actual 6";

TEST_F(Grading, TextReportListsEveryCaseAndItsFailures) {
    const Outcome result = grade({});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "");
    const std::string& out = result.out;
    for (const std::string_view line : {"PASS double.txt: doubles five (2 of 2 points)\n",
                                        "PASS double.txt: doubles one (1 of 1 points)\n",
                                        "PASS double.txt: runs out of steps (1 of 1 points)\n",
                                        "FAIL wrong.txt: doubles five (0 of 2 points)\n",
                                        "PASS wrong.txt: doubles one (1 of 1 points)\n",
                                        "FAIL syntax.txt: doubles five (0 of 2 points)\n"}) {
        EXPECT_NE(out.find(line), std::string::npos) << line << "\n" << out;
    }
    // Under a failed case each failed expectation, with the pixel's address, column and row.
    const std::size_t wrong = out.find("FAIL wrong.txt");
    EXPECT_NE(out.find(kWrongFive, wrong), std::string::npos) << out;
    EXPECT_NE(out.find("0x0100", wrong), std::string::npos) << out;
    EXPECT_NE(out.find("syntax.txt:2: Bad immediate - '#16'"), std::string::npos) << out;
    EXPECT_TRUE(out.ends_with("\n5 passed, 4 failed\n")) << out;
    // Registers in the chosen base.
    EXPECT_NE(grade({"--base", "hex"}).out.find("r2: expected 000A, actual 0006"),
              std::string::npos);
}

TEST_F(Grading, JsonReportParsesAsOneResultPerSource) {
    const Outcome result = grade({"--report", "json"});
    EXPECT_EQ(result.status, 1);
    const std::string text = parsed("json", result.out);
    EXPECT_EQ(text.substr(0, text.find("\nwrong.txt")), "double.txt 4/4\n"
                                                        "  doubles five: passed 2/2 \n"
                                                        "  doubles one: passed 1/1 \n"
                                                        "  runs out of steps: passed 1/1 ");
    EXPECT_NE(text.find("\nwrong.txt 2/4\n  doubles five: failed 0/2 "), std::string::npos) << text;
    EXPECT_NE(text.find(kWrongFive), std::string::npos) << text;
    EXPECT_NE(text.find("\nsyntax.txt 0/4\n"), std::string::npos) << text;
}

TEST_F(Grading, JunitAndCsvReportsParse) {
    const Outcome junit = grade({"--report", "junit"});
    EXPECT_EQ(junit.status, 1);
    const std::string suites = parsed("junit", junit.out);
    EXPECT_EQ(suites.substr(0, suites.find("\n  doubles five: failed")),
              "testsuites 4/9\n"
              "double.txt 0/3\n"
              "  doubles five: passed\n"
              "  doubles one: passed\n"
              "  runs out of steps: passed\n"
              "wrong.txt 1/3");
    EXPECT_NE(suites.find(kWrongFive), std::string::npos) << suites;
    EXPECT_NE(suites.find("syntax.txt 3/3\n"), std::string::npos) << suites;

    const Outcome csv = grade({"--report", "csv"});
    EXPECT_EQ(csv.status, 1);
    EXPECT_EQ(parsed("csv", csv.out), "source|passed|failed|score|max_score\n"
                                      "double.txt|3|0|4|4\n"
                                      "wrong.txt|2|1|2|4\n"
                                      "syntax.txt|0|3|0|4\n");
    // The report keeps the order of the command line however many threads grade.
    EXPECT_EQ(grade({"--report", "csv", "-j", "1"}).out, csv.out);
    EXPECT_EQ(grade({"--report", "csv", "-j", "3"}).out, csv.out);
}

TEST_F(Grading, PassingSourcesExitZero) {
    const Outcome result = cli({"test", "double.txt", "--tests", "cases.toml"}, inDir);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out.substr(result.out.rfind('\n', result.out.size() - 2)),
              "\n3 passed, 0 failed\n");
    // Assembled, the same words pass the same cases.
    ASSERT_EQ(cli({"asm", "double.txt"}, inDir).status, 0);
    const Outcome assembled =
        cli({"test", "progbin.txt", "--assembled", "--tests", "cases.toml"}, inDir);
    EXPECT_EQ(assembled.status, 1); // no source line is known, so expect.line fails
    EXPECT_NE(assembled.out.find("line: expected 3, actual none"), std::string::npos)
        << assembled.out;
    EXPECT_TRUE(assembled.out.ends_with("\n2 passed, 1 failed\n")) << assembled.out;
}

TEST_F(Grading, CommandLineInputsComeBeforeEachCasesGiven) {
    // "doubles five" sets r3 itself; "doubles one" now paints at 0x0200, not at 0.
    const Outcome moved =
        cli({"test", "double.txt", "--tests", "cases.toml", "--set", "r3=0x0200"}, inDir);
    EXPECT_EQ(moved.status, 1);
    EXPECT_NE(moved.out.find("PASS double.txt: doubles five"), std::string::npos) << moved.out;
    EXPECT_NE(moved.out.find("FAIL double.txt: doubles one"), std::string::npos) << moved.out;
    EXPECT_TRUE(moved.out.ends_with("\n2 passed, 1 failed\n")) << moved.out;

    const Outcome bad =
        cli({"test", "double.txt", "--tests", "cases.toml", "--set", "r9=1"}, inDir);
    EXPECT_EQ(bad.status, 64);
    EXPECT_TRUE(bad.out.empty()) << bad.out;
}

TEST_F(Grading, LcdDiffMarksTheDifferingPixels) {
    const Outcome result = grade({"--lcd-diff", "diffs", "--report", "csv"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "");
    std::vector<fs::path> images;
    for (const fs::directory_entry& entry : fs::directory_iterator(dir / "diffs")) {
        images.push_back(entry.path());
    }
    // Only wrong.txt's pixel check failed; an assembly failure has no picture.
    ASSERT_EQ(images.size(), 1U);
    EXPECT_NE(images[0].filename().string().find("wrong"), std::string::npos) << images[0];
    EXPECT_EQ(images[0].extension(), ".png");
    const std::string encoded = contents(images[0]);
    png_image decoded{};
    decoded.version = PNG_IMAGE_VERSION;
    ASSERT_NE(png_image_begin_read_from_memory(&decoded, encoded.data(), encoded.size()), 0);
    EXPECT_EQ(decoded.width, 256U);
    EXPECT_EQ(decoded.height, 256U);
    decoded.format = PNG_FORMAT_RGB;
    std::vector<std::uint8_t> rgb(256 * 256 * 3);
    ASSERT_NE(png_image_finish_read(&decoded, nullptr, rgb.data(), 0, nullptr), 0);
    // The pixel of address 0x0100 (row 1, column 0) differs and is coloured; others are grey.
    const auto at = [&rgb](std::size_t pixel) {
        return std::vector<int>{rgb[pixel * 3], rgb[pixel * 3 + 1], rgb[pixel * 3 + 2]};
    };
    const std::vector<int> marked = at(256);
    EXPECT_FALSE(marked[0] == marked[1] && marked[1] == marked[2]) << marked[0];
    const std::vector<int> plain = at(257);
    EXPECT_TRUE(plain[0] == plain[1] && plain[1] == plain[2]);
}

TEST_F(Grading, TestFileAndSourceFaultsAreNamed) {
    file("typo.toml", "[[case]]\nname = \"x\"\nexpect.r22 = 1\n");
    file("bad.toml", "[[case]\n");
    std::string deep = "[[case]]\nexpect.r1";
    for (int n = 0; n < 40000; ++n) {
        deep += ".r1";
    }
    file("deep.toml", deep + " = 1\n");
    file("huge.toml", "[[case]]\n" + std::string(std::size_t{1} << 20, '#') + "\n");
    struct Case {
        std::string tests;
        int status;
        std::string named;
    };
    const std::vector<Case> cases{
        {"typo.toml", 65, "r22"},
        {"bad.toml", 65, "bad.toml:1"},
        {"deep.toml", 65, "deep.toml:2: a key of more than 32 dotted parts"},
        {"huge.toml", 65, "huge.toml: File too large (the limit is 1 MiB)"},
        {"missing.toml", 66, "missing.toml"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tests);
        const Outcome result = cli({"test", "double.txt", "--tests", c.tests}, inDir);
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err.rfind("korin-cli: ", 0), 0U) << result.err;
        EXPECT_NE(result.err.find(c.named), std::string::npos) << result.err;
        EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
    }
    // A submission that cannot be read fails its cases; the others are graded all the same.
    const Outcome missing =
        cli({"test", "double.txt", "gone.txt", "--tests", "cases.toml", "--report", "csv"}, inDir);
    EXPECT_EQ(missing.status, 66);
    EXPECT_EQ(missing.err, "korin-cli: cannot read gone.txt: No such file or directory\n");
    EXPECT_EQ(missing.out, "source,passed,failed,score,max_score\n"
                           "double.txt,3,0,4,4\n"
                           "gone.txt,0,3,0,4\n");
}

} // namespace
} // namespace korin
