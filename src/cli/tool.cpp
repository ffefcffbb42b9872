/*
 * Parses the command line into Options, carries out the chosen command and turns its outcome into
 * an exit status. A step that can fail returns a variant of its result or an ExitCode, and a
 * caller that finds an ExitCode passes it up without printing anything more. Assembling and
 * running share loadSource, which expects a machine that has already been reset. runTool wraps all
 * of this and has the last word on the status, because a lost write to standard output may show
 * only at the final flush.
 */
#include "cli/tool.h"

#include "assembler/assembled_program.h"
#include "assembler/disassembler.h"
#include "cli/exit_code.h"
#include "cli/file_messages.h"
#include "cli/inputs.h"
#include "cli/lcd_image.h"
#include "cli/option_docs.h"
#include "cli/option_inputs.h"
#include "cli/options.h"
#include "cli/report.h"
#include "cli/test_command.h"
#include "cli/trace.h"
#include "emulator/emulator.h"
#include "io/file_access.h"
#include "io/output_files.h"
#include "machine/diagnostic.h"

#include <memory>
#include <variant>

namespace korin {
namespace {

/// Reports a SOURCE that cannot be read: a listing's fault at its file and line, as an assembly
/// error is, anything else after the tool's name.
ExitCode reportUnread(const Diagnostic& failure, std::ostream& err) {
    return report(failure, err, failure.kind == DiagnosticKind::badContent ? "" : "korin-cli");
}

/// Puts SOURCE into `machine`, which the caller has reset: assembled as Assemble does, or with
/// --assembled placed as the assembler places words. Gives the number of words, or the exit
/// status after the failure has been reported.
std::variant<int, ExitCode> loadSource(const Options& options, Machine& machine,
                                       std::ostream& err) {
    const std::filesystem::path& file = options.sources.front();
    auto program = readProgram(options, file);
    if (const auto* failure = std::get_if<Diagnostic>(&program)) {
        return reportUnread(*failure, err);
    }
    const SourceProgram& source = std::get<SourceProgram>(program);
    auto loaded = loadProgram(source.program, file.string(), machine);
    if (auto* error = std::get_if<Diagnostic>(&loaded)) {
        // The note that came with the source goes on the end of the message, so it must be added
        // before the report; a program that loads drops it.
        error->message += source.assemblyNote;
        return report(*error, err, "");
    }
    return std::get<int>(loaded);
}

ExitCode assembleCommand(const Options& options, std::ostream& err) {
    // The assembler needs no LCD, so a bare machine will do.
    auto machine = std::make_unique<Machine>();
    resetMachine(*machine);
    const auto assembled = loadSource(options, *machine, err);
    if (const ExitCode* failure = std::get_if<ExitCode>(&assembled)) {
        return *failure;
    }
    const std::filesystem::path& source = options.sources.front();
    // Without an output directory the files go beside the source: "src/a.asm" gives "src", while a
    // bare "a.asm" has an empty parent path and falls through to ".".
    std::filesystem::path directory = options.outputDir.value_or(source.parent_path());
    if (directory.empty()) {
        directory = ".";
    }
    const OutputWrite written = writeOutputFiles(*machine, std::get<int>(assembled), directory);
    // A notice and not a failure: the exit status stays success unless written.failure is set as
    // well.
    if (written.interrupted) {
        err << printableName(source.string()) << ": " << *written.interrupted
            << "; this assembly replaced all three files\n";
    }
    if (written.failure) {
        return report(*written.failure, err, source.string());
    }
    return ExitCode::success;
}

/// The run, written to the --trace file as it goes; or the exit status after a write failure.
/// The file "-" is `out`, whose failure runTool reports.
std::variant<RunResult, ExitCode> tracedRun(const Options& options, Emulator& emulator,
                                            std::ostream& out, std::ostream& err) {
    if (*options.trace == "-") {
        const TraceResult traced = runTraced(emulator, options.steps, [&](std::string_view chunk) {
            return static_cast<bool>(
                out.write(chunk.data(), static_cast<std::streamsize>(chunk.size())));
        });
        // Nothing is printed here: the failed write leaves `out` in an error state, so the flush
        // in runTool fails too and prints the message once.
        if (!traced.written) {
            return ExitCode::cannotWrite;
        }
        return traced.run;
    }
    const std::string source = options.sources.front().string();
    auto opened = StreamFileWriter::open(*options.trace);
    if (const Diagnostic* error = std::get_if<Diagnostic>(&opened)) {
        return report(*error, err, source);
    }
    StreamFileWriter& writer = std::get<StreamFileWriter>(opened);
    std::optional<Diagnostic> failure;
    const TraceResult traced = runTraced(emulator, options.steps, [&](std::string_view chunk) {
        // Returning false makes runTraced stop at once, so no later chunk can overwrite the first
        // failure.
        failure = writer.write(chunk);
        return !failure;
    });
    // Finishing can fail as well, so its result counts like that of a write. After a failed write
    // it is skipped, which keeps the earlier failure as the one reported.
    if (!failure) {
        failure = writer.finish();
    }
    // A trace that could not be written costs the run its result: runCommand stops at this status
    // and prints no report and no LCD picture.
    if (failure) {
        return report(*failure, err, source);
    }
    return traced.run;
}

// Needs options.lcdFile to be set, which runCommand checks. The picture is built whole in memory
// first, so a PNG that cannot be made returns before writeFile is called.
ExitCode writeLcd(const Options& options, const LcdSurface& lcd, std::ostream& err) {
    const std::string source = options.sources.front().string();
    std::string image;
    if (options.lcdFormat == ImageFormat::pgm) {
        image = pgmImage(lcd);
    } else {
        PngImage png = pngImage(lcd);
        if (png.failure) {
            return report({DiagnosticKind::unwritable, options.lcdFile->string(), 0, *png.failure},
                          err, source);
        }
        image = std::move(png.bytes);
    }
    if (const auto failure = writeFile(*options.lcdFile, image)) {
        return report(*failure, err, source);
    }
    return ExitCode::success;
}

// The order matters. Inputs are read first, so a bad one ends the command before an emulator is
// built; the reset comes before loadSource, which relies on it; and the inputs are applied to the
// loaded machine just before the first step.
ExitCode runCommand(const Options& options, std::ostream& out, std::ostream& err) {
    const auto inputs = commandLineInputs(options, err);
    if (const ExitCode* failure = std::get_if<ExitCode>(&inputs)) {
        return *failure;
    }
    auto emulator = std::make_unique<Emulator>();
    emulator->setEngine(options.engine.value_or(defaultEngine()));
    emulator->resetMachine();
    const auto loaded = loadSource(options, emulator->machine(), err);
    if (const ExitCode* failure = std::get_if<ExitCode>(&loaded)) {
        return *failure;
    }
    applyInputs(std::get<Inputs>(inputs), *emulator);
    // One batch call without a trace: the runner is only as fast as it is when left alone.
    const auto ran = options.trace ? tracedRun(options, *emulator, out, err)
                                   : emulator->run(options.steps, RunOptions{.stopAtHalt = true});
    if (const ExitCode* failure = std::get_if<ExitCode>(&ran)) {
        return *failure;
    }
    const RunResult& result = std::get<RunResult>(ran);
    const Machine& machine = emulator->machine();
    ExitCode status = ExitCode::success;
    // An illegal word does not end the command here: the state the run stopped in is still
    // printed, and the picture still written, before this status is returned.
    if (result.end == RunEnd::illegal) {
        status = report({DiagnosticKind::illegalInstruction, options.sources.front().string(),
                         machine.lineAtPC(), "Illegal Instruction!"},
                        err, "");
    }
    // With the trace going to "-", this follows the trace lines on the same stream.
    out << (options.json ? jsonReport(machine, result) : displayText(machine, options.base));
    if (options.lcdFile) {
        // A failure to write the picture takes precedence over the illegal instruction status,
        // whose message is already on `err` by then.
        if (const ExitCode written = writeLcd(options, emulator->lcd(), err);
            written != ExitCode::success) {
            return written;
        }
    }
    return status;
}

ExitCode disassembleCommand(const Options& options, std::ostream& out, std::ostream& err) {
    ProgramWords words = readAssembledSet(options.sources.front());
    if (const auto* failure = std::get_if<Diagnostic>(&words)) {
        return reportUnread(*failure, err);
    }
    out << disassemblySource(disassembleProgram(std::get<std::vector<Word>>(words)));
    return ExitCode::success;
}

/// Parses the command line and carries out its command.
ExitCode runCommandLine(std::span<const std::string_view> args, std::ostream& out,
                        std::ostream& err) {
    const auto parsed = parseArguments(args);
    if (const Diagnostic* error = std::get_if<Diagnostic>(&parsed)) {
        return report(*error, err);
    }
    const Options& options = std::get<Options>(parsed);
    switch (options.command) {
    case Command::assemble:
        return assembleCommand(options, err);
    case Command::run:
        return runCommand(options, out, err);
    case Command::disassemble:
        return disassembleCommand(options, out, err);
    case Command::test:
        return testCommand(options, out, err);
    case Command::help:
        out << helpText();
        return ExitCode::success;
    case Command::version:
        out << versionText();
        return ExitCode::success;
    }
    // Reached only by a command value that no case above names, since each case returns.
    return ExitCode::usage;
}

} // namespace

// `out` may buffer, so a write error can surface as late as this flush. It overrides the status
// the command gave: a run that ended on an illegal instruction exits with cannotWrite if its
// output was lost.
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
