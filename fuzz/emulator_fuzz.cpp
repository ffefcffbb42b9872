// Random program memory, registers, flags, page and breakpoints from the input, run in segments
// on every engine and on the plain reference machine. The reference reads the words one at a
// time and is followed word by word by the interpreter's single steps; every engine's batch run
// of a segment must end where the reference's words do: the same end, steps, machine state,
// LCD and store log. Between segments a word from the input replaces the next word to be
// fetched, as the assembler does to a program that has run before.
//
// Input: r0-r6 (two bytes each, high first), PC, flags and options (bit 0 Z, bit 1 C, bit 2 stop
// at a halt, bit 3 ignore breakpoints, bit 4 log stores), page, number of breakpoints (0-3) and
// their program addresses (two bytes each), number of segments, one replacement word per
// segment, then program words from address 0.
#include "emulator/emulator.h"
#include "support/reference_machine.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

using namespace korin;

class Input {
public:
    Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    std::uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
    Word word() {
        const auto high = byte();
        return static_cast<Word>(high << 8 | byte());
    }
    bool empty() const { return at_ >= size_; }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

void check(bool ok) {
    if (!ok) {
        std::abort();
    }
}

bool sameRegistersAndFlags(const Machine& a, const Machine& b) {
    return a.regFile == b.regFile && a.progPage == b.progPage && a.cFlag == b.cFlag &&
           a.zFlag == b.zFlag;
}

/// A segment as the reference and the single steps run it: the same rules as a batch run.
struct Expected {
    RunEnd end = RunEnd::budget;
    std::uint64_t steps = 0;
    std::vector<std::pair<Word, StoreLog::Store>> stores; ///< in the order they ran
};

Expected follow(ReferenceMachine& plain, Emulator& single, std::uint64_t budget,
                const RunOptions& options, const std::vector<int>& breakpoints) {
    Expected expected;
    while (expected.steps < budget) {
        const Machine& m = plain.machine;
        const bool atBreakpoint =
            m.progPage < kPageCount &&
            std::find(breakpoints.begin(), breakpoints.end(), m.pcAddress()) != breakpoints.end();
        if (expected.steps > 0 && atBreakpoint && !options.ignoreBreakpoints) {
            expected.end = RunEnd::breakpoint;
            break;
        }
        // What a halting word must leave as it is: registers, flags, page, and the cell and
        // pixel it stores to, which the single steps still hold as they were.
        const auto registers = m.regFile;
        const bool z = m.zFlag;
        const bool c = m.cFlag;
        const int page = m.progPage;
        const int wordAddress = m.pcAddress();
        const Outcome outcome = plain.executeInstruction();
        bool storeKept = true;
        if (plain.stored) {
            const Word a = *plain.stored;
            storeKept = single.machine().dataMem[a] == plain.machine.dataMem[a] &&
                        single.lcd().load(a) == plain.lcd[a];
        }
        check(single.executeInstruction() == outcome);
        if (outcome == Outcome::illegal) {
            expected.end = RunEnd::illegal;
            break;
        }
        ++expected.steps;
        if (plain.stored) {
            const std::uint64_t step = options.stepsBefore + expected.steps;
            expected.stores.push_back({*plain.stored, {step, wordAddress}});
        }
        single.advancePC();
        plain.advancePC();
        check(sameRegistersAndFlags(single.machine(), plain.machine));
        if (options.stopAtHalt && storeKept && m.regFile == registers && m.zFlag == z &&
            m.cFlag == c && m.progPage == page) {
            expected.end = RunEnd::halted;
            break;
        }
    }
    if (expected.end != RunEnd::illegal && expected.steps > 0 &&
        options.last == LastAdvance::leaveToCaller) {
        for (Machine* m : {&single.machine(), &plain.machine}) {
            m->reg(kPC) = static_cast<Word>((m->pc() - 1) & 255);
        }
    }
    return expected;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Input in(data, size);
    // Made afresh for every input, so that the native tier has its first credit for code each time
    // rather than the little that many short runs leave.
    std::vector<Emulator> engines(availableEngines().size());
    static std::vector<StoreLog> logs(availableEngines().size());
    static Emulator single;
    Emulator& first = engines.front();
    first.resetMachine();
    Machine& m = first.machine();
    for (int r = 0; r < kPC; ++r) {
        m.reg(r) = in.word();
    }
    m.reg(kPC) = in.byte();
    const std::uint8_t flags = in.byte();
    m.zFlag = (flags & 1) != 0;
    m.cFlag = (flags & 2) != 0;
    RunOptions options{.stopAtHalt = (flags & 4) != 0, .ignoreBreakpoints = (flags & 8) != 0};
    const bool logging = (flags & 16) != 0;
    m.progPage = in.byte() % 16; // pages 14 and 15 stand for all those past the last
    std::vector<int> breakpoints;
    for (int n = in.byte() % 4; n > 0; --n) {
        breakpoints.push_back(in.word() % kProgramWords);
    }
    const int segments = 1 + in.byte() % 8;
    std::vector<Word> replacements;
    for (int segment = 0; segment < segments; ++segment) {
        replacements.push_back(in.word());
    }
    for (std::size_t n = 0; n < m.progMem.size() && !in.empty(); ++n) {
        m.progMem[n] = in.word();
    }
    // Everything but the line map, which no one changes.
    const auto copy = [&m](Machine& to) {
        to.processor() = m.processor();
        to.progMem = m.progMem;
    };
    for (std::size_t e = 0; e < engines.size(); ++e) {
        Emulator& emu = engines[e];
        emu.setEngine(availableEngines()[e]);
        emu.clearBreakpoints();
        for (const int address : breakpoints) {
            emu.setBreakpoint(address, true);
        }
        if (e > 0) {
            copy(emu.machine());
            emu.lcd() = first.lcd();
        }
        if (logging) {
            logs[e].clear();
        }
    }
    copy(single.machine());
    single.lcd() = first.lcd();
    static ReferenceMachine plain(first);
    copy(plain.machine);
    std::copy_n(first.lcd().data(), plain.lcd.size(), plain.lcd.begin());

    for (int segment = 0; segment < segments; ++segment) {
        const std::uint64_t budget = 1 + (static_cast<unsigned>(segment) * 977U + size) % 512U;
        options.last = segment % 2 == 0 ? LastAdvance::advance : LastAdvance::leaveToCaller;
        const Expected expected = follow(plain, single, budget, options, breakpoints);
        for (std::size_t e = 0; e < engines.size(); ++e) {
            RunOptions own = options;
            own.storeLog = logging ? &logs[e] : nullptr;
            const RunResult result = engines[e].run(budget, own);
            check(result.end == expected.end);
            check(result.steps == expected.steps);
            check(plain.sameAs(engines[e]));
            check(sameState(engines[e], single));
            check(logs[e] == logs.front());
        }
        if (logging) {
            for (const auto& [address, store] : expected.stores) {
                check(logs.front().last(address).value().step >= store.step);
            }
            if (!expected.stores.empty()) {
                const auto& [address, store] = expected.stores.back();
                check(logs.front().last(address) == store);
            }
        }
        options.stepsBefore += expected.steps;

        // Go on past an illegal word or a word left to the caller, as the run loop does, into a
        // word that was replaced since the last segment.
        if (expected.end == RunEnd::illegal || options.last == LastAdvance::leaveToCaller) {
            for (Emulator& emu : engines) {
                emu.advancePC();
            }
            single.advancePC();
            plain.advancePC();
        }
        if (m.progPage < kPageCount) {
            const auto at = static_cast<std::size_t>(m.pcAddress());
            const Word replacement = replacements[static_cast<std::size_t>(segment)];
            for (Emulator& emu : engines) {
                emu.machine().progMem[at] = replacement;
            }
            single.machine().progMem[at] = replacement;
            plain.machine.progMem[at] = replacement;
        }
    }
    return 0;
}
