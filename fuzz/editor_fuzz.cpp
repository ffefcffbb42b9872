#include "editor/hover_text.h"
#include "editor/syntax_spans.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

// Arbitrary bytes as one source line: its spans must lie inside it in order without overlap,
// and the hover texts of every span and of the end of the line must be made without fault.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view line(reinterpret_cast<const char*>(data), size);
    const korin::AssemblyResult assembled;
    std::size_t end = 0;
    for (const korin::SyntaxSpan& span : korin::classifyLine(line)) {
        if (span.length == 0 || span.start < end || span.start + span.length > line.size()) {
            __builtin_trap();
        }
        end = span.start + span.length;
        static_cast<void>(korin::hoverText(line, span.start, &assembled));
    }
    static_cast<void>(korin::hoverText(line, line.size(), &assembled));
    return 0;
}
