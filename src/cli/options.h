#pragma once

#include "cli/encoding.h"
#include "grading/grade_report.h"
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

struct Options {
    Command command = Command::help;
    /// The SOURCE (or PROGRAM) operands: exactly one, or for `test` one or more.
    std::vector<std::filesystem::path> sources;
    std::optional<std::filesystem::path> outputDir; ///< asm: -o DIR
    std::uint64_t steps = kDefaultSteps;            ///< run: --steps N
    Base base = Base::decimal;                      ///< run, test: --base
    std::optional<std::filesystem::path> lcdFile;   ///< run: --lcd FILE
    ImageFormat lcdFormat = ImageFormat::png;
    bool json = false; ///< run: --json
    SourceEncoding encoding = SourceEncoding::windows1252;
    std::vector<std::string> settings;            ///< run: each --set NAME=VALUE, in order
    std::vector<std::string> pixels;              ///< run: each --pixel ADDR=GREY, in order
    std::optional<std::filesystem::path> lcdIn;   ///< run: --lcd-in IMAGE
    std::optional<std::filesystem::path> trace;   ///< run: --trace FILE
    bool assembled = false;                       ///< run, test, disasm: --assembled
    std::filesystem::path testFile;               ///< test: --tests FILE
    ReportFormat report = ReportFormat::text;     ///< test: --report
    std::optional<std::filesystem::path> lcdDiff; ///< test: --lcd-diff DIR
    std::optional<unsigned> jobs;                 ///< test: -j N (default: the number of cores)

    friend bool operator==(const Options&, const Options&) = default;
};

/// A command line that cannot be carried out; `message` is one line without its line end,
/// naming the offending argument with its control characters escaped.
struct UsageError {
    std::string message;
};

/// Reads the arguments after the program name. `--help` and `--version` win over everything
/// else; long options also take their value as `--name=value`, and `--` ends the options.
std::variant<Options, UsageError> parseArguments(std::span<const std::string_view> args);

/// `text` in single quotes for a usage error, with its control characters escaped.
std::string inQuotes(std::string_view text);

/// The text of `korin-cli --help`, ending with a line end.
std::string helpText();

/// The text of `korin-cli --version`, ending with a line end.
std::string versionText();

} // namespace korin
