#pragma once

// What one program word does in the processor's one-cycle data path, in the machine's present
// state: the fields decoded, the condition tested against Z and C, the operands read, the
// operation, what it writes back (a register, PC, data memory and its pixel) and the flags it
// sets. Read from the executor's own decoding (emulator/word_parts.h), so every word is right.
//
//     const WordExplanation e = explainWordAtPc(machine, lcd, labels);
//     if (e.store) { ... } // the word would store e.store->value at e.store->address

#include "assembler/disassembler.h"
#include "emulator/word_parts.h"
#include "machine/machine.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace korin {

/// One group of the instruction display's legend "ooo kcc i bbb aaa ddd", with its bits and
/// what they mean in this word.
struct WordField {
    std::string name;    ///< the legend's letters: "ooo", "kcc", "i", "bbb", "aaa", "ddd"
    std::string bits;    ///< its binary digits
    std::string meaning; ///< "add", "if ne", "s", "imm", "r2", "#5", ...
};

/// The condition of a conditional word, tested against the flags now.
struct ConditionTest {
    std::string name;    ///< "ne", "eq", "cc", "cs"
    char flag = 'Z';     ///< the flag tested, 'Z' or 'C'
    bool wanted = false; ///< the value it must have
    bool now = false;    ///< its value now
    bool holds = false;
};

/// A value read: register `reg` (0-7), or an immediate when reg is absent.
struct OperandRead {
    std::optional<int> reg;
    Word value = 0;
};

/// A register written.
struct RegisterWrite {
    int reg = 0;
    Word value = 0;
};

/// The next PC: where the machine goes on after the word.
struct NextPc {
    int page = 0;
    int offset = 0;
    bool written = false; ///< the word writes PC; otherwise PC moves to the next word (or stays)
};

/// A store: the data memory word and the pixel it paints.
struct StoreWrite {
    Word address = 0;
    Word value = 0;
    std::uint8_t grey = 0; ///< the pixel's new grey level, the value's low byte
};

/// A load: the pixel read.
struct PixelRead {
    Word address = 0;
    std::uint8_t grey = 0;
};

/// The flags the word sets.
struct FlagsSet {
    bool z = false;
    bool c = false;
};

struct WordExplanation {
    int address = 0; ///< program address, page * 256 + offset
    Word word = 0;
    std::string instruction; ///< the disassembly, in Windows-1252 as the labels are
    std::array<WordField, 6> fields;
    WordOperation operation = WordOperation::illegal;
    std::optional<ConditionTest> condition;
    bool illegal = false; ///< an illegal word whose condition holds: it stops the run
    bool runs = false;    ///< its condition holds (or it has none) and it is not illegal

    std::optional<OperandRead> first;  ///< register b
    std::optional<OperandRead> second; ///< register a or the immediate; a load's or store's address
    std::optional<OperandRead> stored; ///< the register a store writes out
    std::optional<PixelRead> load;
    std::string formula;       ///< the operation on the operands' names: "r2 + r3", "#5 - r1", ...
    std::string operationName; ///< "add", "subtract", "load pixel", ...
    /// The result with its carry in bit 16, when the word computes one (also when it is
    /// skipped: what it would have been).
    std::optional<std::uint32_t> result;

    // What the word writes back when it runs; all absent when it does not.
    std::optional<RegisterWrite> destination;
    std::optional<RegisterWrite> link; ///< r6, the return address of a call
    std::optional<StoreWrite> store;
    std::optional<FlagsSet> flags;
    NextPc next;
};

/// The word at program address `address` (0-3583) as it would run now: its operands are the
/// registers and flags of the machine, with r7 reading as the word's own offset.
WordExplanation explainWord(const Machine& machine, std::span<const std::uint8_t> lcd, int address,
                            const LabelNamer& labels = {});

/// The word at PC (the fill word on a page past the last).
WordExplanation explainWordAtPc(const Machine& machine, std::span<const std::uint8_t> lcd,
                                const LabelNamer& labels = {});

} // namespace korin
