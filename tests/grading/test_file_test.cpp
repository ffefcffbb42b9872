/*
 * Feeds TOML text to parseTestFile and checks either the cases it gives back or the diagnostic it
 * stops with. Files stands in for the disk: the parser asks its loader for an image by path, and a
 * counter shows how often. Tests of bad input go through errorOf, which turns the outcome into one
 * string, so that an expected message pins the file, the line, the key and the wording together.
 * The TOML text itself is passed in directly; its path serves for messages and for finding images.
 */
#include "grading/test_file.h"

#include <gtest/gtest.h>
#include <map>
#include <string>

namespace korin {
namespace {

/// Images beside the test file, by path, as korin-cli decodes them; any other path cannot be
/// read.
class Files {
public:
    // The two images differ only in their last pixel, 0x20 against 0x21 at index 65535, so a test
    // can tell there which of them was loaded.
    Files() {
        LcdPixels image(65536, 0x20);
        images_["dir/row.pgm"] = image;
        image.back() = 0x21;
        images_["dir/done.pgm"] = image;
    }

    // The function captures this, so the Files object has to outlive every use of it. Calls that
    // fail are counted as well.
    LoadLcdImage loader() {
        return [this](const std::filesystem::path& path) -> std::variant<LcdPixels, Diagnostic> {
            ++reads_;
            // A file that can be read but has the wrong size. Its kind is badContent, and the
            // parser then passes the message on without the "cannot read" it puts before a missing
            // file.
            if (path == "dir/small.pgm") {
                return Diagnostic{DiagnosticKind::badContent, path.string(), 0,
                                  "2 x 2 pixels, not 256 x 256"};
            }
            const auto entry = images_.find(path.string());
            if (entry == images_.end()) {
                return Diagnostic{DiagnosticKind::missing, path.string(), 0,
                                  "No such file or directory"};
            }
            return entry->second;
        };
    }
    int reads() const { return reads_; }

private:
    std::map<std::string, LcdPixels> images_;
    int reads_ = 0;
};

// The path given here sets the folder in which images are looked up: "row.pgm" in the text reaches
// the loader as "dir/row.pgm".
std::variant<TestFile, Diagnostic> parse(std::string_view toml, Files& files) {
    return parseTestFile(toml, "dir/tests.toml", files.loader());
}

// Gives the diagnostic's text, or "(no error)" where parsing succeeds, so one table can hold texts
// that must pass beside texts that must fail.
std::string errorOf(std::string_view toml) {
    Files files;
    const auto result = parse(toml, files);
    const auto* error = std::get_if<Diagnostic>(&result);
    return error != nullptr ? diagnosticText(*error) : "(no error)";
}

TEST(TestFile, ReadsEveryKey) {
    Files files;
    // The first case sets its keys one by one with dots, the second writes expect as an inline
    // table, and the third leaves its name, points and steps to the parser.
    const auto result = parse(R"(steps = 100000

[[case]]
name = "copies the top row"
points = 2
steps = 5000
given.r1 = 5
given.pc = 0x12C
given.z = false
given.c = 1
given.lcd = "row.pgm"
given.pixels = { "0x0100" = 17, "12" = 0 }
expect.outcome = "halted"
expect.r2 = 10
expect.pc = 7
expect.page = 1
expect.z = true
expect.c = 0
expect.line = 12
expect.lcd = "done.pgm"
expect.pixels = { "0x0100" = 0 }

[[case]]
points = 0.5
expect = { outcome = "budget", r0 = 0, r6 = 65535 }

[[case]]
given.lcd = "row.pgm"
expect.outcome = "illegal"
)",
                              files);
    // The streamed text is evaluated only when the assertion fails, so std::get does not throw on
    // a good result.
    ASSERT_TRUE(std::holds_alternative<TestFile>(result))
        << diagnosticText(std::get<Diagnostic>(result));
    // A reference into result, as are those taken from it below, so result has to live to the end
    // of the test.
    const TestFile& tests = std::get<TestFile>(result);
    ASSERT_EQ(tests.cases.size(), 3U);

    const TestCase& first = tests.cases[0];
    EXPECT_EQ(first.name, "copies the top row");
    EXPECT_EQ(first.points, 2);
    EXPECT_EQ(first.steps, 5000U);
    // In the order of their names: each names a different register or flag.
    EXPECT_EQ(first.given.assignments,
              (std::vector<Assignment>{
                  {InputName::c, 1}, {InputName::pc, 300}, {InputName::r1, 5}, {InputName::z, 0}}));
    ASSERT_TRUE(first.given.lcd);
    EXPECT_EQ(first.given.lcd->at(65535), 0x20);
    // Each pair holds the address first. "0x0100" is read as hexadecimal and gives 256, while "12"
    // without the prefix is decimal.
    EXPECT_EQ(first.given.pixels, (std::vector<PixelInput>{{256, 17}, {12, 0}}));
    const Expectations& expect = first.expect;
    EXPECT_EQ(expect.outcome, ExpectedEnd::halted);
    EXPECT_EQ(expect.registers[2], 10);
    // The PC is register 7, so expect.pc lands in the same array as r0 to r6.
    EXPECT_EQ(expect.registers[7], 7);
    EXPECT_FALSE(expect.registers[0]);
    EXPECT_EQ(expect.page, 1);
    EXPECT_EQ(expect.z, true);
    EXPECT_EQ(expect.c, false);
    EXPECT_EQ(expect.line, 12);
    ASSERT_TRUE(expect.lcd);
    EXPECT_EQ(expect.lcd->file, "done.pgm");
    EXPECT_EQ(expect.lcd->pixels.at(65535), 0x21);
    EXPECT_EQ(expect.pixels, (std::vector<PixelInput>{{256, 0}}));

    const TestCase& second = tests.cases[1];
    // A case without a name is called after its place in the file, counted from 1: index 1 gives
    // "case 2".
    EXPECT_EQ(second.name, "case 2");
    EXPECT_EQ(second.points, 0.5);
    // This case sets no steps of its own, so the 100000 at the top of the file applies, where the
    // first case had its own 5000.
    EXPECT_EQ(second.steps, 100000U);
    EXPECT_EQ(second.expect.outcome, ExpectedEnd::budget);
    EXPECT_EQ(second.expect.registers[6], 65535);
    EXPECT_EQ(tests.cases[2].expect.outcome, ExpectedEnd::illegal);
    EXPECT_EQ(tests.cases[2].points, 1);
    EXPECT_EQ(files.reads(), 2); // row.pgm once for both cases
}

TEST(TestFile, DefaultBudgetIsThatOfRun) {
    Files files;
    // Neither the top of the file nor the case gives a budget here, so the constant is what
    // remains.
    const auto result = parse("[[case]]\n", files);
    ASSERT_TRUE(std::holds_alternative<TestFile>(result));
    EXPECT_EQ(std::get<TestFile>(result).cases.at(0).steps, kDefaultCaseSteps);
}

TEST(TestFile, NamesEveryUnknownKey) {
    // Line numbers count from 1 and point at the unknown key itself. The message quotes its path
    // as written below the case, without the "case" in front.
    EXPECT_EQ(errorOf("stepz = 1\n[[case]]\n"), "dir/tests.toml:1: unknown key 'stepz'");
    EXPECT_EQ(errorOf("[[cases]]\n"), "dir/tests.toml:1: unknown key 'cases'");
    EXPECT_EQ(errorOf("[[case]]\nname = \"a\"\npoint = 2\n"),
              "dir/tests.toml:3: unknown key 'point'");
    EXPECT_EQ(errorOf("[[case]]\ngiven.r7 = 1\n"), "dir/tests.toml:2: unknown key 'given.r7'");
    // A page can be expected but not given. It follows from the given PC instead: 300 leads to
    // page 1 and offset 44.
    EXPECT_EQ(errorOf("[[case]]\ngiven.page = 1\n"), "dir/tests.toml:2: unknown key 'given.page'");
    EXPECT_EQ(errorOf("[[case]]\nexpect.r9 = 1\n"), "dir/tests.toml:2: unknown key 'expect.r9'");
    // A key below a [case.expect] header is named just like one written with dots, and the line is
    // that of the key, not of the header.
    EXPECT_EQ(errorOf("[[case]]\n[case.expect]\noutcom = \"halted\"\n"),
              "dir/tests.toml:3: unknown key 'expect.outcom'");
    // A quoted key may hold a line end; the message stays one line.
    EXPECT_EQ(errorOf("[[case]]\n\"a\\nb\" = 1\n"), "dir/tests.toml:2: unknown key 'a\\nb'");
    // A long key is quoted as its first 64 characters.
    EXPECT_EQ(errorOf("[[case]]\n" + std::string(100000, 'k') + " = 1\n"),
              "dir/tests.toml:2: unknown key '" + std::string(64, 'k') + "...'");
}

/// `part` repeated `count` times, joined by `dot`.
std::string dotted(std::string_view part, int count, std::string_view dot = ".") {
    // One part is there from the start, hence the loop from 1: dotted("a", 3) gives "a.a.a".
    std::string key(part);
    for (int n = 1; n < count; ++n) {
        key.append(dot).append(part);
    }
    return key;
}

TEST(TestFile, RefusesKeysOfTooManyPartsBeforeParsing) {
    // 40 000 parts would overflow the stack of the TOML parser, which goes one level deeper per
    // part; no real test file has a key of more than a few.
    const std::string deep = dotted("a", 40000);
    const std::string tooMany = "dir/tests.toml:2: a key of more than 32 dotted parts";
    // The deep key appears in each place where it could reach the parser: as a plain key, in both
    // kinds of header, in an inline table and with quoted parts, also with spaces around the dots.
    // The rows with 33 and 32 parts then fix the bound from both sides.
    const std::pair<std::string, std::string> cases[] = {
        {"[[case]]\n" + deep + " = 1\n", tooMany},
        {"[[case]]\n[" + deep + "]\n", tooMany},
        {"[[case]]\n[[" + deep + "]]\n", tooMany},
        {"[[case]]\nx = { " + deep + " = 1 }\n", tooMany},
        {"[[case]]\n" + dotted("\"a\"", 40000, " . ") + " = 1\n", tooMany},
        {"[[case]]\n" + dotted("'a'", 33) + " = 1\n", tooMany},
        // Up to the bound the parser reads the key and names it.
        {"[[case]]\n" + dotted("'a'", 32) + " = 1\n", "dir/tests.toml:2: unknown key 'a'"},
        // Dots in strings, comments and numbers are no key parts.
        {"[[case]]\nname = \"" + deep + "\"\n# " + deep + "\npoints = 1.5\n", "(no error)"},
        {"[[case]]\nname = '''\n" + deep + "\n'''\n", "(no error)"},
    };
    // On failure only the first 40 characters are shown, since several of these texts are about 80
    // 000 characters long or more.
    for (const auto& [toml, message] : cases) {
        EXPECT_EQ(errorOf(toml), message) << toml.substr(0, 40);
    }
}

constexpr const char* kBadPoints =
    "dir/tests.toml:2: 'points' must be a number from 0 to 1000000 with at most two decimals";

// A name clash also counts the names that unnamed cases receive: a first case called "case 2"
// collides with an unnamed second one, and the error is reported at the second. Two spellings of
// one pixel address clash in the same way, because 0x0100 and 256 are the same number.
TEST(TestFile, NamesEveryBadValue) {
    struct Case {
        const char* toml;
        const char* message;
    };
    // Many rows sit one step outside a range: 65536 for a register, 256 for a pixel or a page, 0
    // for a source line, 86401 for a timeout. A fault that belongs to no single line, such as a
    // file without any [[case]], is reported without a line number.
    const Case cases[] = {
        {"steps = -1\n[[case]]\n",
         "dir/tests.toml:1: 'steps' must be an integer from 0 to 9223372036854775807"},
        {"[[case]]\nsteps = 1.5\n",
         "dir/tests.toml:2: 'steps' must be an integer from 0 to 9223372036854775807"},
        {"[[case]]\nname = 3\n", "dir/tests.toml:2: 'name' must be a string"},
        {"[[case]]\npoints = \"two\"\n", kBadPoints},
        {"[[case]]\npoints = -1\n", kBadPoints},
        {"[[case]]\ngiven.r1 = 65536\n",
         "dir/tests.toml:2: 'given.r1' must be an integer from 0 to 65535"},
        {"[[case]]\ngiven.z = 2\n", "dir/tests.toml:2: 'given.z' must be true, false, 0 or 1"},
        {"[[case]]\ngiven = 1\n", "dir/tests.toml:2: 'given' must be a table"},
        {"[[case]]\ngiven.pixels = { \"0x10000\" = 1 }\n",
         "dir/tests.toml:2: pixel address '0x10000' in 'given.pixels' is not a number from 0 to "
         "65535 (decimal or 0x-hex)"},
        {"[[case]]\nexpect.pixels = { 5 = 256 }\n",
         "dir/tests.toml:2: 'expect.pixels.\"5\"' must be an integer from 0 to 255"},
        {"[[case]]\nexpect.outcome = \"done\"\n",
         "dir/tests.toml:2: 'expect.outcome' must be \"halted\", \"budget\" or \"illegal\""},
        {"[[case]]\nexpect.page = 256\n",
         "dir/tests.toml:2: 'expect.page' must be an integer from 0 to 255"},
        {"[[case]]\nexpect.line = 0\n",
         "dir/tests.toml:2: 'expect.line' must be an integer from 1 to 65536"},
        {"[[case]]\nexpect.lcd = \"small.pgm\"\n",
         "dir/tests.toml:2: dir/small.pgm: 2 x 2 pixels, not 256 x 256"},
        {"case = 1\n", "dir/tests.toml:1: 'case' must be an array of tables, written [[case]]"},
        {"case = [1]\n", "dir/tests.toml:1: 'case' must be an array of tables, written [[case]]"},
        {"steps = 5\n", "dir/tests.toml: no [[case]] tables"},
        {"", "dir/tests.toml: no [[case]] tables"},
        // Points: finite, at most a million, in hundredths.
        {"[[case]]\npoints = inf\n", kBadPoints},
        {"[[case]]\npoints = nan\n", kBadPoints},
        {"[[case]]\npoints = 1e308\n", kBadPoints},
        {"[[case]]\npoints = 1000000.01\n", kBadPoints},
        {"[[case]]\npoints = 0.125\n", kBadPoints},
        {"[[case]]\npoints = 0.001\n", kBadPoints},
        {"[[case]]\ntimeout = 0\n",
         "dir/tests.toml:2: 'timeout' must be a number of seconds above 0 and at most 86400"},
        {"[[case]]\ntimeout = 86401\n",
         "dir/tests.toml:2: 'timeout' must be a number of seconds above 0 and at most 86400"},
        {"[[case]]\nvisibility = \"secret\"\n",
         "dir/tests.toml:2: 'visibility' must be \"visible\", \"hidden\", \"after_due_date\" or "
         "\"after_published\""},
        {"[[case]]\nfeedback = 1\n", "dir/tests.toml:2: 'feedback' must be a string"},
        {"[[case]]\nexpect.max_steps = 0\n",
         "dir/tests.toml:2: 'expect.max_steps' must be an integer from 1 to 9223372036854775807"},
        // The full key of a pixel, and both keys of an address given twice.
        {"[[case]]\nexpect.pixels = { \"0x0100\" = -1 }\n",
         "dir/tests.toml:2: 'expect.pixels.\"0x0100\"' must be an integer from 0 to 255"},
        {"[[case]]\n[case.given.pixels]\n\"0x0100\" = 1\n256 = 2\n",
         "dir/tests.toml:4: 'given.pixels' names pixel 0x0100 twice: \"0x0100\" and \"256\""},
        {"[[case]]\nname = \"a\"\n[[case]]\n[[case]]\nname = \"a\"\n",
         "dir/tests.toml:5: case name 'a' is also that of case 1"},
        {"[[case]]\nname = \"case 2\"\n[[case]]\n",
         "dir/tests.toml:3: case name 'case 2' is also that of case 1"},
        // Defaults: every key of a case but its name, and the budget in one place.
        {"[defaults]\nname = \"a\"\n[[case]]\n", "dir/tests.toml:2: unknown key 'defaults.name'"},
        {"[defaults]\ngiven.r9 = 1\n[[case]]\n",
         "dir/tests.toml:2: unknown key 'defaults.given.r9'"},
        {"[defaults]\nexpect.r1 = -1\n[[case]]\n",
         "dir/tests.toml:2: 'defaults.expect.r1' must be an integer from 0 to 65535"},
        {"defaults = 1\n[[case]]\n", "dir/tests.toml:1: 'defaults' must be a table"},
        {"steps = 5\n[defaults]\nsteps = 6\n[[case]]\n",
         "dir/tests.toml:3: 'defaults.steps' and 'steps' both give the budget; keep one"},
    };
    // The whole text is compared, so a row also fails when the parser stops at a different fault
    // first or finds none.
    for (const Case& c : cases) {
        EXPECT_EQ(errorOf(c.toml), c.message) << c.toml;
    }
}

TEST(TestFile, ReadsTheGradingKeys) {
    Files files;
    const auto result = parse(R"([[case]]
points = 0.29
timeout = 2.5
visibility = "after_due_date"
feedback = "Check the loop's end."
expect.max_steps = 40

[[case]]
points = 1000000
visibility = "hidden"

[[case]]
visibility = "after_published"
)",
                              files);
    ASSERT_TRUE(std::holds_alternative<TestFile>(result))
        << diagnosticText(std::get<Diagnostic>(result));
    const auto& cases = std::get<TestFile>(result).cases;
    ASSERT_EQ(cases.size(), 3U);
    // 0.29 has no exact binary form, and multiplied by 100 it gives 28.999999999999996. A check
    // for whole hundredths therefore has to allow for rounding, or it would refuse this value.
    EXPECT_EQ(cases[0].points, 0.29);
    EXPECT_EQ(cases[0].timeout, 2.5);
    EXPECT_EQ(cases[0].visibility, Visibility::afterDueDate);
    EXPECT_EQ(cases[0].feedback, "Check the loop's end.");
    EXPECT_EQ(cases[0].expect.maxSteps, 40U);
    // A million is the top of the range and still allowed; 1000000.01 is refused in the table of
    // bad values.
    EXPECT_EQ(cases[1].points, 1000000);
    EXPECT_EQ(cases[1].visibility, Visibility::hidden);
    EXPECT_FALSE(cases[1].timeout); // the grader's default
    EXPECT_FALSE(cases[1].expect.maxSteps);
    EXPECT_EQ(cases[2].visibility, Visibility::afterPublished);
    // A case that sets no points is worth one.
    EXPECT_EQ(cases[2].points, 1);
}

TEST(TestFile, DefaultsGiveWhatACaseDoesNotSet) {
    Files files;
    // The first case sets nothing but its name and must end up with all the defaults. The second
    // sets most keys itself, which shows what is replaced and what is still taken over.
    const auto result = parse(R"([defaults]
points = 2
steps = 500
timeout = 3
visibility = "hidden"
feedback = "See the notes."
given = { r1 = 5, z = true, pixels = { "0x0100" = 1, "7" = 2 } }
expect = { outcome = "halted", r2 = 10, pixels = { "0x0100" = 3 } }

[[case]]
name = "takes them all"

[[case]]
points = 0.5
steps = 10
timeout = 1
visibility = "visible"
feedback = ""
given.r1 = 6
given.pixels = { 256 = 9 }
expect.r3 = 1
expect.outcome = "budget"
)",
                              files);
    ASSERT_TRUE(std::holds_alternative<TestFile>(result))
        << diagnosticText(std::get<Diagnostic>(result));
    const auto& cases = std::get<TestFile>(result).cases;
    ASSERT_EQ(cases.size(), 2U);
    const TestCase& all = cases[0];
    EXPECT_EQ(all.name, "takes them all");
    EXPECT_EQ(all.points, 2);
    EXPECT_EQ(all.steps, 500U);
    EXPECT_EQ(all.timeout, 3);
    EXPECT_EQ(all.visibility, Visibility::hidden);
    EXPECT_EQ(all.feedback, "See the notes.");
    // Flags share one list with the registers, so z = true is kept as the number 1.
    EXPECT_EQ(all.given.assignments,
              (std::vector<Assignment>{{InputName::r1, 5}, {InputName::z, 1}}));
    EXPECT_EQ(all.given.pixels, (std::vector<PixelInput>{{256, 1}, {7, 2}}));
    EXPECT_EQ(all.expect.outcome, ExpectedEnd::halted);
    EXPECT_EQ(all.expect.registers[2], 10);
    EXPECT_EQ(all.expect.pixels, (std::vector<PixelInput>{{256, 3}}));

    // A case's own keys win, register by register and pixel by pixel (256 is 0x0100).
    const TestCase& own = cases[1];
    // The defaults cannot hold a name, so an unnamed case is still numbered by its place.
    EXPECT_EQ(own.name, "case 2");
    EXPECT_EQ(own.points, 0.5);
    EXPECT_EQ(own.steps, 10U);
    EXPECT_EQ(own.timeout, 1);
    EXPECT_EQ(own.visibility, Visibility::visible);
    EXPECT_EQ(own.feedback, "");
    EXPECT_EQ(own.given.assignments,
              (std::vector<Assignment>{{InputName::r1, 6}, {InputName::z, 1}}));
    // Matching goes by address, not by the text of the key: the case's 9 replaces the default's 1,
    // while pixel 7, which the case does not mention, stays at 2.
    EXPECT_EQ(own.given.pixels, (std::vector<PixelInput>{{256, 9}, {7, 2}}));
    EXPECT_EQ(own.expect.outcome, ExpectedEnd::budget);
    // r2 still comes from the defaults although the case has expect keys of its own: the two
    // tables are merged, not swapped one for the other.
    EXPECT_EQ(own.expect.registers[2], 10);
    EXPECT_EQ(own.expect.registers[3], 1);
}

TEST(TestFile, SyntaxErrorsAndUnreadableImagesAreErrors) {
    Files files;
    const auto syntax = parse("[[case]]\nname = \"a\n", files);
    ASSERT_TRUE(std::holds_alternative<Diagnostic>(syntax));
    EXPECT_EQ(std::get<Diagnostic>(syntax).kind, DiagnosticKind::badContent);
    EXPECT_TRUE(diagnosticText(std::get<Diagnostic>(syntax)).starts_with("dir/tests.toml:2: "))
        << diagnosticText(std::get<Diagnostic>(syntax));

    const auto missing = parse("[[case]]\ngiven.lcd = \"none.png\"\n", files);
    ASSERT_TRUE(std::holds_alternative<Diagnostic>(missing));
    // The loader's kind is kept, so a caller can still tell a missing image from a bad test file,
    // while the message leads with the line of the key that names the image.
    EXPECT_EQ(std::get<Diagnostic>(missing).kind, DiagnosticKind::missing);
    EXPECT_EQ(diagnosticText(std::get<Diagnostic>(missing)),
              "dir/tests.toml:2: cannot read dir/none.png: No such file or directory");
}

} // namespace
} // namespace korin
