#include "debug/view_rows.h"

#include <gtest/gtest.h>

namespace korin {
namespace {

TEST(ProgramRows, ShowEachWordWithItsAddressDisassemblyAndLine) {
    Machine machine;
    resetMachine(machine);
    // Line 4 holds the branch at address 2.
    const AssemblyResult result =
        assemble("start mov r1 #5\nagain add r1 r1 #1\n\n b again\n org #5\n b start\n", machine);
    ASSERT_FALSE(result.error);
    const LabelNamer labels = labelNamer(result.labels);
    EXPECT_EQ(programRow(machine, 0, Base::decimal, labels),
              (ProgramRow{"0:0", "41001", "mov r1 #5", 1}));
    EXPECT_EQ(programRow(machine, 2, Base::hexadecimal, labels).address, "0:02");
    EXPECT_EQ(programRow(machine, 2, Base::decimal, labels).instruction, "b again");
    EXPECT_EQ(programRow(machine, 2, Base::decimal, labels).line, 4);
    const ProgramRow after = programRow(machine, 5, Base::binary, labels);
    EXPECT_EQ(after.address, "0:00000101");
    EXPECT_EQ(after.word.size(), 16U);
    EXPECT_EQ(after.instruction, "b start");
    EXPECT_EQ(after.line, 6);
    // Words of later pages show their page.
    machine.progMem[257] = 0x0200;
    EXPECT_EQ(programRow(machine, 257, Base::decimal, labels),
              (ProgramRow{"1:1", "512", "nop", 0}));
    // A word the program left out is the reset's fill word, with no line.
    EXPECT_EQ(programRow(machine, 3, Base::hexadecimal, labels),
              (ProgramRow{"0:03", "FFFF", disassemble(kFillWord), 0}));
    // So is a word of a page past the last, where PC may stand (the call stack shows it).
    EXPECT_EQ(programRow(machine, 200 * kPageSize + 3, Base::hexadecimal, labels),
              (ProgramRow{"200:03", "FFFF", disassemble(kFillWord), 0}));
}

TEST(ProgramRows, TheFirstOfTwoLabelsNamesTheirAddress) {
    const std::vector<LabelDefinition> labels{{"one", 4, 1}, {"two", 4, 2}, {"three", 9, 3}};
    const LabelNamer namer = labelNamer(labels);
    EXPECT_EQ(namer(4), "one");
    EXPECT_EQ(namer(9), "three");
    EXPECT_EQ(namer(5), "");
}

TEST(MemoryRows, WriteTheAddressValueAndGreyLevelInTheBase) {
    EXPECT_EQ(memoryRow(4096, 65535, 255, Base::decimal), (MemoryRow{"4096", "65535", "255"}));
    // The grey level is an argument of its own, not derived from the value: 65535 goes with 10
    // here.
    EXPECT_EQ(memoryRow(4096, 65535, 10, Base::hexadecimal), (MemoryRow{"1000", "FFFF", "0A"}));
    EXPECT_EQ(memoryRow(1, 2, 3, Base::binary),
              (MemoryRow{"0000000000000001", "0000000000000010", "00000011"}));
}

TEST(GoTo, TakesEveryLiteralOfTheAssemblerWithOrWithoutItsHash) {
    // The octal case is split in two because a hex escape would swallow the digits 17 as well; its
    // value is 1 * 8 + 7 = 15. Negative literals wrap to 16 bits, but 65536 is refused, as is text
    // with anything left over, like 12ab.
    const struct {
        const char* text;
        std::optional<Word> address;
    } cases[] = {
        {"4096", 4096},
        {"#4096", 4096},
        {"&1000", 4096},
        {"&FF", 255},
        {" %101 ", 5},
        {"\xA4"
         "17",
         15},
        {"1<<12", 4096},
        {"#-1", 65535},
        {"65535", 65535},
        {"65536", {}},
        {"", {}},
        {"   ", {}},
        {"r1", {}},
        {"&g", {}},
        {"12ab", {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parseAddress(c.text), c.address) << c.text;
    }
}

} // namespace
} // namespace korin
