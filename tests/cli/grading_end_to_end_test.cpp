// korin-cli test: a folder of submissions graded on one test file, its reports read back with
// the parsers a grading system would use (Python's json, xml.etree and csv).

#include "cli_process.h"

#include <chrono>
#include <cstdio>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <png.h>
#include <set>
#include <sys/file.h>
#include <vector>

namespace korin {
namespace {

using Json = nlohmann::json;

// Googletest builds a fresh Grading for each test, so the constructor's files are in place before
// each body runs. Tests reach the program through cli() with inDir, and read machine formats back
// through parsed() or parsedFile().
class Grading : public KorinCli {
protected:
    // These files are part of what LcdDiffNamesNeverCollideNorLeaveTheDirectory expects to find,
    // name by name. One added here must be added to that list too.
    Grading() {
        for (const char* name : {"double.txt", "wrong.txt", "syntax.txt", "cases.toml"}) {
            fixture(name);
        }
        // One byte for each of 256 * 256 = 65536 pixels. With the header's maximum of 255, the
        // byte 0xFF is white.
        std::string white(65536, '\xFF');
        file("blank.pgm", "P5\n256 256\n255\n" + white);
        // The change must come after blank.pgm is written, since both pictures are made from this
        // one string and differ only in this byte.
        white[0] = 2; // the doubled one, painted at address 0
        file("two.pgm", "P5\n256 256\n255\n" + white);
        // Running inside the directory lets the tests pass bare names, so expected reports can say
        // "double.txt" whatever the directory is called.
        inDir.cwd = dir;
    }

    /// `korin-cli test` on the three submissions, run in the test's directory.
    Outcome grade(std::vector<std::string> options) const {
        // The order of the three sources here is the order of rows and blocks that the expected
        // reports spell out.
        std::vector<std::string> args{"test",       "double.txt", "wrong.txt",
                                      "syntax.txt", "--tests",    "cases.toml"};
        args.insert(args.end(), options.begin(), options.end());
        return cli(args, inDir);
    }

    /// What Python's parser of `kind` reads in `report`.
    std::string parsed(std::string_view kind, const std::string& report) const {
        // The text goes through a file named "report" in the test's directory, so a test that
        // lists that whole directory would see it as well.
        return parsedFile(kind, file("report", report));
    }

    /// What Python's parser of `kind` reads in the file `path`.
    std::string parsedFile(std::string_view kind, const fs::path& path) const {
        // The quotes keep a path with spaces in one argument. Sending stderr into the pipe puts a
        // Python traceback into the text, where the check on the exit status prints it.
        const std::string command = "python3 " KORIN_CLI_FIXTURES "/read_report.py " +
                                    std::string(kind) + " '" + path.string() + "' 2>&1";
        std::string text;
        FILE* pipe = ::popen(command.c_str(), "r");
        EXPECT_NE(pipe, nullptr);
        std::array<char, 4096> buffer{};
        // Appending exactly the count that fread returned keeps short reads and zero bytes intact.
        // A count of 0 ends the loop.
        for (std::size_t got = 0; (got = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0;) {
            text.append(buffer.data(), got);
        }
        // pclose waits for Python and gives 0 only if it exited normally with status 0, so a
        // report that the parser rejects fails the test here, even when the caller looks at just
        // part of the text.
        EXPECT_EQ(::pclose(pipe), 0) << text;
        return text;
    }

    /// The files below `root`, by their paths relative to it.
    static std::set<std::string> filesBelow(const fs::path& root) {
        // A sorted set makes comparisons independent of the order in which the file system lists
        // its entries.
        std::set<std::string> names;
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) {
            // Folders are walked but not listed, so an empty folder leaves no trace in the result.
            if (entry.is_regular_file()) {
                names.insert(fs::relative(entry.path(), root).string());
            }
        }
        return names;
    }

    // Set once in the constructor and passed to each cli() call; without it the relative names
    // would be looked up elsewhere.
    Launch inDir;
};

/// A course's test file: defaults, exact points, feedback, a hidden case with a step limit.
constexpr std::string_view kCourse = R"([defaults]
expect.outcome = "halted"
given.r3 = 0x0100

[[case]]
name = "doubles five"
points = 0.1
given.r1 = 5
expect.r2 = 10
feedback = "R2 should hold R1 + R1."

[[case]]
name = "doubles seven"
points = 0.2
visibility = "hidden"
given.r1 = 7
expect.r2 = 14
expect.max_steps = 3
)";

// For R1 = 5 wrong.txt leaves 6, and for 7 it leaves 8: one more than R1. That equals the double
// only for R1 = 1, which is why its case "doubles one" passes while "doubles five" fails.
constexpr std::string_view kWrongFive = "r2: expected 10, actual 6";

TEST_F(Grading, TextReportListsEveryCaseAndItsFailures) {
    const Outcome result = grade({});
    // Failed cases give status 1 but leave stderr empty: a wrong submission is a result of
    // grading, not an error of the run.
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
    // Both searches start at wrong.txt's failure, so earlier text cannot satisfy them. If that
    // line were missing, the start would be npos and both would fail.
    EXPECT_NE(out.find(kWrongFive, wrong), std::string::npos) << out;
    EXPECT_NE(out.find("0x0100", wrong), std::string::npos) << out;
    EXPECT_NE(out.find("syntax.txt:2: Bad immediate - '#16'"), std::string::npos) << out;
    // Passed are 3 of double.txt and 2 of wrong.txt; failed are 1 of wrong.txt and all 3 of
    // syntax.txt, which does not assemble. The leading newline makes the match cover the whole
    // count, so "15 passed" would not do.
    EXPECT_TRUE(out.ends_with("\n5 passed, 4 failed\n")) << out;
    // Registers in the chosen base.
    EXPECT_NE(grade({"--base", "hex"}).out.find("r2: expected 000A, actual 0006"),
              std::string::npos);
}

TEST_F(Grading, JsonReportParsesAsOneResultPerSource) {
    const Outcome result = grade({"--report", "json"});
    EXPECT_EQ(result.status, 1);
    const std::string text = parsed("json", result.out);
    // Cutting at the next source compares double.txt's block in full, so an extra case or message
    // in it would fail. Its score is 2 + 1 + 1 = 4.
    EXPECT_EQ(text.substr(0, text.find("\nwrong.txt")), "double.txt 4/4\n"
                                                        "  doubles five: passed 2/2 \n"
                                                        "  doubles one: passed 1/1 \n"
                                                        "  runs out of steps: passed 1/1 ");
    // wrong.txt loses the 2 points of "doubles five" and keeps 1 + 1, hence 2 of 4.
    EXPECT_NE(text.find("\nwrong.txt 2/4\n  doubles five: failed 0/2 "), std::string::npos) << text;
    EXPECT_NE(text.find(kWrongFive), std::string::npos) << text;
    EXPECT_NE(text.find("\nsyntax.txt 0/4\n"), std::string::npos) << text;
}

TEST_F(Grading, JunitAndCsvReportsParse) {
    const Outcome junit = grade({"--report", "junit"});
    EXPECT_EQ(junit.status, 1);
    const std::string suites = parsed("junit", junit.out);
    // The fractions here count failed cases out of all cases, not points as in the JSON check: 3
    // sources with 3 cases make 9, of which 0 + 1 + 3 = 4 failed.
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
    // The bars come from the Python reader; the report itself separates with commas. Under each
    // case name stand the points earned, so wrong.txt's 0, 1 and 1 add up to its score of 2.
    EXPECT_EQ(parsed("csv", csv.out),
              "source|passed|failed|score|max_score|doubles five|doubles one|runs out of steps\n"
              "double.txt|3|0|4|4|2|1|1\n"
              "wrong.txt|2|1|2|4|0|1|1\n"
              "syntax.txt|0|3|0|4|0|0|0\n");
    // The report keeps the order of the command line however many threads grade.
    EXPECT_EQ(grade({"--report", "csv", "-j", "1"}).out, csv.out);
    // With as many threads as sources, they may finish in any order, yet the bytes must equal
    // those of the run without -j.
    EXPECT_EQ(grade({"--report", "csv", "-j", "3"}).out, csv.out);
}

TEST_F(Grading, PassingSourcesExitZero) {
    const Outcome result = cli({"test", "double.txt", "--tests", "cases.toml"}, inDir);
    EXPECT_EQ(result.status, 0);
    // The search starts two characters before the end to skip the final newline, so it finds the
    // one that begins the last line.
    EXPECT_EQ(result.out.substr(result.out.rfind('\n', result.out.size() - 2)),
              "\n3 passed, 0 failed\n");
    // Assembled, the same words pass the same cases.
    ASSERT_EQ(cli({"asm", "double.txt"}, inDir).status, 0);
    // progbin.txt is what the asm command just above wrote, which is why that step is an ASSERT:
    // without it this run would have nothing to grade.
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
    // The value from --set reaches "doubles one" because that case gives no r3 of its own. The
    // picture it is compared with has its pixel at address 0, so painting at 0x0200 fails it.
    EXPECT_EQ(moved.status, 1);
    EXPECT_NE(moved.out.find("PASS double.txt: doubles five"), std::string::npos) << moved.out;
    EXPECT_NE(moved.out.find("FAIL double.txt: doubles one"), std::string::npos) << moved.out;
    EXPECT_TRUE(moved.out.ends_with("\n2 passed, 1 failed\n")) << moved.out;

    const Outcome bad =
        cli({"test", "double.txt", "--tests", "cases.toml", "--set", "r9=1"}, inDir);
    // An unknown register is a fault of the command line, with status 64 rather than the 1 of
    // failed cases, and it stops the run before anything is reported.
    EXPECT_EQ(bad.status, 64);
    EXPECT_TRUE(bad.out.empty()) << bad.out;
}

TEST_F(Grading, LcdDiffMarksTheDifferingPixels) {
    // The pictures go to their own directory, so they can be asked for together with a report on
    // standard output.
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
    // libpng's simplified reader refuses an image whose version is not set, and expects the rest
    // of the structure zeroed. It reads from the given memory again in the finishing call, so the
    // encoded string must live until then.
    decoded.version = PNG_IMAGE_VERSION;
    ASSERT_NE(png_image_begin_read_from_memory(&decoded, encoded.data(), encoded.size()), 0);
    EXPECT_EQ(decoded.width, 256U);
    EXPECT_EQ(decoded.height, 256U);
    // The format is set after the header has been read, because that step fills in the file's own
    // format, and before the finishing call, which converts the pixels to what is asked for here.
    decoded.format = PNG_FORMAT_RGB;
    // Three bytes for each pixel, 196608 in all. The row stride of 0 passed below tells libpng
    // that the rows follow each other without gaps.
    std::vector<std::uint8_t> rgb(256 * 256 * 3);
    ASSERT_NE(png_image_finish_read(&decoded, nullptr, rgb.data(), 0, nullptr), 0);
    // The pixel of address 0x0100 (row 1, column 0) differs and is coloured; others are grey.
    const auto at = [&rgb](std::size_t pixel) {
        // Widened to int so that a failure message prints numbers; a stream would print the bytes
        // as characters.
        return std::vector<int>{rgb[pixel * 3], rgb[pixel * 3 + 1], rgb[pixel * 3 + 2]};
    };
    const std::vector<int> marked = at(256);
    // Grey means three equal channels, so one channel that differs is enough to count as coloured.
    // The exact colour is left free.
    EXPECT_FALSE(marked[0] == marked[1] && marked[1] == marked[2]) << marked[0];
    // The right-hand neighbour of the marked pixel, which would show a mark that spreads too far.
    const std::vector<int> plain = at(257);
    EXPECT_TRUE(plain[0] == plain[1] && plain[1] == plain[2]);
}

TEST_F(Grading, TestFileAndSourceFaultsAreNamed) {
    file("typo.toml", "[[case]]\nname = \"x\"\nexpect.r22 = 1\n");
    file("bad.toml", "[[case]\n");
    // The key grows to 40002 dotted parts, far over the limit of 32. The parser has to turn it
    // down with a message instead of following it to the end.
    std::string deep = "[[case]]\nexpect.r1";
    for (int n = 0; n < 40000; ++n) {
        deep += ".r1";
    }
    file("deep.toml", deep + " = 1\n");
    // The row of # signs is a TOML comment, so only the size is at fault: 1048576 signs plus 10
    // bytes for the other characters, just over 1 MiB.
    file("huge.toml", "[[case]]\n" + std::string(std::size_t{1} << 20, '#') + "\n");
    struct Case {
        std::string tests;
        int status;
        std::string named;
    };
    // Status 65 stands for a test file that was found but cannot be used, 66 for one that cannot
    // be opened.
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
        // A search limited to position 0 checks that the message begins with the program's name.
        // Together with the single newline counted below, it holds each fault to one line on
        // stderr.
        EXPECT_EQ(result.err.rfind("korin-cli: ", 0), 0U) << result.err;
        EXPECT_NE(result.err.find(c.named), std::string::npos) << result.err;
        EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
    }
    // A submission that cannot be read fails its cases; the others are graded all the same.
    const Outcome missing =
        cli({"test", "double.txt", "gone.txt", "--tests", "cases.toml", "--report", "csv"}, inDir);
    // gone.txt also has three failed cases, but the 66 for an unreadable source outranks their
    // status 1. Its row still appears, with 0 of 4 points.
    EXPECT_EQ(missing.status, 66);
    EXPECT_EQ(missing.err, "korin-cli: cannot read gone.txt: No such file or directory\n");
    EXPECT_EQ(missing.out,
              "source,passed,failed,score,max_score,doubles five,doubles one,runs out of steps\n"
              "double.txt,3,0,4,4,2,1,1\n"
              "gone.txt,0,3,0,4,0,0,0\n");
}

TEST_F(Grading, ResultsDirHoldsAResultsFilePerSourceForHostedAutograders) {
    // kCourse has exact decimal points and one hidden case, which the score and visibility checks
    // below depend on.
    file("course.toml", kCourse);
    fs::create_directories(dir / "a");
    // If slashes were merely turned into underscores, a/b.txt and a_b.txt would share one results
    // file. The expected set shows that the source's folders are kept instead.
    fs::copy_file(dir / "wrong.txt", dir / "a" / "b.txt");
    fs::copy_file(dir / "wrong.txt", dir / "a_b.txt");
    const Outcome result = cli({"test", "double.txt", "wrong.txt", "a/b.txt", "a_b.txt",
                                "syntax.txt", "--tests", "course.toml", "--results-dir", "results"},
                               inDir);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(filesBelow(dir / "results"),
              (std::set<std::string>{"double.txt.json", "wrong.txt.json", "a/b.txt.json",
                                     "a_b.txt.json", "syntax.txt.json"}));
    // The total must read 0.3, although 0.1 + 0.2 in binary floating point gives
    // 0.30000000000000004. The hidden case takes 3 steps with a limit of 3, so the limit itself is
    // still allowed.
    EXPECT_EQ(parsedFile("results", dir / "results" / "double.txt.json"),
              "0.3/0.3\n"
              "  doubles five: passed 0.1/0.1 visible \n"
              "  doubles seven: passed 0.2/0.2 hidden 3 of at most 3 steps\n");
    // The results file keeps the details of the hidden case and marks it "hidden". Only "doubles
    // five" ends in feedback, because the other case has none in kCourse.
    const std::string wrong = "0/0.3\n"
                              "  doubles five: failed 0/0.1 visible r2: expected 10, actual 6 | "
                              "run: halted after 3 steps | feedback: R2 should hold R1 + R1.\n"
                              "  doubles seven: failed 0/0.2 hidden r2: expected 14, actual 8 | "
                              "run: halted after 3 steps\n";
    for (const char* name : {"wrong.txt.json", "a/b.txt.json", "a_b.txt.json"}) {
        EXPECT_EQ(parsedFile("results", dir / "results" / name), wrong) << name;
    }
    // A source that does not assemble has the assembly message under its cases, the hidden one
    // included.
    EXPECT_NE(parsedFile("results", dir / "results" / "syntax.txt.json")
                  .find("doubles seven: failed 0/0.2 hidden assembly: syntax.txt:2: "),
              std::string::npos);

    // What a student sees: nothing of what the hidden case expected.
    const Outcome student =
        cli({"test", "wrong.txt", "--tests", "course.toml", "--audience", "student"}, inDir);
    // The hidden case still shows its name, result and points to a student; the lines that would
    // give away 14 are dropped. The whole output is compared so that no extra line slips through.
    EXPECT_EQ(student.out, "FAIL wrong.txt: doubles five (0 of 0.1 points)\n"
                           "    r2: expected 10, actual 6\n"
                           "    run: halted after 3 steps\n"
                           "    feedback: R2 should hold R1 + R1.\n"
                           "FAIL wrong.txt: doubles seven (0 of 0.2 points)\n"
                           "0 passed, 2 failed\n");
    // Without --audience the same run does print the hidden case's details, so leaving them out
    // depends on the option.
    EXPECT_NE(cli({"test", "wrong.txt", "--tests", "course.toml"}, inDir)
                  .out.find("r2: expected 14, actual 8"),
              std::string::npos);
}

TEST_F(Grading, LcdDiffNamesNeverCollideNorLeaveTheDirectory) {
    fs::create_directories(dir / "a");
    fs::copy_file(dir / "wrong.txt", dir / "a" / "b.txt");
    fs::copy_file(dir / "wrong.txt", dir / "a_b.txt");
    // This is also how a path such as /t/a/b.txt would look with its slashes replaced, so it
    // guards against absolute paths colliding with plain names.
    fs::copy_file(dir / "wrong.txt", dir / "_t_a_b.txt");
    // A name of 250 characters and a case name of 300 would pass the file system's limit.
    const std::string longSource = std::string(246, 'w').append(".txt");
    fs::copy_file(dir / "wrong.txt", dir / longSource);
    file("long.toml",
         std::string("[[case]]\nname = \"")
             .append(300, 'c')
             .append("\"\n")
             .append("given.r1 = 5\ngiven.r3 = 0x0100\nexpect.pixels = { \"0x0100\" = 10 }\n"));
    // Leads out of the directory and back to the same a/b.txt. The relative, the upward and the
    // absolute spelling name one file, yet each must have its own picture.
    const std::string up = "../" + dir.filename().string() + "/a/b.txt";
    const Outcome result =
        cli({"test", "a/b.txt", "a_b.txt", "_t_a_b.txt", up, (dir / "a" / "b.txt").string(),
             longSource, "--tests", "long.toml", "--lcd-diff", "diffs"},
            inDir);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "");
    const std::set<std::string> pictures = filesBelow(dir / "diffs");
    // Six sources with one failing case each. The loop below steps through the set once for each
    // start, so a smaller set must end the test here.
    ASSERT_EQ(pictures.size(), 6U);
    // Each below its source's folders: "..", the root and over-long parts made safe.
    std::vector<std::string> starts{"%2E%2E/" + dir.filename().string() + "/a/b.txt-1-ccc",
                                    "%2F" + (dir / "a").string() + "/b.txt-1-ccc",
                                    "_t_a_b.txt-1-ccc",
                                    "a/b.txt-1-ccc",
                                    "a_b.txt-1-ccc",
                                    "wwww"};
    // The set is sorted by bytes, and the starts above must keep that order: "%2E" before "%2F",
    // then "_", then "a/" before "a_", then "w".
    auto picture = pictures.begin();
    for (const std::string& start : starts) {
        SCOPED_TRACE(*picture);
        EXPECT_TRUE(picture->starts_with(start)) << start;
        EXPECT_TRUE(picture->ends_with(".png"));
        // The limit applies to the last part of the path alone, since file systems limit each name
        // separately.
        EXPECT_LE(fs::path(*picture).filename().string().size(), 200U);
        ++picture;
    }
    // Nothing was written but below the directory.
    std::set<std::string> outside;
    // Both the sources and the expected list are relative to the test's directory, so a picture
    // written beside its source would show up as an extra name.
    for (const std::string& name : filesBelow(dir)) {
        if (!name.starts_with("diffs/")) {
            outside.insert(name);
        }
    }
    EXPECT_EQ(outside, (std::set<std::string>{"_t_a_b.txt", "a/b.txt", "a_b.txt", "blank.pgm",
                                              "cases.toml", "double.txt", "long.toml", "syntax.txt",
                                              "two.pgm", longSource, "wrong.txt"}));
}

TEST_F(Grading, OneFailedPictureKeepsNoneOfTheOthersFromBeingWritten) {
    fs::copy_file(dir / "wrong.txt", dir / "first.txt");
    // A folder stands where the first picture goes.
    fs::create_directories(dir / "diffs" / "first.txt-1-doubles_five.png");
    const Outcome result = cli({"test", "first.txt", "wrong.txt", "--tests", "cases.toml",
                                "--lcd-diff", "diffs", "--results-dir", "results"},
                               inDir);
    // Failing to write an output gives 73, which outranks the 1 of the failed cases.
    EXPECT_EQ(result.status, 73);
    EXPECT_EQ(result.err, "first.txt: cannot write diffs/first.txt-1-doubles_five.png: Is a "
                          "directory\n");
    EXPECT_TRUE(fs::exists(dir / "diffs" / "wrong.txt-1-doubles_five.png"));
    // The results files of both sources are written too, including that of the one whose picture
    // failed.
    EXPECT_EQ(filesBelow(dir / "results"),
              (std::set<std::string>{"first.txt.json", "wrong.txt.json"}));
    EXPECT_NE(result.out.find("FAIL wrong.txt: doubles five"), std::string::npos);
}

TEST_F(Grading, ResultsFilesNeverFollowASymbolicLinkBelowTheirFolder) {
    fs::create_directories(dir / "sub");
    fs::copy_file(dir / "wrong.txt", dir / "sub" / "a.txt");
    fs::create_directories(dir / "out");
    fs::create_directories(dir / "victim");
    fs::create_symlink("../victim", dir / "out" / "sub");
    const Outcome linked =
        cli({"test", "sub/a.txt", "double.txt", "--tests", "cases.toml", "--results-dir", "out"},
            inDir);
    EXPECT_EQ(linked.status, 73);
    EXPECT_EQ(linked.err, "sub/a.txt: cannot write out/sub: a symbolic link stands there, which "
                          "is never followed\n");
    EXPECT_TRUE(fs::is_empty(dir / "victim"));
    EXPECT_TRUE(fs::exists(dir / "out" / "double.txt.json")); // the others are written
    // A results folder that is a symbolic link to nothing says so, not "File exists".
    fs::create_symlink("missing", dir / "dangling");
    const Outcome dangling =
        cli({"test", "double.txt", "--tests", "cases.toml", "--results-dir", "dangling"}, inDir);
    EXPECT_EQ(dangling.status, 73);
    EXPECT_EQ(dangling.err, "double.txt: cannot write dangling: a symbolic link stands there "
                            "whose target cannot be reached (No such file or directory)\n");
}

TEST_F(Grading, ARunWaitsForALockedFolderOnceNotOncePerSource) {
    fs::create_directories(dir / "out");
    ASSERT_EQ(cli({"asm", "double.txt", "-o", "out"}, inDir).status, 0);
    const int held = ::open((dir / "out" / ".korin-lock").c_str(), O_RDWR);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    std::vector<std::string> args{"test", "--tests", "cases.toml", "--assembled", "-j", "1"};
    for (int n = 0; n < 5; ++n) {
        args.push_back(n % 2 == 0 ? "out/progbin.txt" : "out/progH.bin");
    }
    const auto start = std::chrono::steady_clock::now();
    const Outcome result = cli(args, inDir);
    const auto waited = std::chrono::steady_clock::now() - start;
    ::close(held);
    EXPECT_EQ(result.status, 75);
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 5) << result.err;
    // One wait of 3 seconds, not five.
    EXPECT_LT(waited, std::chrono::seconds(9));
}

/// "PREFIXNSUFFIX", appended piece by piece: GCC 12 warns falsely about a literal + string.
std::string numbered(std::string_view prefix, int n, std::string_view suffix) {
    return std::string(prefix).append(std::to_string(n)).append(suffix);
}

/// The lines of the README's fenced block whose first line is `first`.
std::vector<std::string> readmeBlock(std::string_view first) {
    std::istringstream readme(contents(KORIN_README));
    std::vector<std::string> lines;
    bool inside = false;
    for (std::string line; std::getline(readme, line);) {
        if (!inside && line == first) {
            inside = true;
        } else if (inside && line.starts_with("```")) {
            break;
        }
        if (inside) {
            lines.push_back(line);
        }
    }
    EXPECT_FALSE(lines.empty()) << first;
    return lines;
}

TEST_F(Grading, TheReadmesSlurmAndKubernetesCommandsGradeEveryoneAndFailNoTaskForAGrade) {
    // A class whose submissions include one that is a folder (66) and one too large (65).
    fs::create_directories(dir / "data" / "submissions" / "folder.txt");
    for (int n = 1; n <= 11; ++n) {
        fs::copy_file(dir / (n % 3 == 0 ? "wrong.txt" : "double.txt"),
                      dir / "data" / "submissions" / numbered("s", n, ".txt"));
    }
    std::ofstream(dir / "data" / "submissions" / "big.txt").close();
    fs::resize_file(dir / "data" / "submissions" / "big.txt", (std::uintmax_t{64} << 20) + 1);
    fs::copy_file(dir / "cases.toml", dir / "data" / "doubling.toml");
    for (const char* image : {"blank.pgm", "two.pgm"}) {
        fs::copy_file(dir / image, dir / "data" / image);
    }
    std::string slurm;
    for (const std::string& line : readmeBlock("#!/bin/bash")) {
        slurm += line + "\n";
    }
    // The pod's command: the folded scalar under `args`, its lines joined by blanks.
    std::string pod;
    bool folded = false;
    for (const std::string& line : readmeBlock("apiVersion: batch/v1")) {
        if (folded && line.find_first_not_of(' ') <= 12) {
            break;
        }
        if (folded) {
            pod += line.substr(line.find_first_not_of(' ')) + " ";
        }
        folded = folded || line.ends_with("- >-");
    }
    ASSERT_NE(pod.find("cd /data"), std::string::npos) << pod;
    const std::string data = (dir / "data").string();
    // Appended piece by piece: GCC 12 warns falsely about a literal + string (-Wrestrict).
    pod.replace(pod.find("cd /data"), 8, std::string("cd '").append(data).append("'"));
    file("data/grade.sbatch", slurm);
    file("data/pod.sh", pod);
    const std::string path =
        fs::path(KORIN_CLI).parent_path().string().append(":").append(getenv("PATH"));
    for (int task = 1; task <= 8; ++task) {
        SCOPED_TRACE(task);
        const std::string environment = std::string("cd '")
                                            .append(data)
                                            .append("' && PATH='")
                                            .append(path)
                                            .append("' SLURM_CPUS_PER_TASK=2 SLURM_ARRAY_TASK_ID=")
                                            .append(std::to_string(task))
                                            .append(" JOB_COMPLETION_INDEX=")
                                            .append(std::to_string(task - 1));
        EXPECT_EQ(std::system((environment + " bash grade.sbatch 2>/dev/null").c_str()), 0);
        fs::rename(dir / "data" / numbered("grades-", task, ".csv"),
                   dir / "data" / numbered("slurm-", task, ".csv"));
        EXPECT_EQ(std::system((environment + " sh pod.sh 2>/dev/null").c_str()), 0);
    }
    // The shards' CSVs, shard 1 first, are one gradebook with a row per source, the same for both.
    std::string slurmCsv;
    std::string podCsv;
    for (int task = 1; task <= 8; ++task) {
        slurmCsv += contents(dir / "data" / numbered("slurm-", task, ".csv"));
        podCsv += contents(dir / "data" / numbered("grades-", task, ".csv"));
    }
    EXPECT_TRUE(slurmCsv.starts_with("source,passed,")) << slurmCsv;
    EXPECT_EQ(std::count(slurmCsv.begin(), slurmCsv.end(), '\n'), 1 + 13) << slurmCsv;
    EXPECT_EQ(podCsv, slurmCsv);
    // The results files are named as a person reads them.
    const std::set<std::string> results = filesBelow(dir / "data" / "results");
    EXPECT_EQ(results.size(), 13U);
    EXPECT_TRUE(results.contains("submissions/s1.txt.json"));
    EXPECT_TRUE(results.contains("submissions/folder.txt.json"));
}

TEST_F(Grading, AFolderGivesEverySourceBelowItDotFilesToo) {
    fs::create_directories(dir / "class" / "a");
    fs::copy_file(dir / "double.txt", dir / "class" / "a" / "b-100001.txt");
    fs::copy_file(dir / "wrong.txt", dir / "class" / "...txt");
    fs::copy_file(dir / "double.txt", dir / "class" / ".hidden-100002.TXT");
    file("class/notes.md", "not a source");
    fs::create_symlink("../double.txt", dir / "class" / "link.txt"); // never followed
    fs::create_directories(dir / "empty");
    const Outcome result = cli({"test", "class", "empty", "--tests", "cases.toml", "--report",
                                "csv", "--id-from=-([0-9]+)\\."},
                               inDir);
    EXPECT_EQ(result.status, 66); // the folder with no source in it
    EXPECT_EQ(result.err, "korin-cli: cannot read empty: Is a directory\n");
    EXPECT_EQ(parsed("csv", result.out),
              "source|id|passed|failed|score|max_score|doubles five|doubles one|runs out of steps\n"
              "class/...txt||2|1|2|4|0|1|1\n"
              "class/.hidden-100002.TXT|100002|3|0|4|4|2|1|1\n"
              "class/a/b-100001.txt|100001|3|0|4|4|2|1|1\n"
              "empty||0|3|0|4|0|0|0\n");
    // The ids in JUnit, as its schema allows them: properties of the suite.
    const Outcome junit = cli(
        {"test", "class", "--tests", "cases.toml", "--report", "junit", "--id-from=-([0-9]+)\\."},
        inDir);
    EXPECT_NE(junit.out.find("<property name=\"id\" value=\"100001\"/>"), std::string::npos)
        << junit.out;
    parsed("junit", junit.out);
}

TEST_F(Grading, OneRunGivesEveryReportAndMergesIntoAGradebook) {
    const Outcome all =
        grade({"--report", "text,json,junit,csv", "--output-dir", "out", "--points-row"});
    EXPECT_EQ(all.status, 1);
    EXPECT_EQ(all.out, "");
    EXPECT_EQ(filesBelow(dir / "out"),
              (std::set<std::string>{"report.txt", "report.jsonl", "junit.xml", "grades.csv"}));
    // The same results in each, as the runs of one format at a time give them.
    EXPECT_EQ(contents(dir / "out" / "report.txt"), grade({}).out);
    EXPECT_EQ(contents(dir / "out" / "report.jsonl"), grade({"--report", "json"}).out);
    const std::string csv = contents(dir / "out" / "grades.csv");
    EXPECT_EQ(parsed("csv", csv),
              "source|passed|failed|score|max_score|doubles five|doubles one|runs out of steps\n"
              "max_points|||4|4|2|1|1\n"
              "double.txt|3|0|4|4|2|1|1\n"
              "wrong.txt|2|1|2|4|0|1|1\n"
              "syntax.txt|0|3|0|4|0|0|0\n");
    parsedFile("junit", dir / "out" / "junit.xml"); // well-formed, and as the schema has it

    // Re-grading one student replaces their row in place; a new one is added at the end.
    fs::copy_file(dir / "out" / "grades.csv", dir / "grades.csv");
    fs::copy_file(dir / "double.txt", dir / "new.txt");
    fs::copy_file(dir / "double.txt", dir / "wrong.txt", fs::copy_options::overwrite_existing);
    const Outcome again = cli({"test", "wrong.txt", "new.txt", "--tests", "cases.toml",
                               "--update-csv", "grades.csv", "--points-row"},
                              inDir);
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(parsed("csv", contents(dir / "grades.csv")),
              "source|passed|failed|score|max_score|doubles five|doubles one|runs out of steps\n"
              "max_points|||4|4|2|1|1\n"
              "double.txt|3|0|4|4|2|1|1\n"
              "wrong.txt|3|0|4|4|2|1|1\n"
              "syntax.txt|0|3|0|4|0|0|0\n"
              "new.txt|3|0|4|4|2|1|1\n");
    // A gradebook of another test file stays as it is.
    file("other.csv", "source,passed,failed,score,max_score,another case\n");
    const Outcome other = cli({"test", "wrong.txt", "--tests", "cases.toml", "--update-csv",
                               "other.csv", "--report", "csv"},
                              inDir);
    EXPECT_EQ(other.status, 65);
    EXPECT_EQ(other.err, "korin-cli: other.csv:1: not a gradebook of this test file (its header "
                         "differs)\n");
    EXPECT_EQ(contents(dir / "other.csv"), "source,passed,failed,score,max_score,another case\n");
}

TEST_F(Grading, ShardsGradeEverySourceExactlyOnce) {
    std::vector<std::string> sources;
    for (int n = 1; n <= 7; ++n) {
        // Odd numbers are copies of double.txt and even ones of wrong.txt, which puts at least one
        // failing source in each of the three shards: s4, s2 and s6.
        sources.push_back(std::string("s").append(std::to_string(n)).append(".txt"));
        fs::copy_file(dir / (n % 2 == 0 ? "wrong.txt" : "double.txt"), dir / sources.back());
    }
    const auto graded = [&](std::vector<std::string> options) {
        std::vector<std::string> args{"test"};
        args.insert(args.end(), sources.begin(), sources.end());
        args.insert(args.end(), {"--tests", "cases.toml"});
        args.insert(args.end(), options.begin(), options.end());
        return cli(args, inDir);
    };
    const Outcome whole = graded({"--report", "csv"});
    std::string csv;
    // A multiset keeps duplicates, so a source graded by two shards would be noticed; a plain set
    // would hide it.
    std::multiset<std::string> seen;
    for (const char* shard : {"1/3", "2/3", "3/3"}) {
        SCOPED_TRACE(shard);
        const Outcome part = graded({"--shard", shard, "--report", "json", "--results-dir", "r"});
        EXPECT_EQ(part.status, 1); // every shard has a wrong.txt
        std::istringstream lines(part.out);
        // The JSON report has one complete object on each line, so every line is parsed by itself.
        for (std::string line; std::getline(lines, line);) {
            seen.insert(Json::parse(line)["source"].get<std::string>());
        }
        csv += graded({"--shard", shard, "--report", "csv"}).out;
    }
    EXPECT_EQ(seen, std::multiset<std::string>(sources.begin(), sources.end()));
    // The three shards share one results directory, so seven files also show that no shard removed
    // what an earlier one wrote.
    EXPECT_EQ(filesBelow(dir / "r").size(), sources.size());
    // Shard 1 has s1, s4, s7; shard 2 s2, s5; shard 3 s3, s6. Only shard 1 has the header row.
    std::vector<std::string> rows;
    // Row 0 is the header and row n belongs to source n, which lets the shard order below be
    // written as plain numbers.
    std::istringstream wholeLines(whole.out);
    for (std::string line; std::getline(wholeLines, line);) {
        rows.push_back(line);
    }
    std::string expected;
    for (const std::size_t n : {0U, 1U, 4U, 7U, 2U, 5U, 3U, 6U}) {
        expected.append(rows.at(n)).append("\n");
    }
    // Joined in shard order, the parts form one valid CSV file with a single header.
    EXPECT_EQ(csv, expected);
    // A shard with no source of its own still reports, and exits 0.
    const Outcome empty =
        cli({"test", "double.txt", "--tests", "cases.toml", "--shard", "2/3", "--report", "csv"},
            inDir);
    EXPECT_EQ(empty.status, 0);
    // Shard 2 does not print the header even when it has no rows, so joining its empty output
    // changes nothing.
    EXPECT_EQ(empty.out, "");
}

TEST_F(Grading, DistinctSourcesKeepDistinctNamesInEveryReportAndFile) {
    // A newline in one name, a backslash and an "n" in the other: both printed "n\nx.txt" once.
    const std::string newline = "n\nx.txt";
    const std::string backslash = "n\\nx.txt";
    fs::copy_file(dir / "double.txt", dir / newline);
    fs::copy_file(dir / "wrong.txt", dir / backslash);
    const auto graded = [&](std::vector<std::string> options) {
        std::vector<std::string> args{"test", newline, backslash, "--tests", "cases.toml"};
        args.insert(args.end(), options.begin(), options.end());
        return cli(args, inDir);
    };
    const std::string csv = graded({"--report", "csv"}).out;
    EXPECT_NE(csv.find("\nn\\nx.txt,3,0,"), std::string::npos) << csv;
    EXPECT_NE(csv.find("\nn\\\\nx.txt,2,1,"), std::string::npos) << csv;
    std::set<std::string> sources;
    std::istringstream lines(graded({"--report", "json"}).out);
    for (std::string line; std::getline(lines, line);) {
        sources.insert(Json::parse(line)["source"].get<std::string>());
    }
    EXPECT_EQ(sources, (std::set<std::string>{"n\\nx.txt", "n\\\\nx.txt"}));
    const std::string junit = graded({"--report", "junit"}).out;
    EXPECT_NE(junit.find("<testsuite name=\"n\\nx.txt\""), std::string::npos) << junit;
    EXPECT_NE(junit.find("<testsuite name=\"n\\\\nx.txt\""), std::string::npos) << junit;
    // Each shard names its files alone, and still no file is another source's.
    for (const char* shard : {"1/2", "2/2"}) {
        graded({"--shard", shard, "--results-dir", "results"});
    }
    EXPECT_EQ(filesBelow(dir / "results"),
              (std::set<std::string>{"n%0Ax.txt.json", "n%5Cnx.txt.json"}));
    EXPECT_EQ(parsedFile("results", dir / "results" / "n%0Ax.txt.json").substr(0, 4), "4/4\n");
    EXPECT_EQ(parsedFile("results", dir / "results" / "n%5Cnx.txt.json").substr(0, 4), "2/4\n");
}

TEST_F(Grading, ExitStatusFollowsOnePrecedenceWhateverTheOrder) {
    // Larger than a source may be: 65; missing: 66, which wins.
    std::ofstream(dir / "big.txt").close();
    // One byte over 64 MiB. The empty file has to exist first, because resize_file does not create
    // one.
    fs::resize_file(dir / "big.txt", (std::uintmax_t{64} << 20) + 1);
    struct Case {
        std::vector<std::string> sources;
        int status;
    };
    // Each mixed pair of faults is tried in both orders, so a status that simply kept the first or
    // the last fault would fail one of them.
    const std::vector<Case> cases{
        {{"big.txt", "missing.txt"}, 66}, {{"missing.txt", "big.txt"}, 66},
        {{"big.txt", "wrong.txt"}, 65},   {{"wrong.txt", "big.txt"}, 65},
        {{"wrong.txt", "double.txt"}, 1}, {{"double.txt"}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.sources));
        std::vector<std::string> args{"test"};
        args.insert(args.end(), c.sources.begin(), c.sources.end());
        args.insert(args.end(), {"--tests", "cases.toml", "--report", "csv"});
        const Outcome result = cli(args, inDir);
        EXPECT_EQ(result.status, c.status) << result.err;
        // One line for the header and one for each source, so two sources give 3 newlines. Sources
        // that are too large or missing keep their row.
        EXPECT_EQ(std::count(result.out.begin(), result.out.end(), '\n'),
                  static_cast<std::ptrdiff_t>(c.sources.size() + 1));
    }
}

TEST_F(Grading, ATimeoutStopsANeverEndingProgramAndTheOthersGoOn) {
    file("forever.txt", "loop add r1 r1 #1\n     b loop\n");
    file("forever.toml", "[[case]]\nname = \"never ends\"\nsteps = 9223372036854775807\n"
                         "\n[[case]]\nname = \"ends\"\nsteps = 10\nexpect.outcome = \"budget\"\n");
    const auto start = std::chrono::steady_clock::now();
    const Outcome result =
        cli({"test", "forever.txt", "--tests", "forever.toml", "--timeout", "0.5"}, inDir);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
    EXPECT_EQ(result.status, 1);
    EXPECT_TRUE(result.out.starts_with("FAIL forever.txt: never ends (0 of 1 points)\n"
                                       "    timed out after 0.5 s of CPU time\n"
                                       "    run: timeout after "))
        << result.out;
    EXPECT_TRUE(result.out.ends_with("PASS forever.txt: ends (1 of 1 points)\n"
                                     "1 passed, 1 failed\n"))
        << result.out;
}

TEST_F(Grading, CaseNamesAreUniqueAndPrintedEscaped) {
    file("twice.toml", "[[case]]\nname = \"a\"\n[[case]]\nname = \"a\"\n");
    const Outcome twice = cli({"test", "double.txt", "--tests", "twice.toml"}, inDir);
    EXPECT_EQ(twice.status, 65);
    EXPECT_EQ(twice.err, "korin-cli: twice.toml:4: case name 'a' is also that of case 1\n");
    // The doubled backslashes leave the escapes for the TOML parser, which turns them into a real
    // bell, an escape character and a newline.
    file("escapes.toml", "[[case]]\nname = \"bell\\u0007\\u001b[2J\\nnext\"\n");
    const Outcome escaped = cli({"test", "double.txt", "--tests", "escapes.toml"}, inDir);
    EXPECT_EQ(escaped.status, 0);
    // Control characters are printed as visible escapes, so a name can neither steer the terminal
    // nor split its line in two. The case expects nothing and therefore passes.
    EXPECT_EQ(escaped.out,
              "PASS double.txt: bell\\x07\\x1b[2J\\nnext (1 of 1 points)\n1 passed, 0 failed\n");
}

TEST_F(Grading, AFailedAssemblyOfUtf8TextSaysHowToReadIt) {
    fixture("unknown-utf8.txt");
    const Outcome guessed = cli({"test", "unknown-utf8.txt", "--tests", "cases.toml"}, inDir);
    EXPECT_EQ(guessed.status, 1);
    EXPECT_NE(guessed.out.find("    assembly: unknown-utf8.txt:1: Unknown instruction - 'f' (the "
                               "file looks like UTF-8, which --encoding utf-8 reads)\n"),
              std::string::npos)
        << guessed.out;
    const Outcome chosen = cli(
        {"test", "unknown-utf8.txt", "--tests", "cases.toml", "--encoding", "windows-1252"}, inDir);
    EXPECT_EQ(chosen.out.find("looks like UTF-8"), std::string::npos) << chosen.out;
    // UTF-16, as some editors save it, with and without its byte order mark.
    for (const std::string_view bom : {"\xFF\xFE", ""}) {
        std::string utf16(bom);
        for (const char c : std::string_view("add r2 r1 r1\r\n")) {
            utf16.append({c, '\0'});
        }
        file("utf16.txt", utf16);
        const Outcome wide = cli({"test", "utf16.txt", "--tests", "cases.toml"}, inDir);
        EXPECT_NE(wide.out.find("(the file looks like UTF-16, which korin-cli does not read: save "
                                "it as UTF-8 and give --encoding utf-8)\n"),
                  std::string::npos)
            << wide.out;
    }
}

TEST_F(Grading, AnEmptyProgramFailsAtOnceAndSaysSo) {
    file("empty.txt", "");
    file("blank.txt", "\r\n   \r\n\n");
    file("slow.toml", "[[case]]\nsteps = 9223372036854775807\ntimeout = 60\n");
    const auto start = std::chrono::steady_clock::now();
    const Outcome result = cli({"test", "empty.txt", "blank.txt", "--tests", "slow.toml"}, inDir);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "FAIL empty.txt: case 1 (0 of 1 points)\n"
                          "    empty.txt: empty program (no instruction to run)\n"
                          "FAIL blank.txt: case 1 (0 of 1 points)\n"
                          "    blank.txt: empty program (no instruction to run)\n"
                          "0 passed, 2 failed\n");
}

} // namespace
} // namespace korin
