// Random program memory, registers, flags and page from the input; a bounded run through the
// batch runner, checked word for word against single steps.
#include "emulator/emulator.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

using namespace korin;

class Input {
public:
    Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    std::uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
    Word word() { return static_cast<Word>(byte() << 8 | byte()); }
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

void compare(const Emulator& a, const Emulator& b) {
    check(a.machine() == b.machine());
    check(std::memcmp(a.lcd().data(), b.lcd().data(), LcdSurface::kWidth * LcdSurface::kHeight) ==
          0);
    check(a.lcd().generation() == b.lcd().generation());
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
    for (std::size_t n = 0; n < m.progMem.size() && !in.empty(); ++n) {
        m.progMem[n] = in.word();
    }
    single.machine() = m;
    single.lcd() = batch.lcd();

    for (int segment = 0; segment < segments; ++segment) {
        const std::uint64_t budget = 1 + (static_cast<unsigned>(segment) * 977U + size) % 512U;
        const LastAdvance last =
            segment % 2 == 0 ? LastAdvance::advance : LastAdvance::leaveToCaller;
        const RunResult result = batch.run(budget, last);
        std::uint64_t steps = 0;
        while (steps < budget && single.executeInstruction() != Outcome::illegal) {
            if (++steps < budget || last == LastAdvance::advance) {
                single.advancePC();
            }
        }
        check(result.steps == steps);
        check((result.end == RunEnd::illegal) == (steps < budget));
        compare(batch, single);
        // Go on past an illegal word or a word left to the caller, as the run loop does.
        if (result.end == RunEnd::illegal || last == LastAdvance::leaveToCaller) {
            batch.advancePC();
            single.advancePC();
        }
    }
    return 0;
}
