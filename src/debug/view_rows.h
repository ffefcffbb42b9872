#pragma once

#include "assembler/assembler.h"
#include "assembler/disassembler.h"
#include "machine/machine.h"
#include "machine/state_text.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace korin {

/// The texts of one row of the program view: a word of program memory.
struct ProgramRow {
    std::string address;     ///< page:offset, the offset in the base (two hex, eight binary digits)
    std::string word;        ///< the word in the base
    std::string instruction; ///< its disassembly, branch targets named by the program's labels
    std::int32_t line = 0;   ///< the source line it was assembled from, 0 for none

    friend bool operator==(const ProgramRow&, const ProgramRow&) = default;
};

/// The row of program address `address` (0-3583) as the machine holds it now.
ProgramRow programRow(const Machine& machine, int address, Base base, const LabelNamer& labels);

/// Names addresses by the labels an assembly defined; where several name one address, the
/// first in the source does.
LabelNamer labelNamer(std::span<const LabelDefinition> labels);

/// The texts of one row of the memory view: a data address.
struct MemoryRow {
    std::string address; ///< in the base
    std::string value;   ///< the data-memory value in the base
    std::string grey;    ///< the LCD grey level of the address's pixel, as a byte in the base

    friend bool operator==(const MemoryRow&, const MemoryRow&) = default;
};

MemoryRow memoryRow(Word address, Word value, std::uint8_t grey, Base base);

/// An address typed into a "Go to" field: any immediate literal the assembler reads ("4096",
/// "&1000", "%1", "¤7", character codes), with or without its "#", in Windows-1252 text. Nothing
/// when the text is no such literal.
std::optional<Word> parseAddress(std::string_view text);

} // namespace korin
