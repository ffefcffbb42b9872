#pragma once

#include "emulator/emulator.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace korin {

/// What `--set` and a test case's `given` may set: a register of the current bank, or a flag.
enum class InputName : std::uint8_t { r0, r1, r2, r3, r4, r5, r6, pc, z, c };

/// The name of r0 to r6, pc, z or c, or nothing for any other text.
std::optional<InputName> inputNamed(std::string_view name);

/// "r0" to "r6", "pc", "z" or "c".
std::string_view inputName(InputName name);

/// A register or flag value put in place before the first word runs. Setting pc sets the
/// address of the first word as a write to PC does: page value / 256, PC value AND 255.
struct Assignment {
    InputName name;
    std::uint16_t value; ///< 0-65535 for a register, 0 or 1 for a flag
    friend bool operator==(const Assignment&, const Assignment&) = default;
};

/// A grey level put on the LCD pixel of a data address before the first word runs.
struct PixelInput {
    std::uint16_t address;
    std::uint8_t grey;
    friend bool operator==(const PixelInput&, const PixelInput&) = default;
};

/// A 256 x 256 grey image, row-major, one byte a pixel, as the LCD holds it.
using LcdPixels = std::vector<std::uint8_t>;

/// A program's inputs, applied in this order: the LCD image, the pixels, the assignments.
struct Inputs {
    std::optional<LcdPixels> lcd;
    std::vector<PixelInput> pixels;
    std::vector<Assignment> assignments;
};

void applyInputs(const Inputs& inputs, Emulator& emulator);

/// A number as the inputs write it: decimal or 0x-hexadecimal, at most `max`.
std::optional<std::uint32_t> parseInputNumber(std::string_view text, std::uint32_t max);

/// What parseInputNumber takes, for messages: "a number from 0 to 255 (decimal or 0x-hex)".
std::string inputNumberText(std::uint32_t max);

/// The value of a flag: 0, 1, true or false.
std::optional<bool> parseFlag(std::string_view text);

/// A register or flag set to a value written as text, as `--set NAME=VALUE` and a debugger's
/// `given` take it: the name in any case, a register's value as parseInputNumber reads it (at
/// most 65535), a flag's as parseFlag does; or what is wrong, naming the faulty part ("unknown
/// name 'r9' (r0 to r6, pc, z or c)", "value '-1' is not a number from 0 to 65535 ...").
std::variant<Assignment, std::string> parseAssignment(std::string_view name,
                                                      std::string_view value);

} // namespace korin
