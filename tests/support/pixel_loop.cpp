#include "support/pixel_loop.h"

#include "support/word_builder.h"

namespace korin {

void loadPixelLoop(Emulator& emulator) {
    emulator.resetMachine();
    Machine& m = emulator.machine();
    m.progMem[0] = word(0, 0, 2, 1, 0, 1, 0); // adds r0, r0, #1
    m.progMem[1] = word(7, 0, 0, 0, 1, 0, 0); // str r0, [r0]
    m.progMem[2] = word(1, 0, 2, 0, 0, 1, 7); // cmp r0, r1
    m.progMem[3] = word(6, 1, 0, 0, 0, 0, 0); // bne 0
    m.progMem[4] = word(6, 0, 0, 0, 0, 0, 0); // b 0
    m.reg(1) = 0xFFF0;
}

} // namespace korin
