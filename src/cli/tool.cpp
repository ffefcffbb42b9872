#include "cli/tool.h"

#include "assembler/assembler.h"
#include "assembler/file_access.h"
#include "assembler/output_files.h"
#include "cli/encoding.h"
#include "cli/exit_code.h"
#include "cli/lcd_image.h"
#include "cli/options.h"
#include "cli/report.h"
#include "emulator/emulator.h"

#include <memory>
#include <variant>

namespace korin {
namespace {

/// Reads SOURCE and assembles it into `machine`, which the caller has reset. Gives the number
/// of words assembled, or the exit status after the failure has been reported.
std::variant<int, ExitCode> assembleSource(const Options& options, Machine& machine,
                                           std::ostream& err) {
    const std::string source = options.sources.front().string();
    FileContent content = readFile(options.sources.front());
    if (content.error) {
        err << "korin-cli: cannot read " << printableName(source) << ": " << content.error->reason
            << '\n';
        return content.error->kind == FileErrorKind::tooLarge ? ExitCode::sourceTooLarge
                                                              : ExitCode::cannotRead;
    }
    const AssemblyResult result =
        assemble(sourceText(std::move(content.bytes), options.encoding), machine);
    if (result.error) {
        err << diagnosticLine(source, result.error->line, result.error->text);
        return ExitCode::assemblyError;
    }
    return result.wordCount;
}

ExitCode cannotWrite(const Options& options, const std::filesystem::path& file,
                     std::string_view reason, std::ostream& err) {
    err << printableName(options.sources.front().string()) << ": cannot write "
        << printableName(file.string()) << ": " << reason << '\n';
    return ExitCode::cannotWrite;
}

ExitCode assembleCommand(const Options& options, std::ostream& err) {
    // The assembler needs no LCD, so a bare machine will do.
    auto machine = std::make_unique<Machine>();
    resetMachine(*machine);
    const auto assembled = assembleSource(options, *machine, err);
    if (const ExitCode* failure = std::get_if<ExitCode>(&assembled)) {
        return *failure;
    }
    std::filesystem::path directory =
        options.outputDir.value_or(options.sources.front().parent_path());
    if (directory.empty()) {
        directory = ".";
    }
    if (const auto failure = writeOutputFiles(*machine, std::get<int>(assembled), directory)) {
        return cannotWrite(options, failure->file, failure->reason, err);
    }
    return ExitCode::success;
}

ExitCode runCommand(const Options& options, std::ostream& out, std::ostream& err) {
    auto emulator = std::make_unique<Emulator>();
    emulator->resetMachine();
    const auto assembled = assembleSource(options, emulator->machine(), err);
    if (const ExitCode* failure = std::get_if<ExitCode>(&assembled)) {
        return *failure;
    }
    // One batch call: the runner is only as fast as it is when left to run on its own.
    const RunResult result = emulator->run(options.steps);
    const Machine& machine = emulator->machine();
    ExitCode status = ExitCode::success;
    if (result.end == RunEnd::illegal) {
        err << diagnosticLine(options.sources.front().string(), machine.lineAtPC(),
                              "Illegal Instruction!");
        status = ExitCode::illegalInstruction;
    }
    out << (options.json ? jsonReport(machine, result) : displayText(machine, options.base));
    if (options.lcdFile) {
        std::string image;
        if (options.lcdFormat == ImageFormat::pgm) {
            image = pgmImage(emulator->lcd());
        } else {
            PngImage png = pngImage(emulator->lcd());
            if (png.failure) {
                return cannotWrite(options, *options.lcdFile, *png.failure, err);
            }
            image = std::move(png.bytes);
        }
        if (const auto failure = writeFile(*options.lcdFile, image)) {
            return cannotWrite(options, *options.lcdFile, failure->reason, err);
        }
    }
    return status;
}

/// Parses the command line and carries out its command.
ExitCode runCommandLine(std::span<const std::string_view> args, std::ostream& out,
                        std::ostream& err) {
    const auto parsed = parseArguments(args);
    if (const UsageError* error = std::get_if<UsageError>(&parsed)) {
        err << "korin-cli: " << error->message << '\n';
        return ExitCode::usage;
    }
    const Options& options = std::get<Options>(parsed);
    if (options.command == Command::help || options.command == Command::version) {
        out << (options.command == Command::help ? helpText() : versionText());
        return ExitCode::success;
    }
    switch (options.command) {
    case Command::assemble:
        return assembleCommand(options, err);
    case Command::run:
        return runCommand(options, out, err);
    default:
        err << "korin-cli: not available yet\n";
        return ExitCode::usage;
    }
}

} // namespace

int runTool(std::span<const std::string_view> args, std::ostream& out, std::ostream& err) {
    const ExitCode status = runCommandLine(args, out, err);
    // A full disk or a closed pipe must not pass for a successful run.
    if (!out.flush()) {
        err << "korin-cli: cannot write standard output\n";
        return static_cast<int>(ExitCode::cannotWrite);
    }
    return static_cast<int>(status);
}

} // namespace korin
