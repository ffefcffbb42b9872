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

/// The value of `--set NAME=VALUE`, or a usage diagnostic naming the value and what is wrong.
std::variant<Assignment, Diagnostic> parseSetOption(std::string_view text);

/// The value of `--pixel ADDR=GREY`, or a usage diagnostic as parseSetOption gives.
std::variant<PixelInput, Diagnostic> parsePixelOption(std::string_view text);

/// The LCD picture in a PNG file (any bit depth and colour type, converted to 8-bit grey, what
/// is transparent laid over the LCD's white) or a binary PGM file (P5, any maximum value), or
/// why it cannot be one (no such image, not 256 x 256 pixels): badContent naming `file`.
std::variant<LcdPixels, Diagnostic> lcdImage(std::string_view bytes, std::string_view file);

/// The images of a test file: each read through `read` and decoded as lcdImage does.
LoadLcdImage lcdImageLoader(ReadFileBytes read);

} // namespace korin
