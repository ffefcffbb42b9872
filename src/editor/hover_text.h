#pragma once

#include "assembler/assembler.h"
#include "assembler/encoder.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// The short help an editor shows where the mouse rests. Texts are Windows-1252, lines joined
// by LF.
namespace korin {

/// The help for the token at `column` (0-based) of a source line, as classifyLine colours it:
/// for a mnemonic its forms and effect (and its suffix's meaning), for a register its role, for
/// a literal its value in decimal, hexadecimal and binary, for a label or a reference to one the
/// address it stands for in `assembled` (the latest assembly of the text, or null when there is
/// none). Empty where nothing is coloured.
std::string hoverText(std::string_view line, std::size_t column, const AssemblyResult* assembled);

/// The forms of the entry a mnemonic token names, and what it does, on two lines; a third line
/// tells what the suffix adds when it has one. Empty for a token that names no entry.
std::string mnemonicHelp(std::string_view token);

/// A 16-bit value in decimal, hexadecimal and binary, and as a signed word when it is negative.
std::string valueText(std::int32_t value);

/// "address 17", and for an address beyond the first page also its page and offset.
std::string addressText(std::int32_t address);

} // namespace korin
