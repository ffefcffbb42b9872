#include "machine/state_text.h"

#include <gtest/gtest.h>

namespace korin {
namespace {

TEST(StateText, HexAndBinaryDigits) {
    struct Case {
        std::int32_t value;
        const char* hex;
        const char* binary;
    };
    // Four hexadecimal and sixteen binary digits are expected whatever the value. For -17 the
    // hexadecimal steps are -17 & 15 = 15, -17 / 16 = -1, -1 & 15 = 15 and -1 / 16 = 0, hence
    // 00FF.
    static constexpr Case kCases[] = {
        {0, "0000", "0000000000000000"},
        {65535, "FFFF", "1111111111111111"},
        {4096, "1000", "0001000000000000"},
        {255, "00FF", "0000000011111111"},
        {0xA5C3, "A5C3", "1010010111000011"},
        {65536, "0000", "0000000000000000"}, // bits above the lowest 16 do not show
        {0x12345, "2345", "0010001101000101"},
        // Negative values go through the truncating steps: AND keeps the two's-complement
        // digit, the division then drops toward zero.
        {-1, "000F", "0000000000000001"},
        {-2, "000E", "0000000000000010"},
        {-17, "00FF", "0000000000010001"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(toHex(c.value), c.hex);
        EXPECT_EQ(toBin(c.value), c.binary);
    }
}

TEST(StateText, AWordInEachFormTheDebuggerShows) {
    struct Case {
        Word value;
        const char* dec;
        const char* hex;
        const char* bin;
        const char* signedDecimal;
        const char* grey;
    };
    static constexpr Case kCases[] = {
        {0, "0", "0000", "0000000000000000", "0", "0"},
        {255, "255", "00FF", "0000000011111111", "255", "255"},
        {65535, "65535", "FFFF", "1111111111111111", "-1", "255"},
        {32768, "32768", "8000", "1000000000000000", "-32768", "0"},
        {32767, "32767", "7FFF", "0111111111111111", "32767", "255"},
        {0x1234, "4660", "1234", "0001001000110100", "4660", "52"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(valueFormText(c.value, ValueForm::decimal), c.dec);
        EXPECT_EQ(valueFormText(c.value, ValueForm::hexadecimal), c.hex);
        EXPECT_EQ(valueFormText(c.value, ValueForm::binary), c.bin);
        EXPECT_EQ(valueFormText(c.value, ValueForm::signedDecimal), c.signedDecimal);
        EXPECT_EQ(valueFormText(c.value, ValueForm::grey), c.grey);
    }
}

TEST(StateText, RegisterLinesInEachBase) {
    Machine m;
    resetMachine(m);
    EXPECT_EQ(registerText(m, Base::decimal), "R0  0\r\nR1  0\r\nR2  0\r\nR3  0\r\nR4  0\r\n"
                                              "R5  0\r\nR6  0\r\nPC  0\r\n");
    m.reg(3) = 255;
    m.reg(kPC) = 10;
    m.reg(5) = 65535;
    EXPECT_EQ(registerText(m, Base::decimal), "R0  0\r\nR1  0\r\nR2  0\r\nR3  255\r\nR4  0\r\n"
                                              "R5  65535\r\nR6  0\r\nPC  10\r\n");
    EXPECT_EQ(registerText(m, Base::hexadecimal), "R0  0000\r\nR1  0000\r\nR2  0000\r\n"
                                                  "R3  00FF\r\nR4  0000\r\nR5  FFFF\r\n"
                                                  "R6  0000\r\nPC  000A\r\n");
    const std::string binary = registerText(m, Base::binary);
    EXPECT_NE(binary.find("R3  0000000011111111\r\n"), std::string::npos);
    // The PC line is the last 22 characters: 2 of name, 2 blanks, 16 digits and CR LF.
    EXPECT_EQ(binary.substr(binary.size() - 22), "PC  0000000000001010\r\n");
}

TEST(StateText, Flags) {
    Machine m;
    resetMachine(m);
    EXPECT_EQ(flagText(m), " Z = True\r\n C = False");
    m.zFlag = false;
    m.cFlag = true;
    EXPECT_EQ(flagText(m), " Z = False\r\n C = True");
}

TEST(StateText, InstructionAtPC) {
    Machine m;
    resetMachine(m);
    EXPECT_EQ(instructionText(m), "ooo kcc i bbb aaa ddd\r\n111 111 1 111 111 111");
    EXPECT_EQ(groupedBits(0b001'010'1'100'011'110), "001 010 1 100 011 110");

    // Page 1 and PC 3 select word 1 * 256 + 3 = 259.
    m.progMem[259] = 0x2A5C;
    m.progPage = 1;
    m.reg(kPC) = 3;
    EXPECT_EQ(instructionText(m), "ooo kcc i bbb aaa ddd\r\n001 010 1 001 011 100");

    // A page past the last shows the fill word, as execution fetches it.
    m.progMem.fill(0);
    // Memory holds only zeros by now, so the ones expected below cannot come from a stored word.
    m.progPage = 14;
    m.reg(kPC) = 0;
    EXPECT_EQ(instructionText(m), "ooo kcc i bbb aaa ddd\r\n111 111 1 111 111 111");
}

} // namespace
} // namespace korin
