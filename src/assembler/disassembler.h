#pragma once

#include "machine/machine.h"

#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace korin {

/// The label a disassembly gives to program address `address`, or an empty text when that
/// address has none (it holds no word of the program).
using LabelNamer = std::function<std::string(int address)>;

/// The instruction part of a source line that assembles back to exactly `word`: the mnemonic
/// form with the usual aliases (nop, skp, ret, mov, cmp, cmn, tst, tor, teq), or `equ` with
/// the value where no mnemonic form gives the word. A branch or an immediate load/store address
/// becomes the label that `labels` names for its target; without a label a branch, which has
/// no numeric form, is written as `equ`. The text carries no label field and no comment.
std::string disassemble(Word word, const LabelNamer& labels = {});

/// One line of a disassembled program.
struct DisassemblyLine {
    int address;             ///< program address, from 0
    Word word;               ///< the word at that address
    std::string label;       ///< empty unless a branch or load/store of the program targets it
    std::string instruction; ///< disassemble() of the word with the program's labels
};

/// The program's words, placed from address 0, one line each in address order.
std::vector<DisassemblyLine> disassembleProgram(std::span<const Word> words);

/// The lines as assembly source, each ending with LF: the label in column one (or blanks), the
/// instruction, and an aligned comment with the address and the word in hexadecimal. Assembling
/// the text gives back the same words at the same addresses.
std::string disassemblySource(std::span<const DisassemblyLine> lines);

} // namespace korin
