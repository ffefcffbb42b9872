#include "cli/inputs.h"

#include "machine/diagnostic.h"

#include <algorithm>
#include <charconv>
#include <png.h>

namespace korin {
namespace {

/// NAME=VALUE split at the first "=", or nothing without one.
std::optional<std::pair<std::string_view, std::string_view>> split(std::string_view text) {
    const auto equals = text.find('=');
    if (equals == std::string_view::npos) {
        return std::nullopt;
    }
    return std::pair{text.substr(0, equals), text.substr(equals + 1)};
}

Diagnostic optionError(std::string_view option, std::string_view text, std::string_view what) {
    return {DiagnosticKind::usage,
            {},
            0,
            std::string(option).append(" ").append(inQuotes(text)).append(": ").append(what)};
}

bool isPng(std::string_view bytes) {
    return bytes.size() >= 8 &&
           png_sig_cmp(reinterpret_cast<png_const_bytep>(bytes.data()), 0, 8) == 0;
}

std::string sizeText(std::uint64_t width, std::uint64_t height) {
    return std::to_string(width) + " x " + std::to_string(height) + " pixels, not " +
           std::to_string(LcdSurface::kWidth) + " x " + std::to_string(LcdSurface::kHeight);
}

/// Bytes handed to libpng at a time. Each piece inflates to at most about a thousand times its
/// size, so once the rows are complete at most a few megabytes more can have been inflated.
constexpr std::size_t kPngPiece = 4096;

/// What libpng's callbacks share while a PNG is read piece by piece: the rows as they come and
/// why reading stopped.
struct PngReading {
    /// The palette indexes of an indexed image, one byte a pixel, instead of grey levels.
    bool indexes = false;
    std::vector<std::uint8_t> samples; ///< grey and alpha, two bytes a pixel at most
    std::size_t channels = 0;
    int paletteSize = 0; ///< colours in the palette of an indexed image, else 0
    int passes = 1;
    bool complete = false; ///< every row of every pass is in
    std::optional<std::string> wrongSize;
    std::string error;
};

PngReading& readingOf(png_structp png) {
    return *static_cast<PngReading*>(png_get_progressive_ptr(png));
}

void pngFail(png_structp png, png_const_charp message) {
    static_cast<PngReading*>(png_get_error_ptr(png))->error = message;
    png_longjmp(png, 1);
}

void pngIgnoreWarning(png_structp, png_const_charp) {}

/// The header has been read: checks the size and sets the conversion to grey.
void pngHeader(png_structp png, png_infop info) {
    PngReading& reading = readingOf(png);
    const png_uint_32 width = png_get_image_width(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    if (width != LcdSurface::kWidth || height != LcdSurface::kHeight) {
        reading.wrongSize = sizeText(width, height);
        png_longjmp(png, 1);
    }
    const png_byte colourType = png_get_color_type(png, info);
    if (colourType == PNG_COLOR_TYPE_PALETTE) {
        png_colorp palette = nullptr;
        png_get_PLTE(png, info, &palette, &reading.paletteSize);
    }
    if (reading.indexes) {
        png_set_packing(png); // 1-4 bit indexes to a byte each
    } else {
        png_set_expand(png); // palette to colour, 1-4 bit grey to 8 bits, tRNS to alpha
        png_set_scale_16(png);
        if ((colourType & PNG_COLOR_MASK_COLOR) != 0) {
            png_set_rgb_to_gray_fixed(png, PNG_ERROR_ACTION_NONE, -1, -1);
        }
    }
    reading.passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    reading.channels = png_get_channels(png, info);
}

/// One row of one pass: combined into the image, interlaced or not.
void pngRow(png_structp png, png_bytep row, png_uint_32 number, int pass) {
    PngReading& reading = readingOf(png);
    if (number >= LcdSurface::kHeight) {
        return;
    }
    png_progressive_combine_row(
        png, reading.samples.data() + number * LcdSurface::kWidth * reading.channels, row);
    if (pass == reading.passes - 1 && number == LcdSurface::kHeight - 1) {
        reading.complete = true;
        // Nothing after the last row is read, however much compressed data follows it.
        png_longjmp(png, 1);
    }
}

/// Reads the rows of a PNG, handing libpng the bytes piece by piece, and stops once they are
/// complete: the chunks after them are never looked at. Ancillary chunks other than
/// transparency are skipped unread, so a compressed text or profile cannot inflate either.
/// Gives the reason when the rows cannot be had.
std::optional<std::string> readPng(std::string_view bytes, PngReading& reading) {
    png_structp png =
        png_create_read_struct(PNG_LIBPNG_VER_STRING, &reading, pngFail, pngIgnoreWarning);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    if (info == nullptr) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return "out of memory";
    }
    // Sized before the jump point, as libpng's errors return there past everything made after
    // it.
    reading.samples.resize(LcdSurface::kPixelCount * 2);
    // The last row and every error return here.
    if (setjmp(png_jmpbuf(png)) == 0) {
        png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
        png_set_progressive_read_fn(png, &reading, pngHeader, pngRow, nullptr);
        while (!bytes.empty()) {
            const std::size_t piece = std::min(bytes.size(), kPngPiece);
            png_process_data(png, info,
                             reinterpret_cast<png_bytep>(const_cast<char*>(bytes.data())), piece);
            bytes.remove_prefix(piece);
        }
        reading.error = "the file ends early";
    }
    png_destroy_read_struct(&png, &info, nullptr);
    if (reading.wrongSize) {
        return *reading.wrongSize;
    }
    if (!reading.complete) {
        return std::string("unreadable PNG image: ").append(reading.error);
    }
    return std::nullopt;
}

/// The grey level of every pixel as the file holds it, with no gamma correction, so that the
/// levels a test expects are the levels its image file has. Palettes, low bit depths and
/// colour are expanded and turned grey; 16-bit samples are scaled; transparent parts are laid
/// over the LCD's white. An index past the palette is an error, not black.
std::variant<LcdPixels, std::string> decodePng(std::string_view bytes) {
    PngReading reading;
    if (auto error = readPng(bytes, reading)) {
        return std::move(*error);
    }
    if (reading.paletteSize > 0) {
        // libpng expands an index past the palette to black; the indexes themselves tell.
        PngReading indexes;
        indexes.indexes = true;
        if (auto error = readPng(bytes, indexes)) {
            return std::move(*error);
        }
        const auto first = indexes.samples.begin();
        const int largest = *std::max_element(first, first + LcdSurface::kPixelCount);
        if (largest >= reading.paletteSize) {
            return "unreadable PNG image: palette index " + std::to_string(largest) +
                   " beyond the " + std::to_string(reading.paletteSize) + " colours of the palette";
        }
    }
    const std::vector<std::uint8_t>& samples = reading.samples;
    const std::size_t channels = reading.channels;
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
    const std::size_t size = LcdSurface::kPixelCount * bytesPerPixel;
    if (data->size() < size) {
        return std::string("unreadable PGM image: fewer pixels than its size");
    }
    if (const std::size_t extra = data->size() - size; extra > 0) {
        return "unreadable PGM image: " + std::to_string(extra) +
               (extra == 1 ? " byte" : " bytes") + " after the pixels";
    }
    LcdPixels pixels(LcdSurface::kPixelCount);
    for (std::size_t n = 0; n < LcdSurface::kPixelCount; ++n) {
        std::uint32_t value = static_cast<unsigned char>((*data)[n * bytesPerPixel]);
        if (bytesPerPixel == 2) {
            value = value << 8 | static_cast<unsigned char>((*data)[n * 2 + 1]);
        }
        if (value > *maxValue) {
            return "unreadable PGM image: sample " + std::to_string(value) + " at column " +
                   std::to_string(n % LcdSurface::kWidth) + ", row " +
                   std::to_string(n / LcdSurface::kWidth) + " is above the maximum " +
                   std::to_string(*maxValue);
        }
        // Scaled to 0-255, rounded.
        pixels[n] = static_cast<std::uint8_t>((value * 255 + *maxValue / 2) / *maxValue);
    }
    return pixels;
}

} // namespace

std::variant<Assignment, Diagnostic> parseSetOption(std::string_view text) {
    constexpr std::string_view option = "--set";
    const auto parts = split(text);
    if (!parts) {
        return optionError(option, text, "not NAME=VALUE");
    }
    const auto [name, value] = *parts;
    auto assignment = parseAssignment(name, value);
    if (const std::string* error = std::get_if<std::string>(&assignment)) {
        return optionError(option, text, *error);
    }
    return std::get<Assignment>(assignment);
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
        return optionError(
            option, text, "address " + inQuotes(addressText) + " is not " + inputNumberText(65535));
    }
    const auto grey = parseInputNumber(greyText, 255);
    if (!grey) {
        return optionError(option, text,
                           "grey level " + inQuotes(greyText) + " is not " + inputNumberText(255));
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
