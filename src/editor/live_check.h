#pragma once

#include "assembler/assembler.h"
#include "machine/machine.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace korin {

/// What a check of the source text found, for the editor's status line.
struct LiveStatus {
    std::int32_t errorLine = 0;     ///< the 1-based line of the first error; 0 when there is none
    std::string text;               ///< the status line, UTF-8
    AssemblyResult result;          ///< the assembly itself, with its labels for the hover texts
    std::vector<Diagnostic> errors; ///< every error with its span, the first that of `text`
};

/// Assembles source text as Assemble does, but into a machine of its own: no file is written
/// and no other machine is read or changed, so it can run while the user's program runs. One
/// pass finds every error (checkAssembly), for the editors to mark them all.
class LiveChecker {
public:
    /// The status of the text: "line N: MESSAGE" with the error box's message (its CR LF as one
    /// blank), or how many words the program has and where it ends.
    LiveStatus check(std::string_view source);

    /// The scratch machine as the last check left it.
    const Machine& scratch() const { return scratch_; }

private:
    Machine scratch_;
};

} // namespace korin
