#include "debug/history.h"
#include "debug/pixel_readout.h"
#include "support/word_builder.h"

#include <gtest/gtest.h>

namespace korin {
namespace {

TEST(PixelReadout, NamesThePixelItsValueAndTheLastStoreToIt) {
    Emulator emulator;
    emulator.resetMachine();
    Machine& machine = emulator.machine();
    // Two skipped fill words, then str r1 r2 from line 3 paints pixel 2 of row 0 with 5.
    machine.progMem[2] = word(7, 0, 0, 0, 1, 2, 1);
    machine.lineMap[2] = 3;
    machine.reg(1) = 5;
    machine.reg(2) = 2;
    History history(emulator);
    history.restart();
    const std::string before =
        pixelReadout(machine, emulator.lcd(), history.stores(), 2, 0, Base::decimal);
    EXPECT_EQ(before, "x 2 y 0 @2 = 0\ngrey 255, kept from before the history started");

    history.run(3);
    EXPECT_EQ(pixelReadout(machine, emulator.lcd(), history.stores(), 2, 0, Base::decimal),
              "x 2 y 0 @2 = 5\ngrey 5, stored at step 3 by line 3");
    EXPECT_EQ(pixelReadout(machine, emulator.lcd(), history.stores(), 2, 0, Base::hexadecimal),
              "x 2 y 0 @0002 = 0005\ngrey 5, stored at step 3 by line 3");

    // Without a source line the word is named by its page and offset.
    machine.lineMap[2] = 0;
    EXPECT_EQ(pixelReadout(machine, emulator.lcd(), history.stores(), 2, 0, Base::decimal),
              "x 2 y 0 @2 = 5\ngrey 5, stored at step 3 by word 0:2");
    // A row further down is a higher address.
    EXPECT_EQ(pixelReadout(machine, emulator.lcd(), history.stores(), 1, 16, Base::hexadecimal)
                  .substr(0, 19),
              "x 1 y 16 @1001 = 00");
}

} // namespace
} // namespace korin
