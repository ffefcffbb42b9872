#pragma once

#include "machine/diagnostic.h"
#include "machine/machine.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korin {

/// The title of the box the window shows for an assembly's diagnostic: "Error!" for a label out
/// of reach, "Syntax Error!" for the others.
std::string_view assemblyErrorTitle(DiagnosticKind kind);

/// A label as pass one defined it.
struct LabelDefinition {
    std::string name;     ///< as in the cleaned line
    std::int32_t address; ///< the location counter at its line
    std::int32_t line;    ///< 1-based source line
};

struct AssemblyResult {
    /// Empty on success. Else which check stopped the assembly: pass one at a bad line (badLine),
    /// or pass two at a reference out of reach (outOfReach) or to an undefined label
    /// (undefinedLabel), with the references before it resolved. No file is named; the line is
    /// the 1-based source line to select, the message the box text exactly, in UTF-8, with CR LF
    /// inside the reach message.
    std::optional<Diagnostic> error;
    int wordCount = 0; ///< the location counter at the end of pass one: words 0..wordCount-1
    int lineCount = 0; ///< source lines pass one read; a final line end starts no further line
    std::vector<LabelDefinition> labels; ///< every definition pass one read, in source order
};

/// Assembles Windows-1252 source text (lines end at CR LF or LF) into the machine's program
/// memory and line map. The caller resets the machine before (and, after a line error, again
/// after showing it); this function shows nothing and touches no file.
///
/// The word of location counter a goes to program address a (reset leaves the page at 0) and
/// its source line to lineMap[a]; the line map is cleared first. A line error ("Syntax Error!")
/// stops pass one at the first bad line; a good line whose word would go past the end of program
/// memory is one too ("Program memory full"). Pass two then resolves the label references in source
/// order and stops at the first one out of reach ("Error!") or undefined ("Syntax Error!"), keeping
/// the references resolved before it. An empty source assembles to nothing.
AssemblyResult assemble(std::string_view source, Machine& machine);

/// The report keeps at most this many errors, so that no source makes a huge one.
inline constexpr std::size_t kReportedErrors = 1000;

/// Every error of a source at once, for the editors' live checks.
struct AssemblyCheck {
    /// What assemble() gives for the source: its error is the first of `errors`.
    AssemblyResult result;
    /// Every error with its span, at most kReportedErrors: pass one's in line order, then pass
    /// two's in source order. Pass one goes on past a bad line as if it were good (its word
    /// stored, an org's counter taken, its label reference left out); memory full is reported
    /// once, at the first line that finds no room (again after an org). Pass two runs whatever
    /// pass one found and reports every reference that fails.
    std::vector<Diagnostic> errors;
};

/// Assembles as assemble() does in one pass over the source, but goes on past every error.
/// The machine holds what assemble() leaves when the source has no error; otherwise the words
/// of every line, bad ones too.
AssemblyCheck checkAssembly(std::string_view source, Machine& machine);

} // namespace korin
