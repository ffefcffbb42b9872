#pragma once

// The executor behind Emulator's single steps and batch runs. Internal to the emulator library.

#include "emulator/decode.h"
#include "emulator/emulator.h"

#include <array>
#include <cstdint>

namespace korin::detail {

/// One decoded entry per program word, then one page of decoded fill words for the pages
/// past the last. Every entry remembers its word, so no one needs to invalidate anything; an
/// entry of a word with a breakpoint has the kind breakpoint, so that only a run reaching that
/// word pays for it.
struct DecodeCache {
    std::array<Decoded, kProgramWords + kPageSize> entries;
    std::array<bool, kProgramWords> breakpoints{};

    DecodeCache() { entries.fill(decode(kFillWord)); }
};

/// What one execution works on and how far it goes.
struct Job {
    Decoded* cache;
    const bool* breakpoints;
    std::uint8_t* pixels;
    std::uint64_t budget; ///< at least 1
    bool ignoreBreakpoints = false;
    std::uint64_t* storeLog = nullptr; ///< when set, every store records its step and word here
    std::uint64_t stepsBefore = 0;
};

/// How an execution ended: the outcome of the last word it looked at, why it ended, the count
/// of words executed or skipped (an illegal word is not counted) and the count of LCD stores.
struct Stop {
    Outcome last;
    RunEnd end;
    std::uint64_t steps;
    std::uint64_t stores;
};

/// Executes words from PC until `budget` of them ran, one is illegal, a halt (only with
/// stopAtHalt) or a breakpoint ends the run, advancing PC after every word but the last.
Stop execute(Machine& m, const Job& job, bool stopAtHalt);

constexpr std::uint32_t nextOffset(std::uint32_t pc) {
    return (pc + 1) & (kPageSize - 1);
}

constexpr std::uint32_t previousOffset(std::uint32_t pc) {
    return (pc - 1) & (kPageSize - 1);
}

} // namespace korin::detail
