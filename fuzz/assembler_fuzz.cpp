#include "assembler/assembler.h"
#include "emulator/emulator.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

// Arbitrary bytes as a source text: the assembly must end in success or one reported error,
// and whatever it leaves in the machine must run for a bounded number of steps.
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
    emulator.run(4096);
    return 0;
}
