// Random program memory, registers, flags and page from the input, run in segments three ways:
// through the batch runner, in single steps, and on the plain reference machine. The single
// steps are checked against the reference word by word, and all three against each other after
// every segment. Between segments a word from the input replaces the next word to be fetched,
// as the assembler does to a program that has run before.
//
// Input: r0-r6 (two bytes each, high first), PC, flags (bit 0 Z, bit 1 C), page, number of
// segments, one replacement word per segment, then program words from address 0.
#include "emulator/emulator.h"
#include "support/reference_machine.h"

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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Input in(data, size);
    static Emulator batch;
    static Emulator single;
    batch.resetMachine();
    Machine& m = batch.machine();
    for (int r = 0; r < kPC; ++r) {
        m.reg(r) = in.word();
    }
    m.reg(kPC) = in.byte();
    const std::uint8_t flags = in.byte();
    m.zFlag = (flags & 1) != 0;
    m.cFlag = (flags & 2) != 0;
    m.progPage = in.byte() % 16; // pages 14 and 15 stand for all those past the last
    const int segments = 1 + in.byte() % 8;
    std::vector<Word> replacements;
    for (int segment = 0; segment < segments; ++segment) {
        replacements.push_back(in.word());
    }
    for (std::size_t n = 0; n < m.progMem.size() && !in.empty(); ++n) {
        m.progMem[n] = in.word();
    }
    single.machine() = m;
    single.lcd() = batch.lcd();
    ReferenceMachine plain(batch);

    for (int segment = 0; segment < segments; ++segment) {
        const std::uint64_t budget = 1 + (static_cast<unsigned>(segment) * 977U + size) % 512U;
        const LastAdvance last =
            segment % 2 == 0 ? LastAdvance::advance : LastAdvance::leaveToCaller;
        const RunResult result = batch.run(budget, last);
        std::uint64_t steps = 0;
        while (steps < budget) {
            const Outcome outcome = single.executeInstruction();
            check(plain.executeInstruction() == outcome);
            if (outcome == Outcome::illegal) {
                break;
            }
            if (++steps < budget || last == LastAdvance::advance) {
                single.advancePC();
                plain.advancePC();
            }
            check(sameRegistersAndFlags(single.machine(), plain.machine));
        }
        check(result.steps == steps);
        check((result.end == RunEnd::illegal) == (steps < budget));
        check(sameState(batch, single));
        check(plain.sameAs(batch));

        // Go on past an illegal word or a word left to the caller, as the run loop does, into a
        // word that was replaced since the last segment.
        if (result.end == RunEnd::illegal || last == LastAdvance::leaveToCaller) {
            batch.advancePC();
            single.advancePC();
            plain.advancePC();
        }
        if (m.progPage < kPageCount) {
            const auto at = static_cast<std::size_t>(m.pcAddress());
            const Word replacement = replacements[static_cast<std::size_t>(segment)];
            m.progMem[at] = replacement;
            single.machine().progMem[at] = replacement;
            plain.machine.progMem[at] = replacement;
        }
    }
    return 0;
}
