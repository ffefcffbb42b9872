/*
 * Turns raw source lines into a small lower-case alphabet and reads tokens, registers and numbers
 * out of them. clean maps each byte through a table built at compile time, and getNext then cuts
 * tokens off the result as views, so the cleaned string must stay unchanged while its tokens are
 * in use. getReg and toNum lean on toNumDec for register numbers and shift counts. The number
 * readers report failure as -1, which cannot collide with a result because good values are never
 * negative.
 */
#include "assembler/scanner.h"

#include "machine/windows1252.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>

namespace korin {
namespace {

constexpr char kBlank = ' ';

constexpr unsigned char byteOf(char32_t c) {
    return static_cast<unsigned char>(windows1252::fromCodePoint(c));
}

constexpr unsigned char kCurrency = byteOf(U'¤'); // the octal prefix

// The capitals that clean lower-cases: the only ones whose small letters are in the alphabet.
constexpr std::u32string_view kCapitals = U"ABCDEFGHIJKLMNOPQRSTUVWXYZÆØÅ";
constexpr std::u32string_view kSmallLetters = U"abcdefghijklmnopqrstuvwxyzæøå";
constexpr std::u32string_view kOtherAllowed = U"0123456789#&-'/!%¤<\"";

// Every byte mapped in one step: lower-cased, then kept when it is in the alphabet, else blank.
constexpr std::array<char, 256> kCleanTable = [] {
    std::array<char, 256> table{};
    table.fill(kBlank);
    for (const std::u32string_view kept : {kSmallLetters, kOtherAllowed}) {
        for (const char32_t c : kept) {
            table[byteOf(c)] = static_cast<char>(byteOf(c));
        }
    }
    // Capitals map to the small letter at the same position, so both lists must keep the same
    // order.
    for (std::size_t n = 0; n < kCapitals.size(); ++n) {
        table[byteOf(kCapitals[n])] = static_cast<char>(byteOf(kSmallLetters[n]));
    }
    return table;
}();
static_assert(kCapitals.size() == kSmallLetters.size());

std::string_view trimBlanks(std::string_view text) {
    while (!text.empty() && text.front() == kBlank) {
        text.remove_prefix(1);
    }
    while (!text.empty() && text.back() == kBlank) {
        text.remove_suffix(1);
    }
    return text;
}

int baseOfPrefix(char c) {
    switch (static_cast<unsigned char>(c)) {
    case '"':
        return 256;
    case '&':
        return 16;
    case kCurrency:
        return 8;
    case '%':
        return 2;
    default:
        return 0;
    }
}

// The value of one digit in the base, or -1 when the character is no digit there.
int digitValue(unsigned char c, int base) {
    // The character's own byte is the digit, so none is refused: "ab" after the quote gives 97 *
    // 256 + 98 = 24930.
    if (base == 256) {
        return c;
    }
    int value = -1;
    if (c >= '0' && c <= '9') {
        value = c - '0';
    } else if (c >= 'a' && c <= 'f') {
        value = c - 'a' + 10;
    }
    // One test covers all the other bases: "8" in octal and "f" in decimal both reach their base
    // or pass it and give -1.
    return value < base ? value : -1;
}

constexpr std::int32_t kWordMax = 65535;

} // namespace

void clean(std::string_view line, std::string& cleaned) {
    std::size_t length = line.size();
    while (length > 0 && line[length - 1] == kBlank) {
        --length;
    }
    cleaned.assign(line.substr(0, length));
    for (char& c : cleaned) {
        c = kCleanTable[static_cast<unsigned char>(c)];
    }
}

std::string clean(std::string_view line) {
    std::string cleaned;
    clean(line, cleaned);
    return cleaned;
}

// Walks three positions: the token's start, its end and the start of the next token. Empty or
// all-blank text gives an empty token and an empty rest; "add r1" gives "add" and leaves "r1".
std::string_view getNext(std::string_view& text) {
    // Plain loops: tokens are a few characters long, too short for the library's searches.
    std::size_t start = 0;
    while (start < text.size() && text[start] == kBlank) {
        ++start;
    }
    std::size_t stop = start;
    while (stop < text.size() && text[stop] != kBlank) {
        ++stop;
    }
    std::size_t next = stop;
    while (next < text.size() && text[next] == kBlank) {
        ++next;
    }
    const std::string_view token = text.substr(start, stop - start);
    text = text.substr(next);
    return token;
}

std::int32_t getReg(std::string_view token) {
    if (token == "pc") {
        return 7;
    }
    if (token.empty() || token.front() != 'r') {
        return -1;
    }
    // toNumDec brings its own rules along: "r07" is register 7, and a lone "r" fails as an empty
    // number.
    const std::int32_t n = toNumDec(token.substr(1));
    return n >= 0 && n <= 7 ? n : -1;
}

std::int32_t toNumDec(std::string_view text) {
    text = trimBlanks(text);
    if (text.empty()) {
        return -1;
    }
    std::int64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return -1;
        }
        value = value * 10 + (c - '0');
        // Checked after each digit, so `value` is at most 2147483647 before the next
        // multiplication and the 64-bit sum cannot overflow.
        if (value > std::numeric_limits<std::int32_t>::max()) {
            return -1;
        }
    }
    return static_cast<std::int32_t>(value);
}

std::int32_t toNum(std::string_view token) {
    std::string_view text = trimBlanks(token);
    if (text.empty() || text.front() != '#') {
        return -1;
    }
    text.remove_prefix(1);
    if (text.empty()) {
        return -1;
    }
    int base = baseOfPrefix(text.front());
    if (base != 0) {
        text.remove_prefix(1);
    } else {
        base = 10;
    }

    bool negative = false;
    std::int32_t shift = 0;
    // The sign is looked for after the prefix, as in "#&-1f". A negative literal takes no shift:
    // this branch leaves any "<<" among the digits.
    if (!text.empty() && text.front() == '-') {
        if (text.size() == 1) {
            return -1;
        }
        negative = true;
        // A "<<" at the very start is not a shift but stays in the text: base 256 reads it as two
        // characters, the other bases refuse it.
        text.remove_prefix(1);
    } else if (const auto mark = text.find("<<"); mark != std::string_view::npos && mark > 0) {
        shift = toNumDec(text.substr(mark + 2));
        if (shift < 0) {
            return -1;
        }
        text = text.substr(0, mark);
    }

    // Rightmost digit first. The place value saturates just above the word range: a nonzero
    // digit there overflows at once, a zero digit adds nothing wherever it stands.
    std::int64_t value = 0;
    std::int64_t place = 1;
    for (auto it = text.rbegin(); it != text.rend(); ++it) {
        const int digit = digitValue(static_cast<unsigned char>(*it), base);
        if (digit < 0) {
            return -1;
        }
        // `digit` is at most 255 and `place` at most 65536, so the sum stays far inside 64 bits
        // before the range check.
        value += digit * place;
        if (value > kWordMax) {
            return -1;
        }
        // In decimal the places run 1, 10, 100, 1000, 10000 and then stay at 65536.
        place = std::min<std::int64_t>(place * base, kWordMax + 1);
    }

    if (negative) {
        // Two's complement in 16 bits: "#-1" gives 65535 and "#-65535" gives 1. Minus zero is
        // refused, as 65536 is no 16-bit word.
        return value == 0 ? -1 : static_cast<std::int32_t>(kWordMax + 1 - value);
    }
    // Zero returns before the shift limit is tested, so "#0<<99" is still 0.
    if (value == 0) {
        return 0;
    }
    // The count is tested first, which keeps the shift below the width of the type. "#1<<15" gives
    // 32768, while "#3<<15" would be 98304 and fails.
    if (shift >= 16 || (value << shift) > kWordMax) {
        return -1;
    }
    return static_cast<std::int32_t>(value << shift);
}

} // namespace korin
