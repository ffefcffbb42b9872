#pragma once

#include "machine/instruction.h"

#include <array>
#include <cstdint>
#include <vector>

namespace korin {

inline constexpr int kPageSize = 256;
inline constexpr int kPageCount = 14;
inline constexpr int kProgramWords = kPageSize * kPageCount; // 3584
inline constexpr int kRegisterCount = 256;                   // 16 banks of 16
inline constexpr int kDataWords = 65536;
inline constexpr int kLineMapSize = 65536;
inline constexpr int kPC = 7;
inline constexpr int kLinkRegister = 6;

/// Reset fills program memory with this word: class 7, sub-operation 7 (illegal), conditional
/// on C true, so it is skipped while C is false and stops a run once C is set.
inline constexpr Word kFillWord = 0xFFFF;

/// The loaded program: program memory and the source line of every word. No word changes it.
struct LoadedProgram {
    std::array<Word, kProgramWords> progMem{}; ///< page p, offset o at p * 256 + o
    std::vector<std::int32_t> lineMap = std::vector<std::int32_t>(kLineMapSize); ///< source line

    friend bool operator==(const LoadedProgram&, const LoadedProgram&) = default;
};

/// The state of the processor apart from the LCD: everything a word can change.
struct ProcessorState {
    std::array<Word, kRegisterCount> regFile{};                ///< bank b, register r at b * 16 + r
    std::vector<Word> dataMem = std::vector<Word>(kDataWords); ///< last value stored per address
    int progPage = 0;   ///< the page PC addresses; 0 to 255 after a write to PC
    int regBank = 0;    ///< never changed: bank 0 is the only one in use
    bool cFlag = false; ///< carry
    bool zFlag = false; ///< zero

    /// Register n (0-7) of the current bank.
    Word& reg(int n) { return regFile[static_cast<std::size_t>(regBank * 16 + n)]; }
    Word reg(int n) const { return regFile[static_cast<std::size_t>(regBank * 16 + n)]; }
    Word pc() const { return reg(kPC); }

    /// The offset of the next instruction in its page. Execution keeps PC at 0-255; only the low
    /// eight bits of a larger value written from outside take part in addressing.
    int pcOffset() const { return pc() & (kPageSize - 1); }

    /// The full program address of the next instruction: page * 256 + PC.
    int pcAddress() const { return progPage * kPageSize + pcOffset(); }

    friend bool operator==(const ProcessorState&, const ProcessorState&) = default;
};

/// The emulated machine: its program and the processor running it.
struct Machine : LoadedProgram, ProcessorState {
    LoadedProgram& program() { return *this; }
    const LoadedProgram& program() const { return *this; }
    ProcessorState& processor() { return *this; }
    const ProcessorState& processor() const { return *this; }

    /// The word at PC. A page of 14 or more does not exist and reads as the fill word.
    Word wordAtPC() const {
        return static_cast<unsigned>(progPage) < kPageCount
                   ? progMem[static_cast<std::size_t>(pcAddress())]
                   : kFillWord;
    }

    /// The source line of the instruction at PC, or 0 when no line is recorded there.
    std::int32_t lineAtPC() const {
        return static_cast<unsigned>(progPage) < kLineMapSize / kPageSize
                   ? lineMap[static_cast<std::size_t>(pcAddress())]
                   : 0;
    }

    friend bool operator==(const Machine&, const Machine&) = default;
};

/// Puts the processor into its starting state: C false, Z true, every register 0 (so PC 0),
/// page 0, every program word the fill word. Data memory and the line map are kept.
void resetMachine(Machine& machine);

} // namespace korin
