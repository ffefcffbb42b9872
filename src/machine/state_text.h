#pragma once

#include "machine/machine.h"

#include <cstdint>
#include <string>

namespace korin {

/// The number base of the register display.
enum class Base { decimal, hexadecimal, binary };

/// Four upper-case hexadecimal digits of the low 16 bits; a negative value goes through the
/// same truncating steps, so -1 gives "000F".
std::string toHex(std::int32_t value);

/// Sixteen binary digits of the low 16 bits; a negative value gives the digits of its
/// magnitude, so -1 gives "0000000000000001".
std::string toBin(std::int32_t value);

/// A register or memory value in a base: decimal digits without leading zeros, or toHex, or
/// toBin.
std::string valueText(std::int32_t value, Base base);

/// A byte (an LCD grey level) in a base: decimal digits, or two hexadecimal or eight binary
/// digits.
std::string byteText(std::int32_t value, Base base);

/// The forms a debugger shows a value in: the three bases, the word as a signed number (two's
/// complement), and the grey level a store of it paints on the LCD (its low byte).
enum class ValueForm { decimal, hexadecimal, binary, signedDecimal, grey };

/// A word in a form: valueText's digits for a base, "-1" for 65535 signed, "255" as grey.
std::string valueFormText(Word value, ValueForm form);

/// The register display: lines "R0  5" ... "PC  12", each ending with CR LF.
std::string registerText(const Machine& machine, Base base);

/// The flag display: " Z = True", CR LF, " C = False" (no line end after the second line).
std::string flagText(const Machine& machine);

/// The binary digits of a word grouped 3 3 1 3 3 3 under the field legend.
std::string groupedBits(Word word);

/// The instruction display: the field legend, CR LF, and the grouped bits of the word at PC.
std::string instructionText(const Machine& machine);

} // namespace korin
