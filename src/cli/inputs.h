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

/// A one-line error naming the option value, item or image that cannot be used.
struct InputError {
    std::string message;
};

/// A number as the inputs write it: decimal or 0x-hexadecimal, at most `max`.
std::optional<std::uint32_t> parseInputNumber(std::string_view text, std::uint32_t max);

/// The value of a flag: 0, 1, true or false.
std::optional<bool> parseFlag(std::string_view text);

/// The value of `--set NAME=VALUE`.
std::variant<Assignment, InputError> parseSetOption(std::string_view text);

/// The value of `--pixel ADDR=GREY`.
std::variant<PixelInput, InputError> parsePixelOption(std::string_view text);

/// The LCD picture in a PNG file (any bit depth and colour type, converted to 8-bit grey, what
/// is transparent laid over the LCD's white) or a binary PGM file (P5, any maximum value), or
/// why it cannot be one (no such image, not 256 x 256 pixels). The message names `file`.
std::variant<LcdPixels, InputError> lcdImage(std::string_view bytes, std::string_view file);

} // namespace korin
