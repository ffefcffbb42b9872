#pragma once

#include "machine/machine.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korin {

/// Which check stopped an assembly: pass one at a bad line, or pass two at a reference out of
/// reach or to an undefined label, with the references before it resolved.
enum class AssemblyErrorKind { line, reach, undefinedLabel };

struct AssemblyError {
    AssemblyErrorKind kind;
    std::int32_t line; ///< 1-based source line to select
    std::string title; ///< "Syntax Error!" or "Error!"
    std::string text;  ///< the box text exactly, Windows-1252, CR LF inside the reach message
};

/// A label as pass one defined it.
struct LabelDefinition {
    std::string name;     ///< as in the cleaned line
    std::int32_t address; ///< the location counter at its line
    std::int32_t line;    ///< 1-based source line
};

struct AssemblyResult {
    std::optional<AssemblyError> error; ///< empty on success
    int wordCount = 0; ///< the location counter at the end of pass one: words 0..wordCount-1
    int lineCount = 0; ///< source lines pass one read; a final line end starts no further line
    std::vector<LabelDefinition> labels; ///< every definition pass one read, in source order
};

/// A message quotes at most this many characters of a token.
inline constexpr std::size_t kQuotedTokenLength = 64;

/// A token as a message quotes it: whole, or when longer than kQuotedTokenLength its first
/// characters and "...", so that one huge token never makes a huge message. The cut never falls
/// inside a UTF-8 sequence, so the same helper serves Windows-1252 and UTF-8 text.
std::string tokenInMessage(std::string_view token);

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

} // namespace korin
