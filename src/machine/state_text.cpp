#include "machine/state_text.h"

#include <array>
#include <string_view>

namespace korin {
namespace {

// Fills the text from the last digit backwards, so small values keep leading zeros and digits
// beyond `count` are dropped. The mask picks a digit only because `radix` is a power of two. 300
// in base 16 yields 12, 2, 1, 0, hence "012C".
std::string digits(std::int32_t value, int count, std::int32_t radix, std::string_view alphabet) {
    std::string result(static_cast<std::size_t>(count), '0');
    for (int n = count - 1; n >= 0; --n) {
        result[static_cast<std::size_t>(n)] =
            alphabet[static_cast<std::size_t>(value & (radix - 1))];
        value /= radix;
    }
    return result;
}

std::string_view flagName(bool value) {
    return value ? "True" : "False";
}

} // namespace

std::string toHex(std::int32_t value) {
    return digits(value, 4, 16, "0123456789ABCDEF");
}

std::string toBin(std::int32_t value) {
    return digits(value, 16, 2, "01");
}

std::string valueText(std::int32_t value, Base base) {
    switch (base) {
    case Base::hexadecimal:
        return toHex(value);
    case Base::binary:
        return toBin(value);
    case Base::decimal:
        break;
    }
    return std::to_string(value);
}

std::string byteText(std::int32_t value, Base base) {
    switch (base) {
    case Base::hexadecimal:
        // Drops the upper byte's digits: 255 is "00FF" and gives "FF".
        return toHex(value).substr(2);
    case Base::binary:
        return toBin(value).substr(8);
    case Base::decimal:
        break;
    }
    return std::to_string(value);
}

std::string valueFormText(Word value, ValueForm form) {
    switch (form) {
    case ValueForm::decimal:
        return valueText(value, Base::decimal);
    case ValueForm::hexadecimal:
        return valueText(value, Base::hexadecimal);
    case ValueForm::binary:
        return valueText(value, Base::binary);
    case ValueForm::signedDecimal:
        return std::to_string(static_cast<std::int16_t>(value));
    case ValueForm::grey:
        break;
    }
    return std::to_string(value & 0xFF);
}

std::string registerText(const Machine& machine, Base base) {
    std::string text;
    for (int r = 0; r < 8; ++r) {
        const Word value = machine.reg(r);
        if (r == kPC) {
            text += "PC";
        } else {
            text += 'R';
            text += static_cast<char>('0' + r);
        }
        text += "  ";
        text += valueText(value, base);
        text += "\r\n";
    }
    return text;
}

std::string flagText(const Machine& machine) {
    std::string text = " Z = ";
    text += flagName(machine.zFlag);
    text += "\r\n C = ";
    text += flagName(machine.cFlag);
    return text;
}

std::string groupedBits(Word word) {
    // Running digit counts, not group widths; 16 is absent so that no blank ends the text.
    static constexpr std::array<int, 5> kBlankAfter{3, 6, 7, 10, 13};
    const std::string plain = toBin(word);
    std::string text;
    std::size_t next = 0;
    for (std::size_t n = 0; n < plain.size(); ++n) {
        text += plain[n];
        // The bound is tested first because `next` reaches 5 with three digits still to come.
        if (next < kBlankAfter.size() && n + 1 == static_cast<std::size_t>(kBlankAfter[next])) {
            text += ' ';
            ++next;
        }
    }
    return text;
}

std::string instructionText(const Machine& machine) {
    std::string text{kFieldLegend};
    text += "\r\n";
    text += groupedBits(machine.wordAtPC());
    return text;
}

} // namespace korin
