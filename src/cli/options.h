#pragma once

#include "emulator/emulator.h"
#include "grading/grade_report.h"
#include "machine/diagnostic.h"
#include "machine/source_encoding.h"
#include "machine/state_text.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace korin {

enum class Command { assemble, run, disassemble, test, help, version };

/// The image format of `--lcd FILE`, chosen by the file's extension.
enum class ImageFormat { png, pgm };

inline constexpr std::uint64_t kDefaultSteps = 1'000'000;

/// test: --shard K/N, the sources whose position (from 1) is K modulo N.
struct Shard {
    unsigned k = 1;
    unsigned n = 1;
    friend bool operator==(const Shard&, const Shard&) = default;
};

struct Options {
    Command command = Command::help;
    /// The SOURCE (or PROGRAM) operands: exactly one, or for `test` one or more.
    std::vector<std::filesystem::path> sources;
    std::optional<std::filesystem::path> outputDir; ///< asm: -o DIR
    std::uint64_t steps = kDefaultSteps;            ///< run: --steps N
    Base base = Base::decimal;                      ///< run, test: --base
    std::optional<std::filesystem::path> lcdFile;   ///< run: --lcd FILE
    ImageFormat lcdFormat = ImageFormat::png;
    bool json = false;                          ///< run: --json
    std::optional<SourceEncoding> encoding;     ///< --encoding; nothing: windows-1252, not chosen
    std::vector<std::string> settings;          ///< run: each --set NAME=VALUE, in order
    std::vector<std::string> pixels;            ///< run: each --pixel ADDR=GREY, in order
    std::optional<std::filesystem::path> lcdIn; ///< run: --lcd-in IMAGE
    std::optional<std::filesystem::path> trace; ///< run: --trace FILE
    bool assembled = false;                     ///< run, test, disasm: --assembled
    std::filesystem::path testFile;             ///< test: --tests FILE
    /// test: --report, each format once, in the order given
    std::vector<ReportFormat> reports = {ReportFormat::text};
    std::optional<std::filesystem::path> reportDir;  ///< test: --output-dir DIR
    bool pointsRow = false;                          ///< test: --points-row
    std::optional<std::string> idFrom;               ///< test: --id-from REGEX
    std::optional<std::filesystem::path> updateCsv;  ///< test: --update-csv FILE
    std::optional<std::filesystem::path> lcdDiff;    ///< test: --lcd-diff DIR
    std::optional<unsigned> jobs;                    ///< test: -j N (default: the number of cores)
    std::optional<std::filesystem::path> resultsDir; ///< test: --results-dir DIR
    Audience audience = Audience::teacher;           ///< test: --audience
    std::optional<double> timeout;                   ///< test: --timeout SECONDS
    std::optional<Shard> shard;                      ///< test: --shard K/N
    std::optional<Engine> engine; ///< run, test: --engine (default: defaultEngine(), see there)

    friend bool operator==(const Options&, const Options&) = default;
};

/// Reads the arguments after the program name. `--help` and `--version` win over everything
/// else; long options also take their value as `--name=value`, and `--` ends the options. A
/// command line that cannot be carried out gives a usage diagnostic: no file, the message naming
/// the offending argument with its control characters escaped.
std::variant<Options, Diagnostic> parseArguments(std::span<const std::string_view> args);

/// The text of `korin-cli --version`, ending with a line end.
std::string versionText();

/// How often an option may be given.
enum class OptionUse : std::uint8_t { once, repeatable, required };

/// An option as korin-cli documents it. `text` and `details` mark what is typed as it stands
/// with backticks.
struct OptionDoc {
    std::string_view names; ///< "-o", or "-h, --help"
    std::string_view value; ///< the value's name ("DIR", "dec|hex|bin"); empty for a flag
    std::vector<std::string_view> commands; ///< empty for the options of no command
    OptionUse use;
    std::string_view text;    ///< what the option does, one sentence
    std::string_view details; ///< more for the manual page
};

/// Every option in the order of the option table, then --help and --version.
std::vector<OptionDoc> optionDocs();

/// A command as korin-cli documents it.
struct CommandDoc {
    std::string_view name;
    std::string_view operand; ///< "SOURCE"
    bool manyOperands;
};

/// The commands in the order of --help.
std::vector<CommandDoc> commandDocs();

} // namespace korin
