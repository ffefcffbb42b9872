#include "cli/options.h"

#include "machine/diagnostic.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <array>
#include <charconv>
#include <map>

namespace korin {
namespace {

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
};

/// The commands an option applies to, as bits.
enum CommandBit : unsigned { kAsm = 1, kRun = 2, kDisasm = 4, kTest = 8 };

struct KnownCommand {
    std::string_view name;
    Command command;
    CommandBit bit;
    std::string_view operand; ///< the name of the file operand in messages
    bool manyOperands;
};

constexpr std::array<KnownCommand, 4> kCommands{{
    {"asm", Command::assemble, kAsm, "SOURCE", false},
    {"run", Command::run, kRun, "SOURCE", false},
    {"disasm", Command::disassemble, kDisasm, "PROGRAM", false},
    {"test", Command::test, kTest, "SOURCE", true},
}};

struct KnownOption {
    std::string_view name;
    OptionId id;
    bool takesValue;
    unsigned commands;
};

constexpr std::array<KnownOption, 15> kOptions{{
    {"-o", OptionId::output, true, kAsm},
    {"--steps", OptionId::steps, true, kRun},
    {"--base", OptionId::base, true, kRun | kTest},
    {"--lcd", OptionId::lcd, true, kRun},
    {"--json", OptionId::json, false, kRun},
    {"--encoding", OptionId::encoding, true, kAsm | kRun | kTest},
    {"--set", OptionId::set, true, kRun | kTest},
    {"--pixel", OptionId::pixel, true, kRun | kTest},
    {"--lcd-in", OptionId::lcdIn, true, kRun | kTest},
    {"--trace", OptionId::trace, true, kRun},
    {"--assembled", OptionId::assembled, false, kRun | kDisasm | kTest},
    {"--tests", OptionId::tests, true, kTest},
    {"--report", OptionId::report, true, kTest},
    {"--lcd-diff", OptionId::lcdDiff, true, kTest},
    {"-j", OptionId::jobs, true, kTest},
}};

const KnownOption* findOption(std::string_view name) {
    const auto known = std::find_if(kOptions.begin(), kOptions.end(),
                                    [name](const KnownOption& o) { return o.name == name; });
    return known == kOptions.end() ? nullptr : &*known;
}

Options commandOnly(Command command) {
    Options options;
    options.command = command;
    return options;
}

/// A whole decimal number, or nothing.
template <typename Number> std::optional<Number> decimal(std::string_view text) {
    Number number{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (text.empty() || error != std::errc{} || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return number;
}

/// The value's entry in `choices`, or nothing.
template <typename Value, std::size_t N>
std::optional<Value> choice(std::string_view text,
                            const std::array<std::pair<std::string_view, Value>, N>& choices) {
    for (const auto& [name, value] : choices) {
        if (name == text) {
            return value;
        }
    }
    return std::nullopt;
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
        if (const auto encoding =
                choice<SourceEncoding, 2>(value, {{{"windows-1252", SourceEncoding::windows1252},
                                                   {"utf-8", SourceEncoding::utf8}}})) {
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
    case OptionId::report:
        if (const auto report = choice<ReportFormat, 4>(value, {{{"text", ReportFormat::text},
                                                                 {"json", ReportFormat::json},
                                                                 {"junit", ReportFormat::junit},
                                                                 {"csv", ReportFormat::csv}}})) {
            options.report = *report;
        } else {
            return badValue(known.name, value, "text, json, junit or csv");
        }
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
    }
    return std::nullopt;
}

/// The complaint about an argument that no option or operand of `command` took.
std::string leftOver(std::string_view arg, bool afterOptions, const KnownCommand& command) {
    if (afterOptions || arg.size() < 2 || arg[0] != '-') {
        return "unexpected argument " + inQuotes(arg);
    }
    std::string_view name = arg;
    if (const std::size_t equals = arg.find('='); arg.starts_with("--") && equals != arg.npos) {
        name = arg.substr(0, equals);
    }
    if (findOption(name) != nullptr) {
        return "option " + inQuotes(name) + " does not apply to " + inQuotes(command.name);
    }
    return "unknown option " + inQuotes(name);
}

/// The command line as CLI11 sees it: a subcommand per command with the options that apply to
/// it. CLI11 takes the words apart (option values, `--name=value`, `--`); the values are
/// checked here, so that every complaint names what it rejects in this tool's words.
class Parser {
public:
    Parser() {
        app_.set_help_flag();
        app_.allow_extras();
        for (const KnownCommand& command : kCommands) {
            CLI::App* sub = app_.add_subcommand(std::string(command.name));
            sub->set_help_flag();
            sub->allow_extras();
            CLI::Option* operand = sub->add_option(std::string(command.operand));
            if (command.manyOperands) {
                operand->expected(-1)->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
            }
            for (const KnownOption& known : kOptions) {
                if ((known.commands & command.bit) == 0) {
                    continue;
                }
                const std::string name(known.name);
                // A value option takes at most one value, so that a missing one is reported
                // here rather than as CLI11's count of values.
                CLI::Option* option =
                    known.takesValue ? sub->add_option(name)->expected(0, 1) : sub->add_flag(name);
                option->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
                options_.emplace(option, &known);
            }
            commands_.push_back({sub, &command, operand});
        }
    }

    std::variant<Options, UsageError> parse(std::span<const std::string_view> args) {
        if (args.empty()) {
            return UsageError{"missing command (try 'korin-cli --help')"};
        }
        const auto named = std::find_if(kCommands.begin(), kCommands.end(),
                                        [&](const KnownCommand& c) { return c.name == args[0]; });
        if (named == kCommands.end()) {
            return UsageError{"unknown command " + inQuotes(args[0]) +
                              " (asm, run, disasm or test)"};
        }
        // CLI11 takes the arguments last first.
        std::vector<std::string> reversed(args.rbegin(), args.rend());
        try {
            app_.parse(reversed);
        } catch (const CLI::ParseError& error) {
            return UsageError{printableName(error.what())};
        }
        const Entry& entry = *std::find_if(commands_.begin(), commands_.end(),
                                           [&](const Entry& e) { return e.command == &*named; });
        return checked(entry);
    }

private:
    struct Entry {
        CLI::App* app;
        const KnownCommand* command;
        CLI::Option* operand;
    };

    std::variant<Options, UsageError> checked(const Entry& entry) const {
        // Words after `--` that no operand took stay with the top level.
        bool afterOptions = false;
        for (const std::string& arg : entry.app->remaining()) {
            if (!afterOptions && arg == "--") {
                afterOptions = true;
                continue;
            }
            return UsageError{leftOver(arg, afterOptions, *entry.command)};
        }
        for (const std::string& arg : app_.remaining()) {
            return UsageError{leftOver(arg, true, *entry.command)};
        }
        Options options;
        options.command = entry.command->command;
        for (const std::string& operand : entry.operand->results()) {
            options.sources.emplace_back(operand);
        }
        if (options.sources.empty()) {
            return UsageError{"missing " + std::string(entry.command->operand) + " for " +
                              inQuotes(entry.command->name)};
        }
        for (CLI::Option* option : entry.app->get_options()) {
            const auto known = options_.find(option);
            if (known == options_.end()) {
                continue;
            }
            const std::string name(known->second->name);
            for (const std::string& value : option->results()) {
                if (known->second->takesValue && value.empty()) {
                    return UsageError{"option " + inQuotes(name) + " needs an argument"};
                }
                // A flag gives "true" unless it was written --flag=value.
                if (!known->second->takesValue && value != "true") {
                    return UsageError{"option " + inQuotes(name) + " takes no argument"};
                }
                if (auto complaint = apply(options, *known->second, value)) {
                    return UsageError{std::move(*complaint)};
                }
            }
        }
        if (options.command == Command::test && options.testFile.empty()) {
            return UsageError{"missing --tests FILE for 'test'"};
        }
        return options;
    }

    CLI::App app_;
    std::vector<Entry> commands_;
    std::map<const CLI::Option*, const KnownOption*> options_;
};

} // namespace

std::string inQuotes(std::string_view text) {
    return "'" + printableName(text) + "'";
}

std::variant<Options, UsageError> parseArguments(std::span<const std::string_view> args) {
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
    return Parser().parse(args);
}

std::string helpText() {
    return R"(Usage: korin-cli asm SOURCE [-o DIR] [--encoding ENC]
       korin-cli run SOURCE [--steps N] [--base dec|hex|bin] [--lcd FILE] [--json]
                            [--set NAME=VALUE]... [--pixel ADDR=GREY]... [--lcd-in IMAGE]
                            [--trace FILE] [--assembled] [--encoding ENC]
       korin-cli disasm PROGRAM
       korin-cli test SOURCE... --tests FILE [--report text|json|junit|csv]
                            [--lcd-diff DIR] [-j N] [--base dec|hex|bin] [--assembled]
                            [--set NAME=VALUE]... [--pixel ADDR=GREY]... [--lcd-in IMAGE]
                            [--encoding ENC]
       korin-cli --help | --version

Assembles, runs, disassembles and grades programs for the Korin 16-bit teaching
processor, the way the workbench's Assemble and Run buttons do.

Commands:
  asm SOURCE            assemble SOURCE; on success write progH.bin, progL.bin and
                        progbin.txt and print nothing
  run SOURCE            assemble SOURCE (writing no file), run it and print the
                        register, flag and instruction displays
  disasm PROGRAM        print assembly source for an assembled program (progbin.txt,
                        progH.bin or progL.bin) that asm turns back into the same words
  test SOURCE...        run each SOURCE on the cases of a test file and report which
                        expectations held

Options:
  -o DIR                asm: write the three files into DIR (default: the
                        directory of SOURCE)
  --steps N             run: execute at most N instructions, executed or skipped
                        words (default 1000000); an illegal or halting word stops
                        earlier
  --base dec|hex|bin    run, test: number base of the registers shown (default dec)
  --lcd FILE            run: also write the LCD as a 256 x 256 grey image, PNG when
                        FILE ends in .png, binary PGM when it ends in .pgm
  --json                run: print one JSON object (registers, z, c, page, steps,
                        outcome, line) instead of the displays
  --set NAME=VALUE      run, test: before the first word set register r0-r6 or pc (0-65535,
                        decimal or 0x-hex) or flag z or c (0, 1, true, false);
                        repeatable
  --pixel ADDR=GREY     run, test: before the first word give the LCD pixel at address ADDR
                        (0-65535) the grey level GREY (0-255); repeatable
  --lcd-in IMAGE        run, test: before the first word load a 256 x 256 grey PNG
                        or binary PGM image onto the LCD (test: before each case's
                        given, which wins where both set something)
  --trace FILE          run: write one JSON line per word run to FILE
  --assembled           run, test: SOURCE is an assembled program (progbin.txt,
                        progH.bin or progL.bin), as disasm reads it
  --tests FILE          test: the test file (TOML) with the cases to run
  --report FORMAT       test: text (default), json, junit or csv
  --lcd-diff DIR        test: write a PNG into DIR for each failed LCD check, the
                        expected image with the differing pixels marked
  -j N                  test: grade on N threads (default: the number of cores)
  --encoding ENC        SOURCE holds windows-1252 (default) or utf-8 text
  -h, --help            print this help and exit
  --version             print the version and exit

Errors go to standard error as SOURCE:LINE: MESSAGE. Output is UTF-8.

Exit status:
  0   success; run: also a program that halted; test: every case passed
  1   the assembly failed; test: a case failed
  2   the run stopped at an illegal instruction
  64  usage error: unknown option, missing argument or bad value
  65  a file cannot be used: SOURCE larger than 64 MiB, a bad image, assembled
      program or test file
  66  a file cannot be read (missing, not a regular file, no permission)
  73  an output file or standard output cannot be written
)";
}

std::string versionText() {
    return "korin-cli " KORIN_VERSION "\n";
}

} // namespace korin
