#pragma once

#include <cstdint>
#include <string_view>

namespace korin {

/// A 16-bit machine value: instruction words, register contents, data-memory cells.
using Word = std::uint16_t;

/// The legend the instruction display prints above the grouped bits of a word.
inline constexpr std::string_view kFieldLegend = "ooo kcc i bbb aaa ddd";

/// Returns (value / 2^position) AND (2^count - 1), the division truncating toward zero.
/// For a value of 0 or more this is the unsigned field of `count` bits starting at `position`;
/// a negative value keeps its low bits only at position 0: bits(-1, 8, 8) is 0.
constexpr std::int32_t bits(std::int32_t value, int position, int count) {
    const std::int64_t quotient = std::int64_t{value} / (std::int64_t{1} << position);
    return static_cast<std::int32_t>(quotient & ((std::int64_t{1} << count) - 1));
}

/// True when the value is not zero.
constexpr bool flag(std::int32_t value) {
    return value != 0;
}

/// The value of a string of binary digits grouped by blanks: blanks are skipped, every other
/// character doubles the (wrapping, 32-bit) accumulator and a "1" then adds one.
constexpr std::int32_t bin(std::string_view text) {
    std::uint32_t value = 0;
    for (const char c : text) {
        if (c == ' ') {
            continue;
        }
        value = value * 2 + (c == '1' ? 1U : 0U);
    }
    return static_cast<std::int32_t>(value);
}

/// value * 2^count, used to place a field in a word.
constexpr std::int32_t LSL(std::int32_t value, int count) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(value) << count);
}

/// The opcode classes, bits 15-13 of a word.
enum class Opcode : std::uint8_t { add, sub, and_, orr, eor, mov, bcc, group };

/// The sub-operations of the group class (bits 8-6); 4 to 7 are illegal.
enum class GroupOp : std::uint8_t { ldr, str, shift, swap };

/// The condition codes (bits 11-10) of a conditional word.
enum class Condition : std::uint8_t { ne, eq, cc, cs };

/// The seven fields of an instruction word, legend "ooo kcc i bbb aaa ddd".
struct Fields {
    int ooo; ///< opcode class, bits 15-13
    int k;   ///< conditional, bit 12
    int cc;  ///< condition code or value bits, bits 11-10
    int i;   ///< immediate / link / sub-operation selector, bit 9
    int bbb; ///< first operand register or group sub-operation, bits 8-6
    int aaa; ///< second operand register or low immediate bits, bits 5-3
    int ddd; ///< destination (or stored) register, bits 2-0

    friend constexpr bool operator==(const Fields&, const Fields&) = default;
};

constexpr Fields splitFields(std::int32_t word) {
    return Fields{bits(word, 13, 3), bits(word, 12, 1), bits(word, 10, 2), bits(word, 9, 1),
                  bits(word, 6, 3),  bits(word, 3, 3),  bits(word, 0, 3)};
}

/// The word made of the seven fields, each cut to its width: the inverse of splitFields.
constexpr Word joinFields(const Fields& f) {
    return static_cast<Word>(LSL(f.ooo & 7, 13) | LSL(f.k & 1, 12) | LSL(f.cc & 3, 10) |
                             LSL(f.i & 1, 9) | LSL(f.bbb & 7, 6) | LSL(f.aaa & 7, 3) | (f.ddd & 7));
}

/// Fixed patterns shared by the encoder and the executor.
namespace pattern {
inline constexpr std::int32_t kGroupOpcode = bin("111 000 0 000 000 000");
inline constexpr std::int32_t kBit10 = bin("000 001 0 000 000 000");
inline constexpr std::int32_t kSetFlags = bin("000 010 0 000 000 000");
inline constexpr std::int32_t kCondNe = bin("000 100 0 000 000 000");
inline constexpr std::int32_t kCondEq = bin("000 101 0 000 000 000");
inline constexpr std::int32_t kCondCc = bin("000 110 0 000 000 000");
inline constexpr std::int32_t kCondCs = bin("000 111 0 000 000 000");
inline constexpr std::int32_t kKeepCondAndDest = bin("0001110000000111");
inline constexpr std::int32_t kImmediateBit = bin("0000001000000000");
inline constexpr std::int32_t kMovOnes8 = bin("11111111 00000000");
inline constexpr std::int32_t kMovOnes6 = bin("11111111 11000000");
inline constexpr std::int32_t kBit16 = bin("1 0000 0000 0000 0000");
} // namespace pattern

} // namespace korin
