#include "assembler/assembler.h"
#include "emulator/emulator.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace {

/// The length of each line as the assembler reads them: a line ends at LF, a CR before the LF
/// is part of the line end, and a final line end starts no further line.
std::vector<std::size_t> lineLengths(std::string_view source) {
    std::vector<std::size_t> lengths;
    for (std::size_t start = 0; start < source.size();) {
        const std::size_t end = std::min(source.find('\n', start), source.size());
        std::size_t length = end - start;
        if (end < source.size() && length > 0 && source[end - 1] == '\r') {
            --length;
        }
        lengths.push_back(length);
        start = end + 1;
    }
    return lengths;
}

/// The report of every error agrees with the assembly: its first error is the assembly's, and
/// every error points inside its line.
void checkReport(std::string_view source, const korin::AssemblyResult& result) {
    static korin::Machine machine;
    korin::resetMachine(machine);
    const korin::AssemblyCheck report = korin::checkAssembly(source, machine);
    if (report.result.error != result.error || report.result.wordCount != result.wordCount ||
        report.result.lineCount != result.lineCount ||
        report.result.labels.size() != result.labels.size() ||
        report.errors.empty() != !result.error || report.errors.size() > korin::kReportedErrors ||
        (result.error && report.errors.front() != *result.error)) {
        __builtin_trap();
    }
    const std::vector<std::size_t> lengths = lineLengths(source);
    for (const korin::Diagnostic& error : report.errors) {
        if (error.line < 1 || static_cast<std::size_t>(error.line) > lengths.size() ||
            !error.span || error.span->column < 0 || error.span->length < 0 ||
            static_cast<std::size_t>(error.span->column + error.span->length) >
                lengths[static_cast<std::size_t>(error.line - 1)]) {
            __builtin_trap();
        }
    }
}

} // namespace

// Arbitrary bytes as a source text: the assembly must end in success or one reported error,
// and whatever it leaves in the machine must run for a bounded number of steps; the report of
// every error must agree with it.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static korin::Emulator emulator;
    emulator.resetMachine();
    const std::string_view source(reinterpret_cast<const char*>(data), size);
    const korin::AssemblyResult result = korin::assemble(source, emulator.machine());

    if (result.wordCount < 0 || result.wordCount > korin::kProgramWords) {
        __builtin_trap();
    }
    if (result.error) {
        if (result.error->line < 1 || result.error->message.empty()) {
            __builtin_trap();
        }
        // The window resets after a line error; the other errors leave pass two's words.
        if (result.error->kind == korin::DiagnosticKind::badLine) {
            emulator.resetMachine();
        }
    }
    checkReport(source, result);
    emulator.run(4096);
    return 0;
}
