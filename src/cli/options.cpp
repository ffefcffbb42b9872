#include "cli/options.h"

#include "machine/diagnostic.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <array>
#include <charconv>
#include <map>
#include <regex>

namespace korin {
namespace {

Diagnostic usageError(std::string message) {
    return {DiagnosticKind::usage, {}, 0, std::move(message)};
}

enum class OptionId {
    output,
    steps,
    base,
    lcd,
    json,
    encoding,
    set,
    pixel,
    lcdIn,
    trace,
    assembled,
    tests,
    report,
    lcdDiff,
    jobs,
    resultsDir,
    audience,
    timeout,
    shard,
    engine,
    reportDir,
    pointsRow,
    idFrom,
    updateCsv,
};

/// The commands an option applies to, as bits.
enum CommandBit : unsigned { kAsm = 1, kRun = 2, kDisasm = 4, kTest = 8 };

struct KnownCommand {
    std::string_view name;
    Command command;
    // Tested against KnownOption::commands, so each command needs a bit of its own.
    CommandBit bit;
    std::string_view operand; ///< the name of the file operand in messages
    // Lets the parser take more than one operand; otherwise a second one is left over and refused.
    bool manyOperands;
};

// The row order is the order of the usage lines and of the command names before an option's text.
// The "unknown command" message in parseArguments spells these names out by hand, so a new row
// needs a change there too.
constexpr std::array<KnownCommand, 4> kCommands{{
    {"asm", Command::assemble, kAsm, "SOURCE", false},
    {"run", Command::run, kRun, "SOURCE", false},
    {"disasm", Command::disassemble, kDisasm, "PROGRAM", false},
    {"test", Command::test, kTest, "SOURCE", true},
}};

/// An option of the command line, and how korin-cli documents it (--help, the manual page and the
/// README are made from this table). In `text`, `backticks` mark what is typed as it stands.
struct KnownOption {
    // The one spelling of the option, dashes included: it is registered with CLI11 and compared
    // whole by findOption.
    std::string_view name;
    OptionId id;
    std::string_view value; ///< the value's name in the docs; empty for a flag
    // CommandBit values joined by |, so kRun | kTest is 2 + 8 = 10.
    unsigned commands;
    // While parsing, only `required` is looked at, to refuse a second use. An option marked `once`
    // may be repeated: its values are applied in turn and the last one stays.
    OptionUse use;
    std::string_view text;         ///< what the option does, one sentence
    std::string_view details = {}; ///< more for the manual page

    // The name of the value in the docs also decides how the option is parsed: giving a flag a
    // value name turns it into an option that needs an argument.
    bool takesValue() const { return !value.empty(); }
};

constexpr std::array<KnownOption, 24> kOptions{{
    {"-o", OptionId::output, "DIR", kAsm, OptionUse::once,
     "write the three files into DIR (default: the directory of SOURCE)"},
    {"--steps", OptionId::steps, "N", kRun, OptionUse::once,
     "execute at most N instructions, executed or skipped words, a decimal number (default "
     "1000000); an illegal or halting word stops earlier"},
    {"--base", OptionId::base, "dec|hex|bin", kRun | kTest, OptionUse::once,
     "the number base of the registers shown, by `test` in its failure lines (default `dec`)"},
    {"--lcd", OptionId::lcd, "FILE", kRun, OptionUse::once,
     "also write the LCD as a 256 x 256 8-bit grey image, PNG when FILE ends in `.png`, binary "
     "PGM (P5) when it ends in `.pgm`"},
    {"--json", OptionId::json, "", kRun, OptionUse::once,
     "print one JSON object on one line instead of the displays",
     "`registers` (R0 to R6, PC last), `z` and `c` (the flags), `page` (the program page), "
     "`steps` (the instructions run), `outcome` (`budget` when all N ran, `halted` or "
     "`illegal`) and `line` (the source line of the word at PC, or `null` when no line "
     "assembled it)."},
    {"--engine", OptionId::engine, "interp|block|native", kRun | kTest, OptionUse::once,
     "the engine that runs the words, for comparing them: `interp` (one word at a time), "
     "`block` (translated blocks) or `native` (x86-64 machine code, in x86-64 Linux builds); "
     "the default is the fastest the build has (for `test` on more than one thread `block` "
     "rather than `native`, whose making of code holds up every thread), and every engine "
     "gives the same result"},
    {"--encoding", OptionId::encoding, "ENC", kAsm | kRun | kTest, OptionUse::once,
     "SOURCE is `windows-1252` text (the default, as `program.txt` holds it) or `utf-8` "
     "(converted first; characters Windows-1252 cannot hold become `?`, a leading byte order "
     "mark is dropped)"},
    {"--set", OptionId::set, "NAME=VALUE", kRun | kTest, OptionUse::repeatable,
     "before the first word set register r0-r6 or pc (0-65535, decimal or `0x` hex; pc also "
     "sets the page, VALUE / 256) or the flag z or c (`0`, `1`, `true`, `false`), NAME in "
     "any case; "
     "repeatable, a later --set of the same NAME wins"},
    {"--pixel", OptionId::pixel, "ADDR=GREY", kRun | kTest, OptionUse::repeatable,
     "before the first word give the LCD pixel of data address ADDR (0-65535, decimal or `0x` "
     "hex) the grey level GREY (0-255); repeatable"},
    {"--lcd-in", OptionId::lcdIn, "IMAGE", kRun | kTest, OptionUse::once,
     "before the first word load a 256 x 256 image onto the LCD: a PNG of any bit depth or "
     "colour type (converted to grey) or a binary PGM; `test` applies --lcd-in, --pixel and "
     "--set before each case's `given`, which wins where both set something"},
    {"--trace", OptionId::trace, "FILE", kRun, OptionUse::once,
     "write one JSON object per word run to FILE, one a line (JSON Lines); FILE `-` is standard "
     "output, where the trace comes before the displays",
     "Each holds `step` (from 1), `page`, `pc` and `word` before the word ran, `line` (or "
     "`null`), `outcome` (`executed`, `skipped` or `illegal`), the registers after it as `r` "
     "(PC last, advanced), `z`, `c`, and `store` (`address` and `value`) when the word "
     "stored."},
    {"--assembled", OptionId::assembled, "", kRun | kDisasm | kTest, OptionUse::once,
     "SOURCE is an assembled program: a `progbin.txt` listing, or `progH.bin` or `progL.bin` "
     "with its partner beside it (`disasm` reads PROGRAM so with or without this option)",
     "A listing has lines of 16 binary digits, ending in CR LF or LF; blank lines at its end "
     "are ignored. A name ending in `.bin`, in any case, is a byte file: either file of a byte "
     "pair may be named, and its partner is the same name with the other letter. The words go "
     "from address 0 of page 0 as the assembler places them; no source lines are known."},
    {"--tests", OptionId::tests, "FILE", kTest, OptionUse::required,
     "the TOML test file with the cases to run (required, once)"},
    {"--report", OptionId::report, "FORMAT[,FORMAT]...", kTest, OptionUse::once,
     "the report formats, `text`, `json`, `junit` or `csv` (default `text`); several, each "
     "once, need --output-dir",
     "Several formats come from one run, so they never disagree."},
    {"--output-dir", OptionId::reportDir, "DIR", kTest, OptionUse::once,
     "write each report into DIR (created when missing) instead of standard output: "
     "`report.txt`, `report.jsonl`, `junit.xml`, `grades.csv`",
     "The files are replaced as safely as the other output files; a report that cannot be "
     "written is reported (exit 73) and the others are written all the same."},
    {"--points-row", OptionId::pointsRow, "", kTest, OptionUse::once,
     "give the CSV report a second row, `max_points`, with the points of the whole and of each "
     "case"},
    {"--id-from", OptionId::idFrom, "REGEX", kTest, OptionUse::once,
     "add an `id` to every source in every report: what the first group of REGEX (an ECMAScript "
     "regular expression, or its whole match without a group) finds in the source's path; "
     "empty where it finds nothing",
     "With `--id-from '([0-9]{6})'` a source `submissions/alice-123456.txt` has the id "
     "`123456`: a column after `source` in CSV, a key in JSON and the results files, a "
     "property of the suite in JUnit."},
    {"--update-csv", OptionId::updateCsv, "FILE", kTest, OptionUse::once,
     "merge the CSV report into the gradebook FILE (as `--report csv` wrote it, for the same "
     "test file): the rows of the sources graded replace theirs, in place, or are added at its "
     "end; FILE is made when missing",
     "For re-grading one student: `korin-cli test submissions/bob.txt --tests t.toml "
     "--update-csv grades.csv`. A FILE whose header differs from the run's (another test "
     "file) is refused (exit 65) and stays as it is."},
    {"--lcd-diff", OptionId::lcdDiff, "DIR", kTest, OptionUse::once,
     "for each failed LCD or pixel check write a PNG below DIR (created when missing): the "
     "expected image with the differing pixels marked in colour, named after the source and "
     "the case",
     "A source's folders are mirrored below DIR: `a/b.txt` gives `DIR/a/b.txt-2-paints.png` "
     "for its case 2, \"paints\". `%`, control characters and `\\ : * ? \" < > |` are written "
     "`%XX`, a `..` folder `%2E%2E` and the root of an absolute path `%2F`, so that distinct "
     "sources give distinct names and nothing is written outside DIR. A part of a name longer "
     "than 200 bytes keeps its start and gains `~` and a hash of the whole. A picture that "
     "cannot be written is reported and the others are written all the same."},
    {"-j", OptionId::jobs, "N", kTest, OptionUse::once,
     "grade on N threads (default: the number of cores), which share out the cases of all "
     "sources; the reports keep the order of the command line"},
    {"--results-dir", OptionId::resultsDir, "DIR", kTest, OptionUse::once,
     "also write one results file per source below DIR in the `results.json` shape of hosted "
     "autograders, named as --lcd-diff names its pictures (`a/b.txt` gives `DIR/a/b.txt.json`)",
     "Each holds `score`, `max_score` and `tests`, and per case `name`, `score`, `max_score`, "
     "`status` (`passed` or `failed`), `output` (what the text report shows under a failed case, "
     "for a passed case with `expect.max_steps` the steps it took) and `visibility`."},
    {"--audience", OptionId::audience, "teacher|student", kTest, OptionUse::once,
     "who reads the reports (default `teacher`): for a `student` a case whose visibility is not "
     "`visible` shows its line but nothing of what it expected, in every format"},
    {"--timeout", OptionId::timeout, "SECONDS", kTest, OptionUse::once,
     "the CPU time a case's run may use for the cases that set no `timeout` of their own "
     "(default 10); a run that uses more fails its case, \"timed out after SECONDS s of CPU "
     "time\", and the other cases go on; one that has not had that much CPU time after 10 "
     "times as long on the wall clock is not graded (\"the machine was too busy\", exit 75)"},
    {"--shard", OptionId::shard, "K/N", kTest, OptionUse::once,
     "grade only the sources whose position in the list of sources (folders expanded), "
     "counted from 1, is K modulo N (1 <= K <= N), for one of N machines; the shards' reports "
     "together hold every source once",
     "With --shard K/N for K from 1 to N every source is graded by exactly one shard. The JSON "
     "reports and the results files of the shards concatenate into those of the whole; the CSV "
     "report of a shard other than 1/N has no header row, so that the shards' CSV reports, "
     "shard 1 first, concatenate as well."},
}};

/// The options of no command, which win over everything else on the command line.
struct GlobalOption {
    // Text for the docs alone: parseArguments compares with its own literals, so a new spelling
    // has to be added in both places.
    std::string_view names;
    std::string_view text;
};
constexpr std::array<GlobalOption, 2> kGlobalOptions{{
    {"-h, --help", "print the usage and exit"},
    {"--version", "print the version and exit"},
}};

// Searches the options of all commands, which lets leftOver tell an option of another command from
// an unknown one. The pointer leads into the constant table and so stays valid for the whole run.
const KnownOption* findOption(std::string_view name) {
    const auto known = std::find_if(kOptions.begin(), kOptions.end(),
                                    [name](const KnownOption& o) { return o.name == name; });
    return known == kOptions.end() ? nullptr : &*known;
}

// The other members keep their defaults, so there are no sources: a caller has to look at the
// command before it uses them.
Options commandOnly(Command command) {
    Options options;
    options.command = command;
    return options;
}

/// A whole decimal number, or nothing.
template <typename Number> std::optional<Number> decimal(std::string_view text) {
    Number number{};
    // from_chars skips no blanks and takes no plus sign, and for the unsigned types used here it
    // refuses a minus sign.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    // The end is compared as well as the error, since from_chars stops without an error at the
    // first character that does not fit: "12x" gives 12 with the end at "x" and is refused. A
    // number too large for the type is caught by the error.
    if (text.empty() || error != std::errc{} || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return number;
}

/// The value's entry in `choices`, or nothing.
template <typename Value, std::size_t N>
std::optional<Value> choice(std::string_view text,
                            const std::array<std::pair<std::string_view, Value>, N>& choices) {
    // The comparison is exact, so "HEX" does not match "hex".
    for (const auto& [name, value] : choices) {
        if (name == text) {
            return value;
        }
    }
    return std::nullopt;
}

/// The engines of this build, for a complaint: "interp, block or native".
std::string engineChoices() {
    std::string choices;
    const std::span<const Engine> engines = availableEngines();
    for (std::size_t n = 0; n < engines.size(); ++n) {
        // The separator depends on the position: with three engines it is nothing, then ", ", then
        // " or "; with two it is nothing, then " or ".
        choices += n == 0 ? "" : n + 1 == engines.size() ? " or " : ", ";
        choices += engineName(engines[n]);
    }
    return choices;
}

/// A number of seconds as --timeout takes it: decimal digits with at most one ".", above 0 and at
/// most a day.
std::optional<double> decimalSeconds(std::string_view text) {
    // Checking the characters first keeps out forms that from_chars would read as a double, such
    // as "inf", "nan", "1e3" and "-1". ".5" and "5." both pass.
    const bool digits = !text.empty() &&
                        text.find_first_not_of("0123456789.") == std::string_view::npos &&
                        std::count(text.begin(), text.end(), '.') <= 1 && text != ".";
    // The start value matters: from_chars leaves it untouched when the number is out of range for
    // a double, for instance one of 400 digits. It is then still 0 and fails the test for being
    // above 0, though the error code is not read.
    double seconds = 0;
    if (!digits ||
        std::from_chars(text.data(), text.data() + text.size(), seconds).ptr !=
            text.data() + text.size() ||
        !(seconds > 0) || seconds > kMaxCaseTimeout) {
        return std::nullopt;
    }
    return seconds;
}

std::optional<Shard> shardOf(std::string_view text) {
    // Splits at the first slash: "2/3" gives 2 and 3, while "1/2/3" leaves "2/3" as the second
    // part, which is no decimal number.
    const std::size_t slash = text.find('/');
    if (slash == std::string_view::npos) {
        return std::nullopt;
    }
    const auto k = decimal<unsigned>(text.substr(0, slash));
    const auto n = decimal<unsigned>(text.substr(slash + 1));
    // As K is at least 1 and at most N, N cannot be 0 in a Shard returned from here. "0/3" and
    // "4/3" are both refused.
    if (!k || !n || *k < 1 || *k > *n) {
        return std::nullopt;
    }
    return Shard{*k, *n};
}

std::string badValue(std::string_view option, std::string_view value, std::string_view allowed) {
    return "bad value for " + std::string(option) + ": " + inQuotes(value) + " (" +
           std::string(allowed) + ")";
}

/// Stores one value of an option; returns the complaint when the value is not acceptable.
std::optional<std::string> apply(Options& options, const KnownOption& known,
                                 const std::string& value) {
    switch (known.id) {
    case OptionId::output:
        options.outputDir = std::filesystem::path(value);
        break;
    case OptionId::steps:
        if (const auto steps = decimal<std::uint64_t>(value)) {
            options.steps = *steps;
        } else {
            return "bad number for --steps: " + inQuotes(value);
        }
        break;
    case OptionId::base:
        if (const auto base = choice<Base, 3>(
                value,
                {{{"dec", Base::decimal}, {"hex", Base::hexadecimal}, {"bin", Base::binary}}})) {
            options.base = *base;
        } else {
            return badValue(known.name, value, "dec, hex or bin");
        }
        break;
    case OptionId::lcd: {
        const std::filesystem::path file(value);
        if (file.extension() == ".png") {
            options.lcdFormat = ImageFormat::png;
        } else if (file.extension() == ".pgm") {
            options.lcdFormat = ImageFormat::pgm;
        } else {
            return "--lcd FILE must end in .png or .pgm: " + inQuotes(value);
        }
        options.lcdFile = file;
        break;
    }
    case OptionId::json:
        options.json = true;
        break;
    case OptionId::encoding:
        if (const auto encoding = sourceEncodingNamed(value)) {
            options.encoding = *encoding;
        } else {
            return badValue(known.name, value, "windows-1252 or utf-8");
        }
        break;
    case OptionId::set:
        options.settings.push_back(value);
        break;
    case OptionId::pixel:
        options.pixels.push_back(value);
        break;
    case OptionId::lcdIn:
        options.lcdIn = std::filesystem::path(value);
        break;
    case OptionId::trace:
        options.trace = std::filesystem::path(value);
        break;
    case OptionId::assembled:
        options.assembled = true;
        break;
    case OptionId::tests:
        options.testFile = std::filesystem::path(value);
        break;
    case OptionId::report: {
        std::vector<ReportFormat> reports;
        for (std::size_t start = 0; start <= value.size();) {
            const std::size_t end = std::min(value.find(',', start), value.size());
            const auto report =
                choice<ReportFormat, 4>(std::string_view(value).substr(start, end - start),
                                        {{{"text", ReportFormat::text},
                                          {"json", ReportFormat::json},
                                          {"junit", ReportFormat::junit},
                                          {"csv", ReportFormat::csv}}});
            if (!report || std::find(reports.begin(), reports.end(), *report) != reports.end()) {
                return badValue(known.name, value, "text, json, junit or csv, each once");
            }
            reports.push_back(*report);
            start = end + 1;
        }
        options.reports = std::move(reports);
        break;
    }
    case OptionId::reportDir:
        options.reportDir = std::filesystem::path(value);
        break;
    case OptionId::pointsRow:
        options.pointsRow = true;
        break;
    case OptionId::idFrom:
        try {
            const std::regex check(value, std::regex::ECMAScript);
        } catch (const std::regex_error&) {
            return badValue(known.name, value, "an ECMAScript regular expression");
        }
        options.idFrom = value;
        break;
    case OptionId::updateCsv:
        options.updateCsv = std::filesystem::path(value);
        break;
    case OptionId::lcdDiff:
        options.lcdDiff = std::filesystem::path(value);
        break;
    case OptionId::jobs:
        if (const auto jobs = decimal<unsigned>(value); jobs && *jobs > 0) {
            options.jobs = *jobs;
        } else {
            return "bad number for -j: " + inQuotes(value);
        }
        break;
    case OptionId::resultsDir:
        options.resultsDir = std::filesystem::path(value);
        break;
    case OptionId::audience:
        if (const auto audience = choice<Audience, 2>(
                value, {{{"teacher", Audience::teacher}, {"student", Audience::student}}})) {
            options.audience = *audience;
        } else {
            return badValue(known.name, value, "teacher or student");
        }
        break;
    case OptionId::timeout:
        if (const auto seconds = decimalSeconds(value)) {
            options.timeout = *seconds;
        } else {
            return badValue(known.name, value, "seconds above 0, at most 86400");
        }
        break;
    case OptionId::shard:
        if (const auto shard = shardOf(value)) {
            options.shard = *shard;
        } else {
            return badValue(known.name, value, "K/N with 1 <= K <= N");
        }
        break;
    case OptionId::engine:
        if (const auto engine = engineNamed(value)) {
            options.engine = *engine;
        } else {
            return badValue(known.name, value, engineChoices());
        }
        break;
    }
    return std::nullopt;
}

/// The complaint about an argument that no option or operand of `command` took.
std::string leftOver(std::string_view arg, bool afterOptions, const KnownCommand& command) {
    // A lone "-" and whatever follows "--" count as arguments, even when they look like options.
    if (afterOptions || arg.size() < 2 || arg[0] != '-') {
        return "unexpected argument " + inQuotes(arg);
    }
    std::string_view name = arg;
    // Cuts the value off a long option so that the name can be looked up: "--tests=a.toml" given
    // to run becomes "--tests", which is then reported as not applying to that command. Words with
    // a single dash are looked up whole.
    if (const std::size_t equals = arg.find('='); arg.starts_with("--") && equals != arg.npos) {
        name = arg.substr(0, equals);
    }
    if (findOption(name) != nullptr) {
        return "option " + inQuotes(name) + " does not apply to " + inQuotes(command.name);
    }
    return "unknown option " + inQuotes(name);
}

/// The command line after its command's name as CLI11 sees it: the operand and the options that
/// apply to the command. CLI11 takes the words apart (option values, `--name=value`, `--`); the
/// values are checked here, so that every complaint names what it rejects in this tool's words.
/// No other command is known to CLI11, so that a value that is a command's name stays a value.
class Parser {
public:
    explicit Parser(const KnownCommand& command) : command_(command) {
        // Called without a name, this removes CLI11's own help option; parseArguments has dealt
        // with --help and -h before a Parser exists.
        app_.set_help_flag();
        // Makes CLI11 collect the words it cannot place in remaining() instead of throwing, so
        // that leftOver can word the complaint.
        app_.allow_extras();
        // A name without dashes makes this a positional argument in CLI11.
        operand_ = app_.add_option(std::string(command.operand));
        if (command.manyOperands) {
            // -1 stands for an unlimited number of values, and TakeAll keeps them all in the order
            // given.
            operand_->expected(-1)->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
        }
        for (const KnownOption& known : kOptions) {
            // For test, whose bit is 8, --base has 2 | 8 = 10 and is registered, while -o has 1
            // and is skipped. A skipped option that is typed all the same ends up in remaining().
            if ((known.commands & command.bit) == 0) {
                continue;
            }
            const std::string name(known.name);
            // A value option takes at most one value, so that a missing one is reported here
            // rather than as CLI11's count of values.
            CLI::Option* option =
                known.takesValue() ? app_.add_option(name)->expected(0, 1) : app_.add_flag(name);
            // Keeps the values of repeated uses, in order, so that checked() decides what a
            // repetition means.
            option->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
            // Leads from CLI11's option back to its table row. The operand is not entered, which
            // is how checked() tells it apart.
            options_.emplace(option, &known);
        }
    }

    /// The first `--` ends the options wherever it stands, also right after an option's value
    /// given as a word of its own: the words after it are operands, and CLI11 never sees them.
    std::variant<Options, Diagnostic> parse(std::span<const std::string_view> args) {
        const auto end = std::find(args.begin(), args.end(), "--");
        // CLI11 takes the arguments last first.
        std::vector<std::string> reversed(std::make_reverse_iterator(end), args.rend());
        try {
            app_.parse(reversed);
        } catch (const CLI::ParseError& error) {
            return usageError(printableName(error.what()));
        }
        return checked(end == args.end() ? std::span<const std::string_view>{}
                                         : std::span(std::next(end), args.end()));
    }

private:
    std::variant<Options, Diagnostic> checked(std::span<const std::string_view> afterEnd) const {
        if (!app_.remaining().empty()) {
            return usageError(leftOver(app_.remaining().front(), false, command_));
        }
        std::vector<std::string> operands = operand_->results();
        operands.insert(operands.end(), afterEnd.begin(), afterEnd.end());
        if (!command_.manyOperands && operands.size() > 1) {
            return usageError(leftOver(operands[1], true, command_));
        }
        Options options;
        options.command = command_.command;
        for (const std::string& operand : operands) {
            options.sources.emplace_back(operand);
        }
        if (options.sources.empty()) {
            return usageError("missing " + std::string(command_.operand) + " for " +
                              inQuotes(command_.name));
        }
        for (const CLI::Option* option : app_.get_options()) {
            const auto known = options_.find(option);
            if (known == options_.end()) {
                continue;
            }
            const std::string name(known->second->name);
            if (known->second->use == OptionUse::required && option->results().size() > 1) {
                return usageError("option " + inQuotes(name) + " given twice");
            }
            for (const std::string& value : option->results()) {
                if (known->second->takesValue() && value.empty()) {
                    return usageError("option " + inQuotes(name) + " needs an argument");
                }
                // A flag gives "true" unless it was written --flag=value.
                if (!known->second->takesValue() && value != "true") {
                    return usageError("option " + inQuotes(name) + " takes no argument");
                }
                if (auto complaint = apply(options, *known->second, value)) {
                    return usageError(std::move(*complaint));
                }
            }
        }
        if (options.command == Command::test && options.testFile.empty()) {
            return usageError("missing --tests FILE for 'test'");
        }
        if (options.reports.size() > 1 && !options.reportDir) {
            return usageError("several --report formats need --output-dir DIR");
        }
        return options;
    }

    // Refers to a row of the constant kCommands, which outlives the parser.
    const KnownCommand& command_;
    CLI::App app_;
    // Owned by app_, like the keys of options_, so these pointers are good only while app_ exists.
    CLI::Option* operand_ = nullptr;
    std::map<const CLI::Option*, const KnownOption*> options_;
};

} // namespace

std::variant<Options, Diagnostic> parseArguments(std::span<const std::string_view> args) {
    // Runs over all words before the command is looked at, so "run --lcd --help" gives the help
    // instead of a complaint, and the first of help and version wins. Stopping at "--" lets a
    // source be named "--help" when it follows one.
    for (const std::string_view arg : args) {
        if (arg == "--") {
            break;
        }
        if (arg == "--help" || arg == "-h") {
            return commandOnly(Command::help);
        }
        if (arg == "--version") {
            return commandOnly(Command::version);
        }
    }
    // Must come before the search below, which reads args[0].
    if (args.empty()) {
        return usageError("missing command (try 'korin-cli --help')");
    }
    // The command has to be the first word: in "--steps 5 run a.txt" it is "--steps" that is
    // reported as an unknown command.
    const auto named = std::find_if(kCommands.begin(), kCommands.end(),
                                    [&](const KnownCommand& c) { return c.name == args[0]; });
    if (named == kCommands.end()) {
        return usageError("unknown command " + inQuotes(args[0]) + " (asm, run, disasm or test)");
    }
    // The parser can be a temporary, since the Options it returns holds its own strings and paths.
    // With no words after the command the span is empty, and checked() reports the missing
    // operand.
    return Parser(*named).parse(args.subspan(1));
}

std::string versionText() {
    // KORIN_VERSION has to be a macro that gives a string literal, as it is joined with the
    // literals beside it.
    return "korin-cli " KORIN_VERSION "\n";
}

std::vector<OptionDoc> optionDocs() {
    std::vector<OptionDoc> docs;
    for (const KnownOption& known : kOptions) {
        OptionDoc doc{known.name, known.value, {}, known.use, known.text, known.details};
        // Turns the bits back into names in the order of kCommands: --base, with kRun | kTest,
        // gives "run" and "test".
        for (const KnownCommand& command : kCommands) {
            if ((known.commands & command.bit) != 0) {
                doc.commands.push_back(command.name);
            }
        }
        docs.push_back(std::move(doc));
    }
    // These come last and list no commands, so the docs show them without a command prefix and
    // leave them out of the usage line of each command.
    for (const GlobalOption& global : kGlobalOptions) {
        docs.push_back({global.names, {}, {}, OptionUse::once, global.text, {}});
    }
    return docs;
}

std::vector<CommandDoc> commandDocs() {
    std::vector<CommandDoc> docs;
    for (const KnownCommand& command : kCommands) {
        // Passes on just what the docs print; the Command value and the bit stay private to the
        // parser.
        docs.push_back({command.name, command.operand, command.manyOperands});
    }
    return docs;
}

} // namespace korin
