#pragma once

#include "assembler/assembled_program.h"
#include "grading/inputs.h"
#include "grading/test_file.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace korin {

/// A one-line error naming the option value, item or image that cannot be used.
struct InputError {
    std::string message;
};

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

/// The images of a test file: each read through `read` and decoded as lcdImage does.
LoadLcdImage lcdImageLoader(ReadFileBytes read);

} // namespace korin
