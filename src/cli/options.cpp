#include "cli/options.h"

#include <algorithm>
#include <array>
#include <charconv>

namespace korin {
namespace {

enum class OptionId { output, steps, base, lcd, json, encoding };

struct KnownOption {
    std::string_view name;
    OptionId id;
    bool takesValue;
    bool forAssemble;
    bool forRun;
};

constexpr std::array<KnownOption, 6> kOptions{{
    {"-o", OptionId::output, true, true, false},
    {"--steps", OptionId::steps, true, false, true},
    {"--base", OptionId::base, true, false, true},
    {"--lcd", OptionId::lcd, true, false, true},
    {"--json", OptionId::json, false, false, true},
    {"--encoding", OptionId::encoding, true, true, true},
}};

std::string quoted(std::string_view text) {
    std::string result;
    result.reserve(text.size() + 2);
    result += '\'';
    result += text;
    result += '\'';
    return result;
}

Options commandOnly(Command command) {
    Options options;
    options.command = command;
    return options;
}

std::string_view commandName(Command command) {
    return command == Command::assemble ? "asm" : "run";
}

/// Stores one option's value; returns the complaint when the value is not acceptable.
std::optional<std::string> apply(Options& options, const KnownOption& known,
                                 std::string_view value) {
    switch (known.id) {
    case OptionId::output:
        options.outputDir = std::filesystem::path(value);
        return std::nullopt;
    case OptionId::steps: {
        std::uint64_t steps = 0;
        const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), steps);
        if (value.empty() || error != std::errc{} || end != value.data() + value.size()) {
            return "bad number for --steps: " + quoted(value);
        }
        options.steps = steps;
        return std::nullopt;
    }
    case OptionId::base:
        if (value == "dec") {
            options.base = Base::decimal;
        } else if (value == "hex") {
            options.base = Base::hexadecimal;
        } else if (value == "bin") {
            options.base = Base::binary;
        } else {
            return "bad value for --base: " + quoted(value) + " (dec, hex or bin)";
        }
        return std::nullopt;
    case OptionId::lcd: {
        const std::filesystem::path file(value);
        if (file.extension() == ".png") {
            options.lcdFormat = ImageFormat::png;
        } else if (file.extension() == ".pgm") {
            options.lcdFormat = ImageFormat::pgm;
        } else {
            return "--lcd FILE must end in .png or .pgm: " + quoted(value);
        }
        options.lcdFile = file;
        return std::nullopt;
    }
    case OptionId::json:
        options.json = true;
        return std::nullopt;
    case OptionId::encoding:
        if (value == "windows-1252") {
            options.encoding = SourceEncoding::windows1252;
        } else if (value == "utf-8") {
            options.encoding = SourceEncoding::utf8;
        } else {
            return "bad value for --encoding: " + quoted(value) + " (windows-1252 or utf-8)";
        }
        return std::nullopt;
    }
    return std::nullopt;
}

} // namespace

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
    if (args.empty()) {
        return UsageError{"missing command (try 'korin-cli --help')"};
    }
    Options options;
    if (args[0] == "asm") {
        options.command = Command::assemble;
    } else if (args[0] == "run") {
        options.command = Command::run;
    } else {
        return UsageError{"unknown command " + quoted(args[0]) + " (asm or run)"};
    }

    bool haveSource = false;
    bool optionsEnded = false;
    for (std::size_t n = 1; n < args.size(); ++n) {
        const std::string_view arg = args[n];
        if (!optionsEnded && arg == "--") {
            optionsEnded = true;
            continue;
        }
        if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
            if (haveSource) {
                return UsageError{"unexpected argument " + quoted(arg)};
            }
            options.source = std::filesystem::path(arg);
            haveSource = true;
            continue;
        }
        std::string_view name = arg;
        std::optional<std::string_view> value;
        if (const std::size_t equals = arg.find('='); arg.starts_with("--") && equals != arg.npos) {
            name = arg.substr(0, equals);
            value = arg.substr(equals + 1);
        }
        const auto known = std::find_if(kOptions.begin(), kOptions.end(),
                                        [name](const KnownOption& s) { return s.name == name; });
        if (known == kOptions.end()) {
            return UsageError{"unknown option " + quoted(name)};
        }
        if (!(options.command == Command::assemble ? known->forAssemble : known->forRun)) {
            return UsageError{"option " + quoted(name) + " does not apply to " +
                              quoted(commandName(options.command))};
        }
        if (!known->takesValue && value) {
            return UsageError{"option " + quoted(name) + " takes no argument"};
        }
        if (known->takesValue && !value) {
            if (n + 1 == args.size()) {
                return UsageError{"option " + quoted(name) + " needs an argument"};
            }
            value = args[++n];
        }
        if (auto complaint = apply(options, *known, value.value_or(""))) {
            return UsageError{std::move(*complaint)};
        }
    }
    if (!haveSource) {
        return UsageError{"missing SOURCE for " + quoted(commandName(options.command))};
    }
    return options;
}

std::string helpText() {
    return R"(Usage: korin-cli asm SOURCE [-o DIR] [--encoding ENC]
       korin-cli run SOURCE [--steps N] [--base dec|hex|bin] [--lcd FILE] [--json]
                            [--encoding ENC]
       korin-cli --help | --version

Assembles and runs programs for the Korin 16-bit teaching processor, the way the
workbench's Assemble and Run buttons do.

Commands:
  asm SOURCE            assemble SOURCE; on success write progH.bin, progL.bin and
                        progbin.txt and print nothing
  run SOURCE            assemble SOURCE (writing no file), run it and print the
                        register, flag and instruction displays

Options:
  -o DIR                asm: write the three files into DIR (default: the
                        directory of SOURCE)
  --steps N             run: execute at most N instructions, executed or skipped
                        words (default 1000000); an illegal word stops earlier
  --base dec|hex|bin    run: number base of the register display (default dec)
  --lcd FILE            run: also write the LCD as a 256 x 256 grey image, PNG when
                        FILE ends in .png, binary PGM when it ends in .pgm
  --json                run: print one JSON object (registers, z, c, page, steps,
                        outcome, line) instead of the displays
  --encoding ENC        SOURCE holds windows-1252 (default) or utf-8 text
  -h, --help            print this help and exit
  --version             print the version and exit

Errors go to standard error as SOURCE:LINE: MESSAGE. Output is UTF-8.

Exit status:
  0   success
  1   the assembly failed
  2   the run stopped at an illegal instruction
  64  usage error: unknown option, missing argument or bad value
  65  SOURCE is larger than 64 MiB
  66  SOURCE cannot be read (missing, not a regular file, no permission)
  73  an output file or standard output cannot be written
)";
}

std::string versionText() {
    return "korin-cli " KORIN_VERSION "\n";
}

} // namespace korin
