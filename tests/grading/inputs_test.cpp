/*
 * Checks that applyInputs carries a case's given state into a freshly reset emulator, with single
 * pixels laid over the whole image.
 */
#include "grading/inputs.h"

#include <gtest/gtest.h>
#include <memory>

namespace korin {
namespace {

TEST(ApplyInputs, ImageThenPixelsThenRegistersAndFlags) {
    auto emulator = std::make_unique<Emulator>();
    emulator->resetMachine();
    Inputs inputs;
    inputs.lcd = LcdPixels(65536, 7);
    // Address 0x0102 is 1 * 256 + 2, column 2 of row 1; the image has 7 there, so 40 shows the
    // pixel came later.
    inputs.pixels = {{0x0102, 40}};
    inputs.assignments = {
        {InputName::r1, 5}, {InputName::pc, 300}, {InputName::z, 0}, {InputName::c, 1}};
    applyInputs(inputs, *emulator);
    const Machine& machine = emulator->machine();
    EXPECT_EQ(emulator->lcd().load(0), 7);
    EXPECT_EQ(emulator->lcd().pixel(2, 1), 40);
    EXPECT_EQ(machine.reg(1), 5);
    // PC takes the address as a write to PC does: page 1, offset 44.
    EXPECT_EQ(machine.progPage, 1);
    EXPECT_EQ(machine.pc(), 44);
    EXPECT_FALSE(machine.zFlag);
    EXPECT_TRUE(machine.cFlag);
}

} // namespace
} // namespace korin
