#include "machine/instruction.h"

#include <gtest/gtest.h>
#include <string_view>

namespace korin {
namespace {

TEST(BitHelpers, BitsTakesTruncatingFields) {
    struct Case {
        std::int32_t value;
        int position;
        int count;
        std::int32_t expected;
    };
    static constexpr Case kCases[] = {
        {57344, 13, 3, 7},
        {65535, 6, 3, 7},
        {0x1234, 4, 8, 0x23},
        {0x1234, 0, 9, 0x34},
        // A negative value keeps its low bits only at position 0.
        {-1, 13, 3, 0},
        {-1, 0, 3, 7},
        {-1, 8, 8, 0},
        {-512, 1, 9, 0x100},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.value << " " << c.position << " " << c.count);
        EXPECT_EQ(bits(c.value, c.position, c.count), c.expected);
    }
    for (std::int32_t w = 0; w <= 65535; ++w) {
        ASSERT_EQ(bits(w, 0, 9), w & 511) << w;
    }
}

TEST(BitHelpers, FlagBinAndLsl) {
    EXPECT_FALSE(flag(0));
    EXPECT_TRUE(flag(65536));
    EXPECT_TRUE(flag(-5));

    struct Case {
        std::string_view text;
        std::int32_t expected;
    };
    static constexpr Case kBin[] = {
        {"", 0},
        {"   ", 0},
        {"2", 0},  // any character but "1" and the blank counts as a 0 digit
        {"12", 2}, //
        {"1 0000 0000 0000 0000", 65536},
        {"10000000000000000", 65536},
        {"11111111 11000000", 65472},
        {"111 000 0 000 000 000", 57344},
    };
    for (const Case& c : kBin) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(bin(c.text), c.expected);
    }
    // The accumulator wraps at 32 bits.
    EXPECT_EQ(bin("1 00000000 00000000 00000000 00000001"), 1);

    EXPECT_EQ(LSL(3, 9), 1536);
    EXPECT_EQ(LSL(0, 15), 0);
    EXPECT_EQ(LSL(7, 13), 57344);
}

// The fixed patterns, written in the binary of the instruction legend, hold the values that the
// encoder and the executor mean by them.
static_assert(pattern::kGroupOpcode == 0xE000);
static_assert(pattern::kBit10 == 0x0400);
static_assert(pattern::kSetFlags == 0x0800);
static_assert(pattern::kCondNe == 0x1000);
static_assert(pattern::kCondEq == 0x1400);
static_assert(pattern::kCondCc == 0x1800);
static_assert(pattern::kCondCs == 0x1C00);
static_assert(pattern::kKeepCondAndDest == 0x1C07);
static_assert(pattern::kImmediateBit == 0x0200);
static_assert(pattern::kMovOnes8 == 0xFF00);
static_assert(pattern::kMovOnes6 == 0xFFC0);
static_assert(pattern::kBit16 == 0x10000);

TEST(Fields, SplitAndJoin) {
    struct Case {
        Word word;
        Fields fields;
    };
    static constexpr Case kCases[] = {
        {65535, {7, 1, 3, 1, 7, 7, 7}}, // the fill word: group 7, conditional on C true
        {512, {0, 0, 0, 1, 0, 0, 0}},   // add r0, r0, immediate 0
        {0, {0, 0, 0, 0, 0, 0, 0}},
        {0b101'110'1'011'010'001, {5, 1, 2, 1, 3, 2, 1}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.word);
        EXPECT_EQ(splitFields(c.word), c.fields);
        EXPECT_EQ(joinFields(c.fields), c.word);
    }
    for (std::int32_t w = 0; w <= 65535; ++w) {
        ASSERT_EQ(joinFields(splitFields(w)), w);
    }
    // Each field is cut to its width.
    EXPECT_EQ(joinFields({.ooo = 9, .k = 2, .cc = 4, .i = 2, .bbb = 8, .aaa = 8, .ddd = 8}),
              0x2000);
}

} // namespace
} // namespace korin
