/*
 * Checks how the command line's inputs are read: the texts of --set and --pixel, LCD pictures in
 * PNG and binary PGM, and the loader that fetches the pictures a test file names. The parsers
 * return a variant of a value or a Diagnostic, so errorOf turns a result into its message,
 * pixelsOf turns one into pixels, and the tests compare those. The pictures are built in memory:
 * encodePng goes through libpng, pngChunk and deflateFlushed assemble a PNG stream by hand, and
 * PGM files are plain strings. The loader test serves its files from a map.
 */
#include "cli/inputs.h"

#include <gtest/gtest.h>
#include <map>
#include <png.h>
#include <string>
#include <vector>
#include <zlib.h>

namespace korin {
namespace {

// Works on any variant that has a Diagnostic among its alternatives. A result that succeeded gives
// "(no error)", so a comparison with an expected message fails with readable text.
std::string errorOf(const auto& result) {
    const auto* error = std::get_if<Diagnostic>(&result);
    return error != nullptr ? diagnosticText(*error) : std::string("(no error)");
}

TEST(SetOption, ReadsRegistersAndFlags) {
    struct Case {
        const char* text;
        Assignment expected;
    };
    // Both ends of the 16-bit range are covered, and hex takes either case in prefix and digits:
    // 0x1F is 1 * 16 + 15 = 31. Flags become 0 or 1 whichever way they are written.
    const Case cases[] = {
        {"r0=0", {InputName::r0, 0}},
        {"r6=65535", {InputName::r6, 65535}},
        {"r1=0x1F", {InputName::r1, 31}},
        {"r2=0XfFfF", {InputName::r2, 65535}},
        {"pc=300", {InputName::pc, 300}},
        {"r3=007", {InputName::r3, 7}},
        {"z=true", {InputName::z, 1}},
        {"z=0", {InputName::z, 0}},
        {"c=1", {InputName::c, 1}},
        {"c=false", {InputName::c, 0}},
        // Names in any case, as the assembler reads them.
        {"R1=5", {InputName::r1, 5}},
        {"Pc=3", {InputName::pc, 3}},
        {"Z=1", {InputName::z, 1}},
    };
    for (const Case& c : cases) {
        const auto result = parseSetOption(c.text);
        // ASSERT leaves the test here on a Diagnostic, because std::get in the next statement
        // would throw on the wrong alternative.
        ASSERT_TRUE(std::holds_alternative<Assignment>(result)) << c.text << errorOf(result);
        EXPECT_EQ(std::get<Assignment>(result), c.expected) << c.text;
    }
}

TEST(SetOption, NamesWhatIsWrong) {
    struct Case {
        const char* text;
        const char* message;
    };
    // A message quotes the whole argument first and then the part at fault, both as typed, so 'R7'
    // keeps its capital. Control characters are escaped: the newline after yes is shown as a
    // backslash and an n. 65536 is one past the largest 16-bit value, and a sign, missing digits
    // or a trailing letter are refused with the same text.
    const Case cases[] = {
        {"r1", "--set 'r1': not NAME=VALUE"},
        {"r7=1", "--set 'r7=1': unknown name 'r7' (r0 to r6, pc, z or c)"},
        {"R7=1", "--set 'R7=1': unknown name 'R7' (r0 to r6, pc, z or c)"},
        {"r1=65536",
         "--set 'r1=65536': value '65536' is not a number from 0 to 65535 (decimal or 0x-hex)"},
        {"r1=-1", "--set 'r1=-1': value '-1' is not a number from 0 to 65535 (decimal or 0x-hex)"},
        {"r1=", "--set 'r1=': value '' is not a number from 0 to 65535 (decimal or 0x-hex)"},
        {"r1=0x", "--set 'r1=0x': value '0x' is not a number from 0 to 65535 (decimal or 0x-hex)"},
        {"r1=+5", "--set 'r1=+5': value '+5' is not a number from 0 to 65535 (decimal or 0x-hex)"},
        {"r1=5x", "--set 'r1=5x': value '5x' is not a number from 0 to 65535 (decimal or 0x-hex)"},
        {"z=2", "--set 'z=2': value '2' is not 0, 1, true or false"},
        {"c=yes\n", "--set 'c=yes\\n': value 'yes\\n' is not 0, 1, true or false"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(errorOf(parseSetOption(c.text)), c.message);
    }
}

TEST(PixelOption, ReadsAddressAndGreyOrNamesTheFault) {
    const auto good = parsePixelOption("0x0100=17");
    ASSERT_TRUE(std::holds_alternative<PixelInput>(good));
    // The extra parentheses keep the macro from splitting its arguments at the comma inside the
    // braces. 0x0100 is 256.
    EXPECT_EQ(std::get<PixelInput>(good), (PixelInput{256, 17}));
    // These are the highest address and the highest grey level; the last two cases go one past
    // each, to 65536 and 256.
    EXPECT_EQ(std::get<PixelInput>(parsePixelOption("65535=0xff")), (PixelInput{65535, 255}));
    EXPECT_EQ(errorOf(parsePixelOption("5")), "--pixel '5': not ADDR=GREY");
    EXPECT_EQ(errorOf(parsePixelOption("65536=1")),
              "--pixel '65536=1': address '65536' is not a number from 0 to 65535 (decimal or "
              "0x-hex)");
    EXPECT_EQ(errorOf(parsePixelOption("1=256")),
              "--pixel '1=256': grey level '256' is not a number from 0 to 255 (decimal or "
              "0x-hex)");
}

/// A PNG of any bit depth and colour type, from rows already packed as the format wants them.
std::string encodePng(int size, int bitDepth, int colorType, const std::vector<std::string>& rows,
                      const std::vector<png_color>& palette = {},
                      const std::vector<png_byte>& transparency = {},
                      int interlace = PNG_INTERLACE_NONE) {
    std::string bytes;
    // The null callbacks leave libpng's default error handling in place and nothing here recovers
    // from an error, so callers must pass a bit depth and colour type that PNG allows together.
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng hands over the encoded file in pieces. Each call gets the address of `bytes` back
    // through png_get_io_ptr and appends its piece.
    png_set_write_fn(
        png, &bytes,
        [](png_structp p, png_bytep data, png_size_t length) {
            static_cast<std::string*>(png_get_io_ptr(p))
                ->append(reinterpret_cast<char*>(data), length);
        },
        nullptr);
    png_set_IHDR(png, info, static_cast<png_uint_32>(size), static_cast<png_uint_32>(size),
                 bitDepth, colorType, interlace, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    // Palette and transparency have to be set before png_write_info, which writes the chunks that
    // come ahead of the pixel data.
    if (!palette.empty()) {
        png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
    }
    if (!transparency.empty()) {
        png_set_tRNS(png, info, transparency.data(), static_cast<int>(transparency.size()),
                     nullptr);
    }
    png_write_info(png, info);
    std::vector<png_bytep> pointers;
    for (const std::string& row : rows) {
        // libpng's row pointers are not const, though writing only reads the rows. There must be
        // `size` rows, each long enough for its packed pixels: 256 pixels take 32 bytes at 1 bit,
        // 256 at 8 bits and 768 as RGB.
        pointers.push_back(reinterpret_cast<png_bytep>(const_cast<char*>(row.data())));
    }
    png_write_image(png, pointers.data()); // every pass of an interlaced image
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return bytes;
}

/// 256 rows, each the given row.
std::vector<std::string> rowsOf(const std::string& row) {
    return std::vector<std::string>(256, row);
}

// An error is recorded as a test failure but does not stop the caller, which gets a default
// LcdPixels. Callers therefore assert the size of 65536 before they index.
LcdPixels pixelsOf(const auto& result) {
    if (const auto* error = std::get_if<Diagnostic>(&result)) {
        ADD_FAILURE() << diagnosticText(*error);
        return {};
    }
    return std::get<LcdPixels>(result);
}

TEST(LcdImage, ConvertsEveryPngKindToEightBitGrey) {
    // Each image's first pixel is black and its second white, as far as the format can say.
    std::string grey8(256, '\x80');
    grey8[0] = '\0';
    grey8[1] = '\xff';
    std::string grey16(512, '\x80');
    // The length 4 is spelt out because the literal starts with zero bytes, which would otherwise
    // end it. Samples take two bytes, so these are 0 and 65535; the rest are 0x8080, or 32896, and
    // 32896 / 257 is exactly 128, the 0x80 expected below.
    grey16.replace(0, 4, std::string("\0\0\xff\xff", 4));
    std::string grey1(32, '\0');
    grey1[0] = '\x40'; // bits 0 1 0 0 ...
    std::string rgb(768, '\x80');
    rgb.replace(0, 6, std::string("\0\0\0\xff\xff\xff", 6));
    std::string rgba(1024, '\0'); // transparent black: the LCD's white shows through
    // Only the first pixel is opaque. The second and third have alpha 0, so both are expected as
    // 255 although their colour is black.
    rgba.replace(0, 4, std::string("\0\0\0\xff", 4));
    std::string indexed(256, '\x01');
    indexed[0] = '\0';
    const std::vector<png_color> palette{{0, 0, 0}, {255, 255, 255}};

    struct Case {
        const char* name;
        std::string png;
        std::uint8_t third; // the third pixel
    };
    const Case cases[] = {
        {"grey 8", encodePng(256, 8, PNG_COLOR_TYPE_GRAY, rowsOf(grey8)), 0x80},
        {"grey 16", encodePng(256, 16, PNG_COLOR_TYPE_GRAY, rowsOf(grey16)), 0x80},
        {"grey 1", encodePng(256, 1, PNG_COLOR_TYPE_GRAY, rowsOf(grey1)), 0},
        {"rgb", encodePng(256, 8, PNG_COLOR_TYPE_RGB, rowsOf(rgb)), 0x80},
        {"rgba", encodePng(256, 8, PNG_COLOR_TYPE_RGB_ALPHA, rowsOf(rgba)), 255},
        {"palette", encodePng(256, 8, PNG_COLOR_TYPE_PALETTE, rowsOf(indexed), palette), 255},
    };
    for (const Case& c : cases) {
        const LcdPixels pixels = pixelsOf(lcdImage(c.png, c.name));
        ASSERT_EQ(pixels.size(), 65536U) << c.name;
        EXPECT_EQ(pixels[0], 0) << c.name;
        EXPECT_EQ(pixels[1], 255) << c.name;
        EXPECT_EQ(pixels[2], c.third) << c.name;
        // Index 65535 is column 255 of row 255. The rows are all alike, so it must equal column
        // 255 of the first row, which fails if later rows are shifted or left out.
        EXPECT_EQ(pixels[65535], pixels[255]) << c.name;
    }
}

TEST(LcdImage, ReadsInterlacedPngsPassByPass) {
    // Adam7 spreads the pixels of a row over several passes, so both patterns vary along x and y
    // to make a pixel that lands in the wrong place show up.
    std::vector<std::string> grey(256, std::string(256, '\0'));
    std::vector<std::string> indexed(256, std::string(64, '\0')); // 2 bits a pixel
    for (int y = 0; y < 256; ++y) {
        for (int x = 0; x < 256; ++x) {
            // The sum wraps modulo 256: x = 100, y = 10 gives 830, stored as 62. The check at the
            // end wraps its expected value the same way.
            grey[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] =
                static_cast<char>(x * 7 + y * 13);
            const int index = (x + y) % 3;
            // The leftmost of the four pixels in a byte sits in the top two bits. For x = 5, y = 0
            // the index is 2, the byte is number 1 and the shift is 4, which sets 0x20. OR-ing
            // works because the rows start out as zeros.
            indexed[static_cast<std::size_t>(y)][static_cast<std::size_t>(x / 4)] |=
                static_cast<char>(index << (6 - 2 * (x % 4)));
        }
    }
    const std::vector<png_color> palette{{0, 0, 0}, {100, 100, 100}, {255, 255, 255}};
    const LcdPixels a = pixelsOf(lcdImage(
        encodePng(256, 8, PNG_COLOR_TYPE_GRAY, grey, {}, {}, PNG_INTERLACE_ADAM7), "a.png"));
    const LcdPixels b = pixelsOf(lcdImage(
        encodePng(256, 2, PNG_COLOR_TYPE_PALETTE, indexed, palette, {}, PNG_INTERLACE_ADAM7),
        "b.png"));
    ASSERT_EQ(a.size(), 65536U);
    ASSERT_EQ(b.size(), 65536U);
    // The same three greys as in the palette, so the expected value follows directly from the
    // index.
    const std::uint8_t levels[] = {0, 100, 255};
    for (std::size_t n = 0; n < 65536; ++n) {
        const std::size_t x = n % 256;
        const std::size_t y = n / 256;
        ASSERT_EQ(a[n], static_cast<std::uint8_t>(x * 7 + y * 13)) << n;
        ASSERT_EQ(b[n], levels[(x + y) % 3]) << n;
    }
}

TEST(LcdImage, ReadsBinaryPgmOfAnyMaximum) {
    std::string eight = "P5\n# made by hand\n256 256\n255\n" + std::string(65536, '\x10');
    // Counting back 65536 bytes from the end finds the first pixel, however long the header is.
    eight[eight.size() - 65536] = '\xff';
    const LcdPixels a = pixelsOf(lcdImage(eight, "a.pgm"));
    ASSERT_EQ(a.size(), 65536U);
    EXPECT_EQ(a[0], 255);
    EXPECT_EQ(a[1], 16);
    // Two bytes a pixel, most significant first, scaled to 0-255.
    std::string sixteen = "P5 256 256 65535\n";
    for (int n = 0; n < 65536; ++n) {
        // The second literal needs its length because it ends in a zero byte.
        sixteen += n == 0 ? std::string("\xff\xff") : std::string("\x80\x00", 2);
    }
    const LcdPixels b = pixelsOf(lcdImage(sixteen, "b.pgm"));
    ASSERT_EQ(b.size(), 65536U);
    EXPECT_EQ(b[0], 255);
    // 32768 * 255 / 65535 is about 127.5, a little above the half, so 128 shows that scaling
    // rounds to the nearest level and does not cut off.
    EXPECT_EQ(b[1], 128);
    // With a maximum of 1, a sample of 1 is full white and has to scale to 255.
    const LcdPixels c = pixelsOf(lcdImage("P5 256 256 1\n" + std::string(65536, '\1'), "c.pgm"));
    ASSERT_EQ(c.size(), 65536U);
    EXPECT_EQ(c[9], 255);
}

TEST(LcdImage, NamesTheFileThatIsNoLcdPicture) {
    struct Case {
        std::string bytes;
        const char* message;
    };
    // P2 is the text form of PGM and is refused like any unknown format. The 255 x 256 picture has
    // exactly its 65280 bytes, so its size is the only fault, while the next one is a single byte
    // short. The last two have a maximum of 0 and no maximum at all.
    const Case cases[] = {
        {"hello", "in.img: not a PNG or binary PGM image"},
        {"", "in.img: not a PNG or binary PGM image"},
        {"P2 256 256 255\n0 0 0", "in.img: not a PNG or binary PGM image"},
        {encodePng(16, 8, PNG_COLOR_TYPE_GRAY, std::vector<std::string>(16, std::string(16, 'a'))),
         "in.img: 16 x 16 pixels, not 256 x 256"},
        {"P5 255 256 255\n" + std::string(65280, 'a'), "in.img: 255 x 256 pixels, not 256 x 256"},
        {"P5 256 256 255\n" + std::string(65535, 'a'),
         "in.img: unreadable PGM image: fewer pixels than its size"},
        {"P5 256 256 0\n" + std::string(65536, 'a'), "in.img: unreadable PGM image: bad header"},
        {"P5 256 256\n", "in.img: unreadable PGM image: bad header"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(errorOf(lcdImage(c.bytes, "in.img")), c.message);
    }
    // A PNG cut short.
    const std::string png = encodePng(256, 8, PNG_COLOR_TYPE_GRAY, rowsOf(std::string(256, 'a')));
    // Only the start of the message is compared; the reason that follows it is left open.
    EXPECT_TRUE(errorOf(lcdImage(png.substr(0, png.size() / 2), "cut.png"))
                    .starts_with("cut.png: unreadable PNG image: "));
}

/// A PNG chunk: length, type, data and the CRC of type and data.
std::string pngChunk(std::string_view type, std::string_view data) {
    std::string chunk;
    // Most significant byte first, as PNG stores its numbers: a length of 13 becomes 0, 0, 0, 13.
    // The length counts the data alone, without type or CRC.
    for (const int shift : {24, 16, 8, 0}) {
        chunk += static_cast<char>((data.size() >> shift) & 255);
    }
    chunk.append(type).append(data);
    // Skips the four length bytes, which the CRC does not cover.
    const auto* typed = reinterpret_cast<const Bytef*>(chunk.data() + 4);
    const uLong crc = crc32(0, typed, static_cast<uInt>(chunk.size() - 4));
    for (const int shift : {24, 16, 8, 0}) {
        chunk += static_cast<char>((crc >> shift) & 255);
    }
    return chunk;
}

/// Deflates `input` onto `out` with a full flush, so that the same input gives the same bytes
/// wherever it falls in the stream.
void deflateFlushed(z_stream& stream, std::string_view input, std::string& out) {
    // The stream carries its state from call to call, so the caller initialises it once before the
    // first call and ends it after the last. zlib's input pointer is not const, hence the cast.
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.data()));
    stream.avail_in = static_cast<uInt>(input.size());
    // A buffer filled to the last byte may mean that more output is waiting, so deflate is called
    // again until it leaves room.
    do {
        char buffer[65536];
        stream.next_out = reinterpret_cast<Bytef*>(buffer);
        stream.avail_out = sizeof buffer;
        // A full flush ends on a byte boundary and forgets the earlier input, so later output does
        // not refer back to it and can be repeated.
        deflate(&stream, Z_FULL_FLUSH);
        out.append(buffer, sizeof buffer - stream.avail_out);
    } while (stream.avail_out == 0);
}

TEST(LcdImage, StopsReadingAPngOnceItsRowsAreComplete) {
    // A valid 256 x 256 grey image whose compressed data goes on after the rows with 1 GiB of
    // zeros, and a file that ends before that data does: what follows the rows is never
    // inflated or read, so the image reads at once and the missing end does not matter.
    z_stream stream{};
    ASSERT_EQ(deflateInit(&stream, Z_BEST_COMPRESSION), Z_OK);
    std::string rows;
    // A PNG row is a filter byte followed by its pixels, 257 bytes here. Row y is filled with grey
    // y, so the first pixel is 0 and the last 255.
    for (int y = 0; y < 256; ++y) {
        rows += '\0'; // no filter
        rows.append(256, static_cast<char>(y));
    }
    std::string data;
    deflateFlushed(stream, rows, data);
    const std::string zeros(std::size_t{1} << 20, '\0');
    std::string mebibyte;
    deflateFlushed(stream, zeros, mebibyte);
    // The first run's output is dropped; only the bytes of the second run are repeated below.
    mebibyte.clear();
    deflateFlushed(stream, zeros, mebibyte); // the same bytes for every further mebibyte
    // The stream is ended without Z_FINISH, so it has no final block or checksum, and a reader can
    // tell that the picture is complete only by counting its rows.
    deflateEnd(&stream);
    constexpr int kMebibytes = 1 << 10;
    data.reserve(data.size() + mebibyte.size() * kMebibytes);
    for (int n = 0; n < kMebibytes; ++n) {
        data += mebibyte;
    }

    // Without the length 13 the literal would end at its first byte, which is zero.
    const std::string header("\0\0\1\0\0\0\1\0\x08\0\0\0\0", 13); // 256 x 256, 8-bit grey
    std::string png = "\x89PNG\r\n\x1a\n" + pngChunk("IHDR", header) + pngChunk("IDAT", data);
    png.resize(png.size() - 4); // no CRC, no end chunk
    const LcdPixels pixels = pixelsOf(lcdImage(png, "bomb.png"));
    ASSERT_EQ(pixels.size(), 65536U);
    EXPECT_EQ(pixels[0], 0);
    EXPECT_EQ(pixels[65535], 255);
}

TEST(LcdImage, RejectsPaletteIndexesBeyondThePalette) {
    const std::vector<png_color> palette{{0, 0, 0}, {255, 255, 255}};
    std::string indexed(256, '\x01');
    indexed[7] = '\x02'; // one pixel past the two colours
    // Only row 3 holds the bad index, so a check that looked at the first row alone would miss it.
    std::vector<std::string> rows = rowsOf(std::string(256, '\0'));
    rows[3] = indexed;
    EXPECT_EQ(errorOf(lcdImage(encodePng(256, 8, PNG_COLOR_TYPE_PALETTE, rows, palette), "p.png")),
              "p.png: unreadable PNG image: palette index 2 beyond the 2 colours of the palette");
}

TEST(LcdImage, RejectsPgmSamplesAboveTheMaximumAndTrailingBytes) {
    std::string above = "P5 256 256 100\n" + std::string(65536, '\x10');
    // The second byte from the end is pixel 65534, and 65534 = 255 * 256 + 254 gives the row and
    // column in the message.
    above[above.size() - 2] = '\x65'; // 101
    std::string wide = "P5 256 256 1000\n";
    for (int n = 0; n < 65536; ++n) {
        // A maximum above 255 means two bytes a sample: 0x03e9 is 1001, just above 1000, and the
        // others are 16. Pixel 300 is 256 + 44, hence column 44 of row 1.
        wide += n == 300 ? std::string("\x03\xe9") : std::string("\x00\x10", 2);
    }
    struct Case {
        std::string bytes;
        const char* message;
    };
    const Case cases[] = {
        {above, "in.pgm: unreadable PGM image: sample 101 at column 254, row 255 is above the "
                "maximum 100"},
        {wide, "in.pgm: unreadable PGM image: sample 1001 at column 44, row 1 is above the "
               "maximum 1000"},
        {"P5 256 256 255\n" + std::string(65537, 'a'),
         "in.pgm: unreadable PGM image: 1 byte after the pixels"},
        {"P5 256 256 255\n" + std::string(65536 + 20, 'a'),
         "in.pgm: unreadable PGM image: 20 bytes after the pixels"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(errorOf(lcdImage(c.bytes, "in.pgm")), c.message);
    }
}

TEST(LcdImageLoader, GivesTheTestFilesImagesOrNamesTheirFault) {
    // Stands in for the file system. The small picture is well formed, with four bytes for 2 x 2
    // pixels, so that only its size is wrong.
    const std::map<std::string, std::string> files{
        {"dir/row.pgm", "P5 256 256 255\n" + std::string(65536, '\x20')},
        {"dir/small.pgm", "P5 2 2 255\nabcd"},
    };
    // The loader is given its way of reading files as a function, which returns either the bytes
    // or a Diagnostic. The lambda refers to `files`, so the map must outlive `load`.
    const LoadLcdImage load = lcdImageLoader([&files](const std::filesystem::path& path) {
        const auto entry = files.find(path.string());
        return entry == files.end() ? FileBytes{Diagnostic{DiagnosticKind::missing, path.string(),
                                                           0, "No such file or directory"}}
                                    : FileBytes{entry->second};
    });
    // Picture names are taken relative to the test file's directory: "row.pgm" in dir/t.toml is
    // looked up as dir/row.pgm.
    const auto parsed = parseTestFile("[[case]]\ngiven.lcd = \"row.pgm\"\n", "dir/t.toml", load);
    ASSERT_TRUE(std::holds_alternative<TestFile>(parsed));
    EXPECT_EQ(std::get<TestFile>(parsed).cases.at(0).given.lcd, LcdPixels(65536, 0x20));

    struct Case {
        const char* toml;
        DiagnosticKind kind;
        const char* message;
    };
    const Case cases[] = {
        {"[[case]]\nexpect.lcd = \"small.pgm\"\n", DiagnosticKind::badContent,
         "dir/t.toml:2: dir/small.pgm: 2 x 2 pixels, not 256 x 256"},
        {"[[case]]\ngiven.lcd = \"none.png\"\n", DiagnosticKind::missing,
         "dir/t.toml:2: cannot read dir/none.png: No such file or directory"},
    };
    for (const Case& c : cases) {
        const auto result = parseTestFile(c.toml, "dir/t.toml", load);
        ASSERT_TRUE(std::holds_alternative<Diagnostic>(result)) << c.toml;
        EXPECT_EQ(std::get<Diagnostic>(result).kind, c.kind) << c.toml;
        EXPECT_EQ(diagnosticText(std::get<Diagnostic>(result)), c.message);
    }
}

} // namespace
} // namespace korin
