#include "support/code_churn.h"

#include "support/word_builder.h"

namespace korin {

void loadCodeChurn(Emulator& emulator, int pages) {
    emulator.resetMachine();
    Machine& m = emulator.machine();
    constexpr int kTail = 250;
    for (int page = 0; page < pages; ++page) {
        Word* words = m.progMem.data() + page * kPageSize;
        for (int offset = 0; offset < kTail; ++offset) {
            words[offset] = word(7, 0, 0, 0, 1, 6, offset % 6); // str rN, [r6]
        }
        const int next = (page + 1) % pages;
        words[kTail] = word(5, 0, 0, 0, next >> 3, next & 7, 5); // mov r5 #next
        words[kTail + 1] = word(7, 0, 0, 0, 3, 5, 5);            // swp r5 r5
        words[kTail + 2] = word(0, 0, 0, 1, 6, 1, 6);            // add r6 r6 #1
        words[kTail + 3] = word(1, 0, 2, 0, 6, 2, 7);            // cmp r6 r2
        words[kTail + 4] = word(5, 1, 1, 0, 0, 0, 6);            // moveq r6 #0
        words[kTail + 5] = word(3, 0, 0, 0, 6, 5, 7);            // orr pc r6 r5
    }
    m.reg(2) = 249;
}

} // namespace korin
