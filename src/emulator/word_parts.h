#pragma once

// A program word as the executor decodes it, in public terms: its operation, where its second
// operand comes from, its condition, and where its result goes. For the debugger's picture of
// a word; it is the executor's own decoding, so it agrees with every word the executor runs.
//
//     const WordParts parts = wordParts(word);
//     if (parts.operation == WordOperation::str) { ... } // parts.d is the stored register

#include "machine/instruction.h"

#include <cstdint>
#include <optional>

namespace korin {

/// The operation of a word once its condition holds.
enum class WordOperation : std::uint8_t {
    add,
    sub, ///< the second operand minus the first
    and_,
    orr,
    eor,
    ldr,        ///< the grey level of the pixel at the address
    str,        ///< register d to the data address and its pixel
    lsr,        ///< the second operand's register shifted right by one
    ror,        ///< the same, rotated
    swp,        ///< its bytes swapped
    swm,        ///< its high byte
    mov,        ///< the value
    movLink,    ///< the value to PC, the word's own offset to r6
    branch,     ///< the value (the target) to PC
    branchLink, ///< the same, the word's own offset to r6
    illegal,
};

/// Where the second operand (or the address of a load or store) comes from.
enum class SecondOperand : std::uint8_t { reg, imm, none };

struct WordParts {
    WordOperation operation = WordOperation::illegal;
    SecondOperand second = SecondOperand::none;
    std::optional<Condition> condition; ///< set for a conditional word
    bool setsFlags = false;
    bool writesPc = false;       ///< the result goes to PC and its page
    bool writesRegister = false; ///< the result goes to register d
    /// The second operand's register or immediate, the mov value or the branch target.
    Word value = 0;
    int b = 0; ///< the first operand register
    int d = 0; ///< the destination register, or the stored one of a store
};

WordParts wordParts(Word word);

} // namespace korin
