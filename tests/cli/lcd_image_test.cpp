/*
 * Paints a few pixels on an LcdSurface and checks that its PGM and PNG encodings hold the same 256
 * x 256 grey picture. The PGM bytes are compared directly, while the PNG is decoded again through
 * libpng.
 */
#include "cli/lcd_image.h"

#include <gtest/gtest.h>
#include <memory>
#include <png.h>
#include <vector>

namespace korin {
namespace {

constexpr std::string_view kPgmHeader = "P5\n256 256\n255\n";

/// An LCD with a few pixels painted where a row-order or column-order mix-up would show.
std::unique_ptr<LcdSurface> paintedLcd() {
    auto lcd = std::make_unique<LcdSurface>();
    lcd->store(0x0000, 0);
    // An address is row * 256 + column, so 0x0102 is column 2 of row 1. Swapping the two would
    // move it to column 1 of row 2, which the PGM test expects to be background.
    lcd->store(0x0102, 77);
    lcd->store(0xFFFF, 128);
    return lcd;
}

TEST(PgmImage, HoldsTheHeaderAndThePixelsInRowOrder) {
    const auto lcd = paintedLcd();
    const std::string image = pgmImage(*lcd);
    ASSERT_EQ(image.size(), kPgmHeader.size() + 65536);
    EXPECT_EQ(image.substr(0, kPgmHeader.size()), kPgmHeader);
    const auto pixel = [&](int x, int y) {
        return static_cast<std::uint8_t>(
            image[kPgmHeader.size() + static_cast<std::size_t>(y * 256 + x)]);
    };
    EXPECT_EQ(pixel(0, 0), 0);
    EXPECT_EQ(pixel(2, 1), 77);
    EXPECT_EQ(pixel(1, 2), LcdSurface::kBackground);
    EXPECT_EQ(pixel(255, 255), 128);
}

TEST(PngImage, DecodesToTheSamePixels) {
    const auto lcd = paintedLcd();
    const PngImage png = pngImage(*lcd);
    ASSERT_FALSE(png.failure) << *png.failure;

    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    ASSERT_NE(png_image_begin_read_from_memory(&image, png.bytes.data(), png.bytes.size()), 0);
    EXPECT_EQ(image.width, 256U);
    EXPECT_EQ(image.height, 256U);
    EXPECT_EQ(image.format, PNG_FORMAT_GRAY);
    image.format = PNG_FORMAT_GRAY;
    std::vector<std::uint8_t> pixels(65536);
    // A row stride of 0 lets libpng pack the rows without gaps, as the surface holds them.
    ASSERT_NE(png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr), 0);
    EXPECT_TRUE(std::equal(pixels.begin(), pixels.end(), lcd->data()));
}

} // namespace
} // namespace korin
