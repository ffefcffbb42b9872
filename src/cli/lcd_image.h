#pragma once

#include "emulator/lcd_surface.h"

#include <optional>
#include <string>

namespace korin {

/// The LCD as a binary PGM (P5) file: 256 x 256 pixels, 8-bit grey, rows top to bottom.
std::string pgmImage(const LcdSurface& lcd);

/// The LCD as an 8-bit grey PNG file.
struct PngImage {
    std::string bytes;
    std::optional<std::string> failure; ///< libpng's reason when it could not encode
};

PngImage pngImage(const LcdSurface& lcd);

} // namespace korin
