#pragma once

#include "emulator/lcd_surface.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace korin {

/// The LCD as a binary PGM (P5) file: 256 x 256 pixels, 8-bit grey, rows top to bottom.
std::string pgmImage(const LcdSurface& lcd);

/// A PNG file of the LCD's size.
struct PngImage {
    std::string bytes;
    std::optional<std::string> failure; ///< libpng's reason when it could not encode
};

/// The LCD as an 8-bit grey PNG file.
PngImage pngImage(const LcdSurface& lcd);

/// kWidth x kHeight pixels, row-major, three bytes (red, green, blue) a pixel, as a PNG file.
PngImage rgbPngImage(std::span<const std::uint8_t> rgb);

} // namespace korin
