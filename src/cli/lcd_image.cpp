#include "cli/lcd_image.h"

#include <png.h>

namespace korin {
namespace {

/// `pixels` in libpng's `format`, kWidth x kHeight of them, row-major.
PngImage encodePng(const std::uint8_t* pixels, png_uint_32 format) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = LcdSurface::kWidth;
    image.height = LcdSurface::kHeight;
    image.format = format;
    // A first call with no buffer gives the size the encoded file needs.
    png_alloc_size_t size = 0;
    if (png_image_write_to_memory(&image, nullptr, &size, 0, pixels, 0, nullptr) == 0) {
        return {{}, image.message};
    }
    PngImage result;
    result.bytes.resize(size);
    if (png_image_write_to_memory(&image, result.bytes.data(), &size, 0, pixels, 0, nullptr) == 0) {
        return {{}, image.message};
    }
    result.bytes.resize(size);
    return result;
}

} // namespace

std::string pgmImage(const LcdSurface& lcd) {
    std::string image = "P5\n" + std::to_string(LcdSurface::kWidth) + " " +
                        std::to_string(LcdSurface::kHeight) + "\n255\n";
    image.append(reinterpret_cast<const char*>(lcd.data()), LcdSurface::kPixelCount);
    return image;
}

PngImage pngImage(const LcdSurface& lcd) {
    return encodePng(lcd.data(), PNG_FORMAT_GRAY);
}

PngImage rgbPngImage(std::span<const std::uint8_t> rgb) {
    return encodePng(rgb.data(), PNG_FORMAT_RGB);
}

} // namespace korin
