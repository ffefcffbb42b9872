/*
 * Checks the two renderings of a machine's state, display text and a JSON line, against exact
 * strings. The tests start from a reset machine and set registers, flags, page and memory
 * directly, so no program is assembled or run here.
 */
#include "cli/report.h"

#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace korin {
namespace {

class MachineReport : public testing::Test {
protected:
    MachineReport() { resetMachine(*machine); }
    std::unique_ptr<Machine> machine = std::make_unique<Machine>();
};

TEST_F(MachineReport, DisplayTextHasOneLinePerDisplayLine) {
    EXPECT_EQ(displayText(*machine, Base::decimal), "R0  0\nR1  0\nR2  0\nR3  0\nR4  0\nR5  0\n"
                                                    "R6  0\nPC  0\n Z = True\n C = False\n"
                                                    "ooo kcc i bbb aaa ddd\n"
                                                    "111 111 1 111 111 111\n");
    // The base changes only the register lines: 255 becomes 00FF, while the word at PC stays in
    // binary fields, so 0xC000 reads 110 000 0 000 000 000.
    machine->reg(3) = 255;
    machine->reg(kPC) = 1;
    machine->progMem[1] = 0xC000;
    machine->cFlag = true;
    machine->zFlag = false;
    EXPECT_EQ(displayText(*machine, Base::hexadecimal),
              "R0  0000\nR1  0000\nR2  0000\nR3  00FF\nR4  0000\nR5  0000\nR6  0000\nPC  0001\n"
              " Z = False\n C = True\nooo kcc i bbb aaa ddd\n110 000 0 000 000 000\n");
    EXPECT_NE(displayText(*machine, Base::binary).find("R3  0000000011111111\n"),
              std::string::npos);
}

TEST_F(MachineReport, JsonReportGivesTheStateAfterARun) {
    for (int r = 0; r < 8; ++r) {
        machine->reg(r) = static_cast<Word>(r * 1000);
    }
    machine->reg(kPC) = 3;
    machine->progPage = 1;
    // The line map is indexed by page * 256 + PC, so page 1 with PC 3 gives 259.
    machine->lineMap[259] = 12;
    machine->cFlag = true;
    EXPECT_EQ(jsonReport(*machine, {RunEnd::budget, 1000000}),
              R"({"registers":[0,1000,2000,3000,4000,5000,6000,3],"z":true,"c":true,"page":1,)"
              R"("steps":1000000,"outcome":"budget","line":12})"
              "\n");
    // Address 260 has no entry in the line map, so the line is reported as null.
    machine->reg(kPC) = 4;
    machine->zFlag = false;
    EXPECT_EQ(jsonReport(*machine, {RunEnd::illegal, 0}),
              R"({"registers":[0,1000,2000,3000,4000,5000,6000,4],"z":false,"c":true,"page":1,)"
              R"("steps":0,"outcome":"illegal","line":null})"
              "\n");
}

} // namespace
} // namespace korin
