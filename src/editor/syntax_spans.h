#pragma once

#include "assembler/encoder.h"

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

// What an editor colours in a source line. The line is read with the assembler's own scanner
// and operand rules, so a token coloured as a register is one the encoder takes as a register.
namespace korin {

enum class SyntaxKind : std::uint8_t {
    mnemonic,       ///< a known mnemonic with a suffix it accepts; the link mark "!" of a branch
    registerName,   ///< a register operand where the instruction takes a register
    literal,        ///< a valid immediate literal where the instruction takes one
    label,          ///< the label a line defines in column one
    labelReference, ///< a branch target or a load/store address given by name
    ignored,        ///< comments, operands the assembler drops, characters it reads as blanks
};

struct SyntaxSpan {
    std::size_t start; ///< 0-based character position in the line
    std::size_t length;
    SyntaxKind kind;

    friend bool operator==(const SyntaxSpan&, const SyntaxSpan&) = default;
};

/// The coloured spans of one source line (Windows-1252, without its line end), in order of
/// position and not overlapping. Characters in no span are plain: blanks, and tokens the
/// assembler rejects where they stand (an unknown mnemonic, r9 as a register, #99999).
std::vector<SyntaxSpan> classifyLine(std::string_view line);

/// Whether encodeLine takes the suffix on this entry without "Bad Condition Code".
bool suffixAccepted(Mnemonic entry, std::string_view suffix);

} // namespace korin
