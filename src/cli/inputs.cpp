#include "cli/inputs.h"

#include "machine/diagnostic.h"

#include <charconv>
#include <png.h>

namespace korin {
namespace {

std::string quoted(std::string_view text) {
    return std::string("'").append(printableName(text)).append("'");
}

/// NAME=VALUE split at the first "=", or nothing without one.
std::optional<std::pair<std::string_view, std::string_view>> split(std::string_view text) {
    const auto equals = text.find('=');
    if (equals == std::string_view::npos) {
        return std::nullopt;
    }
    return std::pair{text.substr(0, equals), text.substr(equals + 1)};
}

std::string rangeText(std::uint32_t max) {
    return "a number from 0 to " + std::to_string(max) + " (decimal or 0x-hex)";
}

Diagnostic optionError(std::string_view option, std::string_view text, std::string_view what) {
    return {DiagnosticKind::usage,
            {},
            0,
            std::string(option).append(" ").append(quoted(text)).append(": ").append(what)};
}

bool isPng(std::string_view bytes) {
    return bytes.size() >= 8 &&
           png_sig_cmp(reinterpret_cast<png_const_bytep>(bytes.data()), 0, 8) == 0;
}

std::string sizeText(std::uint64_t width, std::uint64_t height) {
    return std::to_string(width) + " x " + std::to_string(height) + " pixels, not " +
           std::to_string(LcdSurface::kWidth) + " x " + std::to_string(LcdSurface::kHeight);
}

/// The state libpng's callbacks share: the bytes still to read and the first error.
struct PngSource {
    std::string_view bytes;
    std::string error;
};

void pngRead(png_structp png, png_bytep data, png_size_t length) {
    auto* source = static_cast<PngSource*>(png_get_io_ptr(png));
    if (length > source->bytes.size()) {
        png_error(png, "the file ends early");
    }
    source->bytes.copy(reinterpret_cast<char*>(data), length);
    source->bytes.remove_prefix(length);
}

void pngFail(png_structp png, png_const_charp message) {
    static_cast<PngSource*>(png_get_error_ptr(png))->error = message;
    png_longjmp(png, 1);
}

void pngIgnoreWarning(png_structp, png_const_charp) {}

/// The grey level of every pixel as the file holds it, with no gamma correction, so that the
/// levels a test expects are the levels its image file has. Palettes, low bit depths and
/// colour are expanded and turned grey; 16-bit samples are scaled; transparent parts are laid
/// over the LCD's white.
std::variant<LcdPixels, std::string> decodePng(std::string_view bytes) {
    PngSource source{bytes, {}};
    png_structp png =
        png_create_read_struct(PNG_LIBPNG_VER_STRING, &source, pngFail, pngIgnoreWarning);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    if (info == nullptr) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return std::string("out of memory");
    }
    // Grey and alpha, two bytes a pixel at most; sized before the jump point, as libpng's
    // errors return there past everything made after it.
    std::vector<std::uint8_t> samples(LcdSurface::kPixelCount * 2);
    std::vector<png_bytep> rows(LcdSurface::kHeight);
    std::size_t channels = 0;
    if (setjmp(png_jmpbuf(png)) != 0) {
        png_destroy_read_struct(&png, &info, nullptr);
        return std::string("unreadable PNG image: ").append(source.error);
    }
    png_set_read_fn(png, &source, pngRead);
    png_read_info(png, info);
    const png_uint_32 width = png_get_image_width(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    if (width != LcdSurface::kWidth || height != LcdSurface::kHeight) {
        png_destroy_read_struct(&png, &info, nullptr);
        return sizeText(width, height);
    }
    const png_byte colourType = png_get_color_type(png, info);
    png_set_expand(png); // palette to colour, 1-4 bit grey to 8 bits, tRNS to alpha
    png_set_scale_16(png);
    if ((colourType & PNG_COLOR_MASK_COLOR) != 0) {
        png_set_rgb_to_gray_fixed(png, PNG_ERROR_ACTION_NONE, -1, -1);
    }
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    channels = png_get_channels(png, info);
    for (std::size_t y = 0; y < rows.size(); ++y) {
        rows[y] = samples.data() + y * LcdSurface::kWidth * channels;
    }
    png_read_image(png, rows.data());
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);

    LcdPixels pixels(LcdSurface::kPixelCount);
    for (std::size_t n = 0; n < LcdSurface::kPixelCount; ++n) {
        const unsigned grey = samples[n * channels];
        const unsigned alpha = channels == 2 ? samples[n * 2 + 1] : 255;
        pixels[n] = static_cast<std::uint8_t>((grey * alpha + 255 * (255 - alpha) + 127) / 255);
    }
    return pixels;
}

/// Reads the header fields of a binary PGM file: blanks and "#" comments between them.
class PgmHeader {
public:
    explicit PgmHeader(std::string_view bytes) : bytes_(bytes) {}

    std::optional<std::uint32_t> number() {
        skipSpaceAndComments();
        const char* begin = bytes_.data() + position_;
        std::uint32_t value = 0;
        const auto [end, error] = std::from_chars(begin, bytes_.data() + bytes_.size(), value);
        if (error != std::errc() || end == begin) {
            return std::nullopt;
        }
        position_ += static_cast<std::size_t>(end - begin);
        return value;
    }

    /// After the maximum value exactly one blank, then the pixels.
    std::optional<std::string_view> pixels() {
        if (position_ >= bytes_.size() || !isSpace(bytes_[position_])) {
            return std::nullopt;
        }
        return bytes_.substr(position_ + 1);
    }

private:
    static bool isSpace(char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
    }

    void skipSpaceAndComments() {
        while (position_ < bytes_.size()) {
            if (isSpace(bytes_[position_])) {
                ++position_;
            } else if (bytes_[position_] == '#') {
                const auto end = bytes_.find('\n', position_);
                position_ = end == std::string_view::npos ? bytes_.size() : end;
            } else {
                break;
            }
        }
    }

    std::string_view bytes_;
    std::size_t position_ = 2; // after "P5"
};

std::variant<LcdPixels, std::string> decodePgm(std::string_view bytes) {
    PgmHeader header(bytes);
    const auto width = header.number();
    const auto height = header.number();
    const auto maxValue = header.number();
    const auto data = header.pixels();
    if (!width || !height || !maxValue || !data || *maxValue == 0 || *maxValue > 65535) {
        return std::string("unreadable PGM image: bad header");
    }
    if (*width != LcdSurface::kWidth || *height != LcdSurface::kHeight) {
        return sizeText(*width, *height);
    }
    const std::size_t bytesPerPixel = *maxValue > 255 ? 2 : 1;
    if (data->size() < LcdSurface::kPixelCount * bytesPerPixel) {
        return std::string("unreadable PGM image: fewer pixels than its size");
    }
    LcdPixels pixels(LcdSurface::kPixelCount);
    for (std::size_t n = 0; n < LcdSurface::kPixelCount; ++n) {
        std::uint32_t value = static_cast<unsigned char>((*data)[n * bytesPerPixel]);
        if (bytesPerPixel == 2) {
            value = value << 8 | static_cast<unsigned char>((*data)[n * 2 + 1]);
        }
        // Scaled to 0-255, rounded; a larger value than the maximum counts as the maximum.
        value = std::min(value, *maxValue);
        pixels[n] = static_cast<std::uint8_t>((value * 255 + *maxValue / 2) / *maxValue);
    }
    return pixels;
}

} // namespace

std::optional<bool> parseFlag(std::string_view text) {
    if (text == "1" || text == "true") {
        return true;
    }
    if (text == "0" || text == "false") {
        return false;
    }
    return std::nullopt;
}

std::variant<Assignment, Diagnostic> parseSetOption(std::string_view text) {
    constexpr std::string_view option = "--set";
    const auto parts = split(text);
    if (!parts) {
        return optionError(option, text, "not NAME=VALUE");
    }
    const auto [name, value] = *parts;
    const auto input = inputNamed(name);
    if (!input) {
        return optionError(option, text,
                           "unknown name " + quoted(name) + " (r0 to r6, pc, z or c)");
    }
    if (*input == InputName::z || *input == InputName::c) {
        if (const auto flag = parseFlag(value)) {
            return Assignment{*input, static_cast<std::uint16_t>(*flag ? 1 : 0)};
        }
        return optionError(option, text, "value " + quoted(value) + " is not 0, 1, true or false");
    }
    if (const auto number = parseInputNumber(value, 65535)) {
        return Assignment{*input, static_cast<std::uint16_t>(*number)};
    }
    return optionError(option, text, "value " + quoted(value) + " is not " + rangeText(65535));
}

std::variant<PixelInput, Diagnostic> parsePixelOption(std::string_view text) {
    constexpr std::string_view option = "--pixel";
    const auto parts = split(text);
    if (!parts) {
        return optionError(option, text, "not ADDR=GREY");
    }
    const auto [addressText, greyText] = *parts;
    const auto address = parseInputNumber(addressText, 65535);
    if (!address) {
        return optionError(option, text,
                           "address " + quoted(addressText) + " is not " + rangeText(65535));
    }
    const auto grey = parseInputNumber(greyText, 255);
    if (!grey) {
        return optionError(option, text,
                           "grey level " + quoted(greyText) + " is not " + rangeText(255));
    }
    return PixelInput{static_cast<std::uint16_t>(*address), static_cast<std::uint8_t>(*grey)};
}

std::variant<LcdPixels, Diagnostic> lcdImage(std::string_view bytes, std::string_view file) {
    std::variant<LcdPixels, std::string> decoded =
        isPng(bytes)              ? decodePng(bytes)
        : bytes.starts_with("P5") ? decodePgm(bytes)
                                  : std::string("not a PNG or binary PGM image");
    if (auto* reason = std::get_if<std::string>(&decoded)) {
        return Diagnostic{DiagnosticKind::badContent, std::string(file), 0, *reason};
    }
    return std::get<LcdPixels>(std::move(decoded));
}

LoadLcdImage lcdImageLoader(ReadFileBytes read) {
    return [read = std::move(read)](
               const std::filesystem::path& file) -> std::variant<LcdPixels, Diagnostic> {
        FileBytes content = read(file);
        if (auto* failure = std::get_if<Diagnostic>(&content)) {
            return std::move(*failure);
        }
        return lcdImage(std::get<std::string>(content), file.string());
    };
}

} // namespace korin
