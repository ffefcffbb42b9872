#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

namespace korin {

class Emulator;

/// The 256 x 256 grey LCD painted by data-memory stores, one byte a pixel. Data address a
/// belongs to column a AND 255 and row (a / 256) AND 255, so the pixels lie in address order.
class LcdSurface {
public:
    static constexpr int kWidth = 256;
    static constexpr int kHeight = 256;
    static constexpr std::size_t kPixelCount = static_cast<std::size_t>(kWidth) * kHeight;
    /// The grey level of a cleared pixel: the window background, white.
    static constexpr std::uint8_t kBackground = 255;
    /// Every pixel's grey level in address order (row-major).
    using Pixels = std::array<std::uint8_t, kPixelCount>;

    LcdSurface() { clear(); }

    void clear() {
        pixels_.fill(kBackground);
        ++generation_;
    }
    void store(std::uint16_t address, std::uint8_t grey) {
        pixels_[address] = grey;
        ++generation_;
    }
    std::uint8_t load(std::uint16_t address) const { return pixels_[address]; }
    /// Replaces every pixel with kWidth * kHeight row-major grey levels, as when the machine
    /// travels back to an earlier state.
    void assign(const std::uint8_t* pixels) {
        std::copy_n(pixels, pixels_.size(), pixels_.begin());
        ++generation_;
    }
    void assign(const Pixels& pixels) { assign(pixels.data()); }
    std::uint8_t pixel(int x, int y) const {
        return pixels_[static_cast<std::size_t>((y & 255) * kWidth + (x & 255))];
    }
    /// Row-major grey levels, kWidth bytes a row.
    const std::uint8_t* data() const { return pixels_.data(); }
    const Pixels& pixels() const { return pixels_; }
    /// Changes with every store and clear, so a view can tell cheaply whether to redraw.
    std::uint64_t generation() const { return generation_; }

private:
    // The batch runner paints through the raw pixels and adds its count of stores afterwards.
    friend class Emulator;

    Pixels pixels_{};
    std::uint64_t generation_ = 0;
};

} // namespace korin
