#include "grading/inputs.h"

#include <array>
#include <gtest/gtest.h>
#include <memory>
#include <string_view>
#include <vector>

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

TEST(ParseAssignment, TakesNamesInAnyCaseAndValuesAsTheInputsWriteThem) {
    struct Case {
        std::string_view name;
        std::string_view value;
        Assignment expected;
    };
    for (const Case& c :
         {Case{"r3", "256", {InputName::r3, 256}}, Case{"R5", "0x20", {InputName::r5, 32}},
          Case{"pc", "65535", {InputName::pc, 65535}}, Case{"Z", "true", {InputName::z, 1}},
          Case{"c", "0", {InputName::c, 0}}}) {
        const auto parsed = parseAssignment(c.name, c.value);
        ASSERT_TRUE(std::holds_alternative<Assignment>(parsed)) << c.name << "=" << c.value;
        EXPECT_EQ(std::get<Assignment>(parsed), c.expected);
    }
}

TEST(ParseAssignment, NamesTheFaultyPart) {
    for (const auto& [name, value, reason] : std::vector<std::array<std::string_view, 3>>{
             {"r7", "1", "unknown name 'r7' (r0 to r6, pc, z or c)"},
             {"r1", "65536", "value '65536' is not a number from 0 to 65535 (decimal or 0x-hex)"},
             {"r1", "true", "value 'true' is not a number from 0 to 65535 (decimal or 0x-hex)"},
             {"c", "2", "value '2' is not 0, 1, true or false"}}) {
        const auto parsed = parseAssignment(name, value);
        ASSERT_TRUE(std::holds_alternative<std::string>(parsed)) << name << "=" << value;
        EXPECT_EQ(std::get<std::string>(parsed), reason);
    }
}

} // namespace
} // namespace korin
