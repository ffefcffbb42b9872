#include "grading/inputs.h"

#include "machine/ascii.h"
#include "machine/diagnostic.h"

#include <array>
#include <charconv>

namespace korin {
namespace {

// In the order of InputName, because inputNamed casts the index found here to the enum.
constexpr std::array<std::string_view, 10> kInputNames = {"r0", "r1", "r2", "r3", "r4",
                                                          "r5", "r6", "pc", "z",  "c"};

} // namespace

std::optional<InputName> inputNamed(std::string_view name) {
    for (std::size_t n = 0; n < kInputNames.size(); ++n) {
        if (kInputNames[n] == name) {
            return static_cast<InputName>(n);
        }
    }
    return std::nullopt;
}

std::string_view inputName(InputName name) {
    return kInputNames[static_cast<std::size_t>(name)];
}

void applyInputs(const Inputs& inputs, Emulator& emulator) {
    LcdSurface& lcd = emulator.lcd();
    if (inputs.lcd) {
        for (std::size_t a = 0; a < LcdSurface::kPixelCount && a < inputs.lcd->size(); ++a) {
            lcd.store(static_cast<std::uint16_t>(a), (*inputs.lcd)[a]);
        }
    }
    for (const PixelInput& pixel : inputs.pixels) {
        lcd.store(pixel.address, pixel.grey);
    }
    Machine& machine = emulator.machine();
    for (const Assignment& assignment : inputs.assignments) {
        switch (assignment.name) {
        case InputName::pc:
            // A value of 0x1234 gives page 0x12 and PC 0x34.
            machine.progPage = assignment.value / kPageSize;
            machine.reg(kPC) = static_cast<Word>(assignment.value % kPageSize);
            break;
        case InputName::z:
            machine.zFlag = assignment.value != 0;
            break;
        case InputName::c:
            machine.cFlag = assignment.value != 0;
            break;
        default:
            // Only r0 to r6 get here; their enum values 0 to 6 serve as the register numbers.
            machine.reg(static_cast<int>(assignment.name)) = assignment.value;
            break;
        }
    }
}

std::optional<std::uint32_t> parseInputNumber(std::string_view text, std::uint32_t max) {
    int base = 10;
    if (text.starts_with("0x") || text.starts_with("0X")) {
        base = 16;
        text.remove_prefix(2);
    }
    std::uint32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    // "0x" alone leaves no text, "12a" stops before the end, and a number over 32 bits sets the
    // error.
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || value > max) {
        return std::nullopt;
    }
    return value;
}

std::string inputNumberText(std::uint32_t max) {
    return "a number from 0 to " + std::to_string(max) + " (decimal or 0x-hex)";
}

std::optional<bool> parseFlag(std::string_view text) {
    if (text == "1" || text == "true") {
        return true;
    }
    if (text == "0" || text == "false") {
        return false;
    }
    return std::nullopt;
}

std::variant<Assignment, std::string> parseAssignment(std::string_view name,
                                                      std::string_view value) {
    // In any case, as the assembler reads register names.
    const auto input = inputNamed(asciiLowerCase(name));
    if (!input) {
        return "unknown name " + inQuotes(name) + " (r0 to r6, pc, z or c)";
    }
    if (*input == InputName::z || *input == InputName::c) {
        if (const auto flag = parseFlag(value)) {
            return Assignment{*input, static_cast<std::uint16_t>(*flag ? 1 : 0)};
        }
        return "value " + inQuotes(value) + " is not 0, 1, true or false";
    }
    if (const auto number = parseInputNumber(value, 65535)) {
        return Assignment{*input, static_cast<std::uint16_t>(*number)};
    }
    return "value " + inQuotes(value) + " is not " + inputNumberText(65535);
}

} // namespace korin
