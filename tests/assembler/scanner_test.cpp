/*
 * Runs the scanner's text functions over tables of inputs and expected results. clean prepares a
 * source line, getNext splits a token off it, and getReg, toNumDec and toNum turn a token into a
 * number, with -1 for text they do not accept. The tests share no state, and a failing row is
 * named by its input through SCOPED_TRACE.
 */
#include "assembler/scanner.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <string>

namespace korin {
namespace {

struct TextCase {
    std::string in;
    std::string out;
};

TEST(Clean, LowerCasesTrimsAndBlanksOutsideTheAlphabet) {
    // Only spaces at the end are trimmed; leading ones stay. A character outside the alphabet
    // becomes one blank rather than vanishing, so "R1, R2" ends up with two blanks between the
    // registers.
    const TextCase cases[] = {
        {"  ADD R1, R2", "  add r1  r2"},
        {"\t", " "},             // trimmed before the tab became a blank
        {"add r1\t", "add r1 "}, // likewise at the end of a line
        {"    ", ""},
        {"", ""},
        {"x.y:z", "x y z"},
        {"LOOP: B LOOP", "loop  b loop"},
        {"mov r1 #\"A", "mov r1 #\"a"}, // a character literal is lower-cased too
        {"#&FF<<2 'x/y!%-", "#&ff<<2 'x/y!%-"},
        {"a\rb", "a b"}, // a lone CR is a character, not a line end
        // Windows-1252: Æ Ø Å become æ ø å, which are kept with ¤; other letters go.
        {"\xC6\xD8\xC5\xE6\xF8\xE5\xA4", "\xE6\xF8\xE5\xE6\xF8\xE5\xA4"},
        {"\xC0\x8A\xD7\xDF\xE9\xFF", "      "},
        {"(x)+[y];{z}=", " x   y   z  "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(clean(c.in), c.out);
    }
}

TEST(GetNext, TakesOneTokenAndTheBlanksAfterIt) {
    struct Case {
        std::string before;
        std::string token;
        std::string after;
    };
    const Case cases[] = {
        {"add r1 r2", "add", "r1 r2"}, {"  add", "add", ""}, {"add   ", "add", ""},
        {"a b  ", "a", "b  "},         {"   ", "", ""},      {"", "", ""},
        {"a   b c", "a", "b c"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.before);
        // getNext takes the view by reference and moves its start forward, so what is left in text
        // is the input for the next call. The string in the table is not changed.
        std::string_view text = c.before;
        EXPECT_EQ(getNext(text), c.token);
        EXPECT_EQ(text, c.after);
    }
}

struct ValueCase {
    std::string text;
    std::int32_t value;
};

TEST(GetReg, ReadsPcAndR0ToR7Only) {
    // pc and r7 are the same register, 7. The number 4294967297 is 2^32 + 1 and would pass for r1
    // if it wrapped at 32 bits. Upper case is refused here, since clean has already lowered it.
    const ValueCase cases[] = {
        {"pc", 7},  {"r0", 0},  {"r7", 7},   {"r07", 7},           {"r 1", 1},
        {"r", -1},  {"r8", -1}, {"r-1", -1}, {"pc1", -1},          {"", -1},
        {"PC", -1}, {"R1", -1}, {"x1", -1},  {"r99999999999", -1}, {"r4294967297", -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(getReg(c.text), c.value);
    }
}

TEST(ToNumDec, ReadsUnsignedDecimalUpToTheLargestInt) {
    // No sign is accepted, so -1 as a result cannot be mistaken for a number that was read.
    // Leading zeros do not count towards the size limit.
    const ValueCase cases[] = {
        {"", -1},
        {"   ", -1},
        {"007", 7},
        {" 42 ", 42},
        {"12a", -1},
        {"-1", -1},
        {"0", 0},
        {"2147483647", 2147483647},
        {"2147483648", -1},
        {"99999999999", -1},
        {"000000000000000000000012", 12},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(toNumDec(c.text), c.value);
    }
}

TEST(ToNum, ReadsLiteralsWithPrefixSignAndShift) {
    // Results fit 16 bits, and a minus gives the two's complement: #-1 is 65536 - 1 = 65535. Two
    // characters are packed high byte first, so "ab is 97 * 256 + 98 = 24930. The minus goes after
    // the prefix, and a shift is checked on its result: 3<<14 is 49152, but 4<<14 is 65536 and is
    // refused. The octal literals are split in two because a hex escape would otherwise swallow
    // the digits after it.
    const ValueCase cases[] = {
        {"#5", 5},
        {"#65535", 65535},
        {"#65536", -1},
        {"#00000000001", 1},
        {"#10000000000", -1},
        {"#&ff", 255},
        {"#&ffff", 65535},
        {"#&10000", -1},
        {"#&FF", -1},
        {"#%1010", 10},
        {"#%102", -1},
        {"#\xA4"
         "17",
         15},
        {"#\xA4"
         "8",
         -1},
        {"#\"a", 97},
        {"#\"ab", 24930},
        {"#\"abc", -1},
        {"#\"\xE6", 0xE6}, // a character is its Windows-1252 code, not a UTF-8 sequence
        {"#-1", 65535},
        {"#-65535", 1},
        {"#-65536", -1},
        {"#-0", -1},
        {"#&-1", 65535},
        {"#-&1", -1},
        {"#\"-a", 65439},
        {"#1<<3", 8},
        {"#1<<15", 32768},
        {"#1<<16", -1},
        {"#&ff<<8", 65280},
        {"#\"a<<1", 194},
        {"#0<<40", 0},
        {"#1<<", -1},
        {"#1<<<3", -1},
        {"#<<3", -1},
        {"#\"<<", 15420},
        {"#-1<<3", -1},
        {"#", -1},
        {"#-", -1},
        {"#&", 0},
        {"#%", 0},
        {"#\xA4", 0},
        {"#\"", 0},
        {"#&-", -1},
        {"5", -1},
        {" #7 ", 7},
        {"", -1},
        {"#0000000000000000000000000000005", 5},
        {"#1<<4294967296", -1},
        {"#1<<99999999999", -1},
        {"#0<<99999999999", -1}, // an unreadable count is refused even for zero
        {"#3<<14", 49152},
        {"#4<<14", -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(toNum(c.text), c.value);
    }
}

} // namespace
} // namespace korin
