#include "support/random_program.h"

#include "support/word_builder.h"

namespace korin {

Word randomWord(std::mt19937& rng) {
    const auto f = [&rng](unsigned n) {
        return static_cast<int>(rng() % n);
    };
    const int k = f(3) == 0 ? 1 : 0;
    switch (f(20)) {
    case 0:
    case 1:
    case 2:
    case 3:
    case 4:
    case 5:
        return word(f(5), k, f(4), f(2), f(8), f(8), f(7)); // arithmetic and logic on r0-r6
    case 6:
        return word(f(5), k, f(4), f(2), f(8), f(8), 7); // to PC, or a compare
    case 7:
    case 8:
        return word(5, k, f(4), f(2), f(8), f(8), f(8)); // mov, mov pc, the link form
    case 9:
    case 10:
    case 11: {
        // A branch to page 0 or 1, with link or not; k = 0 puts the page in bits 11-10.
        const Word target = static_cast<Word>(f(512));
        const int cc = k == 1 ? f(4) : target >> 9;
        return static_cast<Word>(word(6, k, cc, f(2), 0, 0, 0) | (target & 0x1FF));
    }
    case 12:
    case 13:
    case 14:
    case 15:
    case 16:
        return word(7, k, f(4), f(2), f(4), f(8), f(8)); // ldr, str, shifts, swaps
    case 17:
        return word(7, k, f(4), f(2), 4 + f(4), f(8), f(8)); // illegal when it runs
    default:
        return static_cast<Word>(rng());
    }
}

void randomProgram(std::mt19937& rng, Machine& m) {
    resetMachine(m);
    for (std::size_t a = 0; a < 2 * kPageSize; ++a) {
        m.progMem[a] = randomWord(rng);
    }
    for (int n = 0; n < 64; ++n) {
        m.progMem[2 * kPageSize + rng() % (kProgramWords - 2 * kPageSize)] = randomWord(rng);
    }
    for (int r = 0; r < kPC; ++r) {
        m.reg(r) = static_cast<Word>(rng() % 4 == 0 ? rng() % 512 : rng());
    }
    m.reg(kPC) = static_cast<Word>(rng() % kPageSize);
    m.zFlag = rng() % 2 == 0;
    m.cFlag = rng() % 4 == 0;
    const unsigned page = rng() % 16;
    m.progPage = page < 12 ? static_cast<int>(page % 2) : static_cast<int>(page);
}

} // namespace korin
