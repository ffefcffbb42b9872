#pragma once

#include "cli/encoding.h"
#include "machine/state_text.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

namespace korin {

enum class Command { assemble, run, help, version };

/// The image format of `--lcd FILE`, chosen by the file's extension.
enum class ImageFormat { png, pgm };

inline constexpr std::uint64_t kDefaultSteps = 1'000'000;

struct Options {
    Command command = Command::help;
    std::filesystem::path source;
    std::optional<std::filesystem::path> outputDir; ///< asm: -o DIR
    std::uint64_t steps = kDefaultSteps;            ///< run: --steps N
    Base base = Base::decimal;                      ///< run: --base
    std::optional<std::filesystem::path> lcdFile;   ///< run: --lcd FILE
    ImageFormat lcdFormat = ImageFormat::png;
    bool json = false; ///< run: --json
    SourceEncoding encoding = SourceEncoding::windows1252;

    friend bool operator==(const Options&, const Options&) = default;
};

/// A command line that cannot be carried out; `message` is one line without its line end,
/// naming the offending argument.
struct UsageError {
    std::string message;
};

/// Reads the arguments after the program name. `--help` and `--version` win over everything
/// else; long options also take their value as `--name=value`, and `--` ends the options.
std::variant<Options, UsageError> parseArguments(std::span<const std::string_view> args);

/// The text of `korin-cli --help`, ending with a line end.
std::string helpText();

/// The text of `korin-cli --version`, ending with a line end.
std::string versionText();

} // namespace korin
