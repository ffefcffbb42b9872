#include "cli/option_docs.h"
#include "cli/options.h"

#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <vector>

namespace korin {
namespace {

// Lets the tests write the arguments as a braced list. The list starts at the command, with no
// program name in front.
std::variant<Options, Diagnostic> parse(std::vector<std::string_view> args) {
    return parseArguments(args);
}

// The expected result of a plain run. Fields not set here keep the defaults of Options, so each
// comparison also checks that options which were not given stay at their defaults.
Options runOf(std::string_view source) {
    Options options;
    options.command = Command::run;
    options.sources = {source};
    return options;
}

Options asmOf(std::string_view source) {
    Options options = runOf(source);
    options.command = Command::assemble;
    return options;
}

// One command line and the complete Options it must produce.
struct ValidCase {
    std::vector<std::string_view> args;
    Options expected;
};

TEST(ParseArguments, AcceptsEveryOptionInEitherForm) {
    Options full = runOf("p.txt");
    full.steps = 42;
    full.base = Base::binary;
    full.lcdFile = "lcd.pgm";
    full.lcdFormat = ImageFormat::pgm;
    full.json = true;
    full.encoding = SourceEncoding::utf8;
    Options hex = runOf("p.txt");
    hex.base = Base::hexadecimal;
    hex.lcdFile = "out/screen.png";
    Options zeroSteps = runOf("p.txt");
    zeroSteps.steps = 0;
    Options maxSteps = runOf("p.txt");
    maxSteps.steps = 18446744073709551615U;
    Options toDir = asmOf("src/p.txt");
    toDir.outputDir = "out";
    Options latin = asmOf("p.txt");
    latin.encoding = SourceEncoding::windows1252;
    Options inputs = runOf("p.txt");
    inputs.settings = {"r1=5", "z=0"};
    inputs.pixels = {"0x0100=17"};
    inputs.lcdIn = "in.png";
    inputs.trace = "trace.jsonl";
    inputs.assembled = true;
    Options grading;
    grading.command = Command::test;
    grading.sources = {"a.txt", "b.txt", "c.txt"};
    grading.testFile = "cases.toml";
    grading.reports = {ReportFormat::junit};
    grading.lcdDiff = "diffs";
    grading.jobs = 4;
    grading.base = Base::hexadecimal;
    Options course;
    course.command = Command::test;
    course.sources = {"a.txt", "b.txt"};
    course.testFile = "cases.toml";
    course.resultsDir = "results";
    course.audience = Audience::student;
    course.timeout = 2.5;
    course.shard = Shard{3, 8};
    Options gradebook;
    gradebook.command = Command::test;
    gradebook.sources = {"submissions"};
    gradebook.testFile = "cases.toml";
    gradebook.reports = {ReportFormat::csv, ReportFormat::text, ReportFormat::junit};
    gradebook.reportDir = "out";
    gradebook.pointsRow = true;
    gradebook.idFrom = "s([0-9]+)";
    gradebook.updateCsv = "grades.csv";
    Options intoTest = asmOf("prog.txt");
    intoTest.outputDir = "test";
    Options testsNamedAsm;
    testsNamedAsm.command = Command::test;
    testsNamedAsm.sources = {"run", "a.txt"};
    testsNamedAsm.testFile = "asm";
    Options traceRun = runOf("p.txt");
    traceRun.trace = "disasm";
    Options disasm;
    disasm.command = Command::disassemble;
    disasm.sources = {"progH.bin"};
    // `--` ends the options also right after a value given as a word of its own.
    Options dashSources;
    dashSources.command = Command::test;
    dashSources.sources = {"a.txt", "-dash.txt", "--tests"};
    dashSources.testFile = "box.toml";
    Options dashRun = runOf("-p.txt");
    dashRun.steps = 5;
    Options help;
    help.command = Command::help;
    Options version;
    version.command = Command::version;

    const std::vector<ValidCase> cases{
        {{"run", "p.txt"}, runOf("p.txt")},
        {{"asm", "p.txt"}, asmOf("p.txt")},
        {{"run", "--steps", "42", "--base", "bin", "--lcd", "lcd.pgm", "--json", "--encoding",
          "utf-8", "p.txt"},
         full},
        {{"run", "p.txt", "--steps=42", "--base=bin", "--lcd=lcd.pgm", "--json",
          "--encoding=utf-8"},
         full},
        {{"run", "p.txt", "--base", "hex", "--lcd", "out/screen.png"}, hex},
        {{"run", "p.txt", "--base", "bin", "--base", "dec"}, runOf("p.txt")},
        {{"run", "p.txt", "--steps", "0"}, zeroSteps},
        {{"run", "p.txt", "--steps", "18446744073709551615"}, maxSteps},
        {{"asm", "-o", "out", "src/p.txt"}, toDir},
        {{"asm", "p.txt", "--encoding", "windows-1252"}, latin},
        {{"run", "--", "-p.txt"}, runOf("-p.txt")},
        {{"run", "--steps", "5", "--", "-p.txt"}, dashRun},
        {{"test", "a.txt", "--tests", "box.toml", "--", "-dash.txt", "--tests"}, dashSources},
        {{"test", "--tests=box.toml", "a.txt", "--", "-dash.txt", "--tests"}, dashSources},
        {{"run", "-"}, runOf("-")},
        {{"run", "p.txt", "--set", "r1=5", "--pixel=0x0100=17", "--set=z=0", "--lcd-in", "in.png",
          "--trace", "trace.jsonl", "--assembled"},
         inputs},
        {{"test", "a.txt", "--tests", "cases.toml", "b.txt", "--report=junit", "--lcd-diff",
          "diffs", "-j", "4", "c.txt", "--base", "hex"},
         grading},
        {{"test", "a.txt", "b.txt", "c.txt", "--tests=cases.toml", "-j4", "--lcd-diff=diffs",
          "--report", "csv", "--report", "junit", "--base=hex"},
         grading},
        {{"test", "a.txt", "b.txt", "--tests", "cases.toml", "--results-dir", "results",
          "--audience", "student", "--timeout", "2.5", "--shard", "3/8"},
         course},
        {{"test", "submissions", "--tests", "cases.toml", "--report", "csv,text,junit",
          "--output-dir", "out", "--points-row", "--id-from", "s([0-9]+)", "--update-csv",
          "grades.csv"},
         gradebook},
        {{"test", "a.txt", "b.txt", "--tests=cases.toml", "--results-dir=results",
          "--audience=student", "--timeout=2.5", "--shard=3/8"},
         course},
        // A value that is also a command's name is a value wherever it stands.
        {{"asm", "prog.txt", "-o", "test"}, intoTest},
        {{"asm", "-o", "test", "prog.txt"}, intoTest},
        {{"test", "run", "--tests", "asm", "a.txt"}, testsNamedAsm},
        {{"run", "p.txt", "--trace", "disasm"}, traceRun},
        {{"disasm", "progH.bin"}, disasm},
        {{"--help"}, help},
        {{"run", "p.txt", "--bogus", "-h"}, help},
        {{"asm", "--version"}, version},
    };
    for (const ValidCase& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        const auto result = parse(c.args);
        ASSERT_TRUE(std::holds_alternative<Options>(result))
            << std::get<Diagnostic>(result).message;
        EXPECT_TRUE(std::get<Options>(result) == c.expected);
    }
}

// The message has to match in full, including the quotes and the list of accepted values.
struct ErrorCase {
    std::vector<std::string_view> args;
    std::string_view message;
};

TEST(ParseArguments, NamesWhatItRejects) {
    const std::vector<ErrorCase> cases{
        {{}, "missing command (try 'korin-cli --help')"},
        {{"go", "p.txt"}, "unknown command 'go' (asm, run, disasm or test)"},
        {{"--json"}, "unknown command '--json' (asm, run, disasm or test)"},
        {{"p.txt", "run"}, "unknown command 'p.txt' (asm, run, disasm or test)"},
        {{"r\x1bun"}, "unknown command 'r\\x1bun' (asm, run, disasm or test)"},
        {{"disasm"}, "missing PROGRAM for 'disasm'"},
        {{"test", "--tests", "t.toml"}, "missing SOURCE for 'test'"},
        {{"test", "a.txt", "b.txt"}, "missing --tests FILE for 'test'"},
        {{"run"}, "missing SOURCE for 'run'"},
        {{"asm", "-o", "out"}, "missing SOURCE for 'asm'"},
        {{"run", "a.txt", "b.txt"}, "unexpected argument 'b.txt'"},
        {{"run", "a.txt", "--", "-b"}, "unexpected argument '-b'"},
        {{"run", "--steps", "5", "a.txt", "--", "-b"}, "unexpected argument '-b'"},
        {{"run", "--steps", "--", "a.txt"}, "option '--steps' needs an argument"},
        {{"disasm", "a.txt", "--", "b", "c"}, "unexpected argument 'b'"},
        {{"run", "a.txt", "-"}, "unexpected argument '-'"},
        {{"run", "a.txt", "b\nc"}, "unexpected argument 'b\\nc'"},
        {{"run", "p.txt", "--b\x7fgus"}, "unknown option '--b\\x7fgus'"},
        {{"disasm", "p", "--steps", "5"}, "option '--steps' does not apply to 'disasm'"},
        {{"test", "p", "--tests", "t", "--json"}, "option '--json' does not apply to 'test'"},
        {{"asm", "p", "--assembled"}, "option '--assembled' does not apply to 'asm'"},
        {{"run", "p", "--tests", "t"}, "option '--tests' does not apply to 'run'"},
        {{"run", "p", "--assembled=no"}, "option '--assembled' takes no argument"},
        {{"run", "p", "--set"}, "option '--set' needs an argument"},
        {{"run", "p", "--set", "r1=1", "--set"}, "option '--set' needs an argument"},
        {{"test", "p", "--tests", "t", "-j"}, "option '-j' needs an argument"},
        {{"test", "p", "--tests", "t", "-j", "0"}, "bad number for -j: '0'"},
        {{"test", "p", "--tests", "t", "-j", "two"}, "bad number for -j: 'two'"},
        {{"test", "p", "--tests", "t", "--report", "xml"},
         "bad value for --report: 'xml' (text, json, junit or csv, each once)"},
        {{"test", "p", "--tests", "t", "--report", "csv,,json", "--output-dir", "o"},
         "bad value for --report: 'csv,,json' (text, json, junit or csv, each once)"},
        {{"test", "p", "--tests", "t", "--report", "csv,csv", "--output-dir", "o"},
         "bad value for --report: 'csv,csv' (text, json, junit or csv, each once)"},
        {{"test", "p", "--tests", "t", "--report", "text,json"},
         "several --report formats need --output-dir DIR"},
        {{"test", "p", "--tests", "t", "--id-from", "s(["},
         "bad value for --id-from: 's([' (an ECMAScript regular expression)"},
        {{"run", "p.txt", "--bogus"}, "unknown option '--bogus'"},
        {{"run", "p.txt", "-x"}, "unknown option '-x'"},
        {{"run", "p.txt", "--bogus=1"}, "unknown option '--bogus'"},
        {{"asm", "p.txt", "--steps", "5"}, "option '--steps' does not apply to 'asm'"},
        {{"run", "p.txt", "-o", "out"}, "option '-o' does not apply to 'run'"},
        {{"run", "p.txt", "--json=yes"}, "option '--json' takes no argument"},
        {{"run", "p.txt", "--steps"}, "option '--steps' needs an argument"},
        {{"asm", "p.txt", "-o"}, "option '-o' needs an argument"},
        {{"run", "p.txt", "--steps", "12x"}, "bad number for --steps: '12x'"},
        {{"run", "p.txt", "--steps", "-1"}, "bad number for --steps: '-1'"},
        {{"run", "p.txt", "--steps="}, "option '--steps' needs an argument"},
        {{"run", "p.txt", "--steps", "18446744073709551616"},
         "bad number for --steps: '18446744073709551616'"},
        {{"run", "p.txt", "--base", "oct"}, "bad value for --base: 'oct' (dec, hex or bin)"},
        {{"run", "p.txt", "--encoding", "latin1"},
         "bad value for --encoding: 'latin1' (windows-1252 or utf-8)"},
        {{"run", "p.txt", "--lcd", "screen.jpg"},
         "--lcd FILE must end in .png or .pgm: 'screen.jpg'"},
        {{"run", "p.txt", "--lcd", "png"}, "--lcd FILE must end in .png or .pgm: 'png'"},
        {{"run", "p.txt", "--base", "\x1b[31m"},
         "bad value for --base: '\\x1b[31m' (dec, hex or bin)"},
        {{"run", "p.txt", "--lcd", "run"}, "--lcd FILE must end in .png or .pgm: 'run'"},
        {{"test", "a", "--tests", "t", "--tests", "u"}, "option '--tests' given twice"},
        {{"test", "a", "--tests=t", "b", "--tests", "t"}, "option '--tests' given twice"},
        {{"test", "a", "--tests", "t", "--audience", "pupil"},
         "bad value for --audience: 'pupil' (teacher or student)"},
        {{"test", "a", "--tests", "t", "--results-dir"},
         "option '--results-dir' needs an argument"},
        {{"run", "a", "--shard", "1/2"}, "option '--shard' does not apply to 'run'"},
    };
    for (const ErrorCase& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        const auto result = parse(c.args);
        ASSERT_TRUE(std::holds_alternative<Diagnostic>(result));
        EXPECT_EQ(std::get<Diagnostic>(result).kind, DiagnosticKind::usage);
        EXPECT_EQ(std::get<Diagnostic>(result).message, c.message);
    }
    // A long value is quoted as its first 64 characters.
    const std::string nines(100000, '9');
    const auto result = parse({"run", "p.txt", "--steps", nines});
    ASSERT_TRUE(std::holds_alternative<Diagnostic>(result));
    EXPECT_EQ(std::get<Diagnostic>(result).message,
              "bad number for --steps: '" + nines.substr(0, 64) + "...'");
}

TEST(ParseArguments, TakesShardsAndTimeoutsInRangeOnly) {
    // K and N must be plain whole numbers with 1 <= K <= N. The list goes through a zero on either
    // side, K above N, a missing part, a sign, a second slash, letters and a space, and expects
    // one message for them all.
    for (const char* shard :
         {"0/3", "4/3", "1/0", "3", "1/", "/2", "-1/2", "1/2/3", "a/b", "1 /2"}) {
        const auto result = parse({"test", "a", "--tests", "t", "--shard", shard});
        ASSERT_TRUE(std::holds_alternative<Diagnostic>(result)) << shard;
        EXPECT_EQ(std::get<Diagnostic>(result).message,
                  "bad value for --shard: '" + std::string(shard) + "' (K/N with 1 <= K <= N)");
    }
    // Only digits with at most one point are taken, so forms that general number parsers often
    // accept, such as 1e3, inf and nan, are refused. 0 is outside the range because the limit has
    // to be above it, and 86400.5 is just past the upper end.
    for (const char* timeout :
         {"0", "0.0", "-1", "86400.5", "1e3", "inf", "nan", ".", "1.2.3", "2s"}) {
        const auto result = parse({"test", "a", "--tests", "t", "--timeout", timeout});
        ASSERT_TRUE(std::holds_alternative<Diagnostic>(result)) << timeout;
        EXPECT_EQ(std::get<Diagnostic>(result).message, "bad value for --timeout: '" +
                                                            std::string(timeout) +
                                                            "' (seconds above 0, at most 86400)");
    }
    // The digit before the point may be left out, and the upper limit itself is allowed. 0.5 and
    // 0.25 are exact in binary, so the values can be compared for equality.
    for (const auto& [text, seconds] : std::vector<std::pair<const char*, double>>{
             {"10", 10}, {"0.5", 0.5}, {".25", 0.25}, {"86400", 86400}}) {
        const auto result = parse({"test", "a", "--tests", "t", "--timeout", text});
        ASSERT_TRUE(std::holds_alternative<Options>(result)) << text;
        EXPECT_EQ(std::get<Options>(result).timeout, seconds);
    }
    // K equal to N is the last shard and still valid.
    const auto last = parse({"test", "a", "--tests", "t", "--shard", "7/7"});
    ASSERT_TRUE(std::holds_alternative<Options>(last));
    // Without the outer parentheses the macro would take the comma in the braces as the start of
    // another argument.
    EXPECT_EQ(std::get<Options>(last).shard, (Shard{7, 7}));
}

TEST(HelpText, ListsEveryOptionAndExitStatus) {
    const std::string help = helpText();
    // The exit statuses are searched with the newline and indentation in front and a space behind,
    // so a match has to be an entry of its own and not a digit inside another line.
    for (const char* word : {"asm SOURCE",
                             "run SOURCE",
                             "disasm PROGRAM",
                             "test SOURCE...",
                             "-o DIR",
                             "--steps N",
                             "--base",
                             "--lcd FILE",
                             "--json",
                             "--set NAME=VALUE",
                             "--pixel ADDR=GREY",
                             "--lcd-in IMAGE",
                             "--trace FILE",
                             "--assembled",
                             "--tests FILE",
                             "--report",
                             "--lcd-diff DIR",
                             "-j N",
                             "--encoding",
                             "--help",
                             "--version",
                             "\n  0 ",
                             "\n  1 ",
                             "\n  2 ",
                             "\n  64 ",
                             "\n  65 ",
                             "\n  66 ",
                             "\n  73 ",
                             "\n  75 "}) {
        EXPECT_NE(help.find(word), std::string::npos) << word;
    }
    EXPECT_EQ(help.back(), '\n');
}

// Goes from the documentation to the help text and to the parser, so an option whose documented
// commands differ from those the parser accepts fails here. An option missing from optionDocs is
// not noticed by this loop.
TEST(HelpText, DescribesEveryOptionOfEveryCommandTheParserTakes) {
    const std::string help = helpText();
    for (const OptionDoc& doc : optionDocs()) {
        SCOPED_TRACE(doc.names);
        // The newline and two spaces tie the match to the start of an entry, since the same name
        // may also occur inside a description.
        const auto at = help.find("\n  " + std::string(doc.names));
        ASSERT_NE(at, std::string::npos);
        if (!doc.commands.empty()) {
            std::string commands;
            // Builds the list as the help shows it: asm and run become "asm, run", and the search
            // adds the colon after it. Searching from `at` skips the entries before this one.
            for (const std::string_view command : doc.commands) {
                commands += (commands.empty() ? "" : ", ") + std::string(command);
            }
            EXPECT_NE(help.find(commands + ": ", at), std::string::npos) << commands;
        }
        // What the docs say an option applies to is what the parser takes.
        for (const std::string_view command : {"asm", "run", "disasm", "test"}) {
            // An option without a command list makes no claim about where it applies, so there is
            // nothing to compare with the parser.
            if (doc.commands.empty()) {
                continue;
            }
            const bool documented =
                std::find(doc.commands.begin(), doc.commands.end(), command) != doc.commands.end();
            // The shortest command line that is complete for `test`. The other commands would
            // refuse --tests themselves and hide the answer, so for them the list is cut back to
            // the command and its source.
            std::vector<std::string_view> args{command, "p.txt", "--tests", "t.toml"};
            if (command != "test") {
                args.resize(2);
            }
            // The names go in as a single argument, so this check relies on an option that is tied
            // to commands having one spelling in its documentation.
            args.push_back(doc.names);
            if (!doc.value.empty()) {
                // The value only has to be present. For some options 1 is a bad value, as for
                // --base, but that gives another message.
                args.push_back("1");
            }
            const auto result = parse(args);
            const auto* error = std::get_if<Diagnostic>(&result);
            // Only the "does not apply" message counts as a refusal. Other faults, such as the
            // second --tests that arises when --tests itself is tried with `test`, show that the
            // option was recognised for the command.
            const bool refused =
                error != nullptr && error->message.find("does not apply") != std::string::npos;
            EXPECT_EQ(refused, !documented) << command;
        }
    }
}

/// The text between `begin` and `end` in the README, `begin` included.
std::string readmeSection(std::string_view begin, std::string_view end) {
    // The path comes from a macro. If the file cannot be opened the text stays empty, and the
    // marker below is returned.
    std::ifstream file(KORIN_README);
    std::stringstream text;
    text << file.rdbuf();
    const std::string readme = text.str();
    const auto start = readme.find(begin);
    // The marker takes the place of the section, so the comparison fails and shows which heading
    // was looked for.
    if (start == std::string::npos) {
        return "(no " + std::string(begin) + ")";
    }
    // If `end` does not occur after the start, find gives npos and substr returns the rest of the
    // file.
    return readme.substr(start, readme.find(end, start) - start);
}

TEST(OptionDocs, TheReadmeShowsTheUsageAndTheOptionTable) {
    // The section stops right before the closing fence, so the newline after the last usage line
    // belongs to the compared text.
    EXPECT_EQ(readmeSection("korin-cli asm SOURCE", "```"), usageLines(""));
    // The table ends at the first blank line. The search stops before both newlines, so the one
    // that ends the last table row is added back.
    EXPECT_EQ(readmeSection("| option | meaning |", "\n\n") + "\n", markdownOptions());
}

} // namespace
} // namespace korin
