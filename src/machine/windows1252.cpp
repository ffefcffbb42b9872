#include "machine/windows1252.h"

#include <cstdint>

namespace korin::windows1252 {
namespace {

constexpr bool continuation(unsigned char byte) {
    return (byte & 0xC0) == 0x80;
}

/// The character that the valid UTF-8 sequence at the front of `text` encodes and the sequence's
/// length, or a length of 0 when the front byte starts no valid sequence (overlong forms,
/// surrogates and values past U+10FFFF included).
struct Decoded {
    char32_t c;
    std::size_t length;
};

constexpr Decoded decodeFront(std::string_view text) {
    const auto lead = static_cast<unsigned char>(text[0]);
    if (lead < 0x80) {
        return {lead, 1};
    }
    std::size_t length = 0;
    char32_t c = 0;
    char32_t least = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        c = lead & 0x1Fu;
        least = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        c = lead & 0x0Fu;
        least = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        c = lead & 0x07u;
        least = 0x10000;
    } else {
        return {0, 0};
    }
    if (text.size() < length) {
        return {0, 0};
    }
    for (std::size_t n = 1; n < length; ++n) {
        const auto byte = static_cast<unsigned char>(text[n]);
        if (!continuation(byte)) {
            return {0, 0};
        }
        c = (c << 6) | (byte & 0x3Fu);
    }
    if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
        return {0, 0};
    }
    return {c, length};
}

void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        // The code page holds nothing beyond the Basic Multilingual Plane.
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

} // namespace

std::string toUtf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (const char byte : bytes) {
        appendUtf8(out, toCodePoint(static_cast<unsigned char>(byte)));
    }
    return out;
}

std::string fromUtf8(std::string text) {
    // Each character or stray byte gives one byte, so the write position never passes the read
    // position.
    std::size_t read = 0;
    std::size_t write = 0;
    while (read < text.size()) {
        const Decoded decoded = decodeFront(std::string_view(text).substr(read));
        if (decoded.length == 0) {
            text[write++] = kReplacement;
            ++read;
        } else {
            text[write++] = fromCodePoint(decoded.c);
            read += decoded.length;
        }
    }
    text.resize(write);
    return text;
}

std::u16string toUtf16(std::string_view bytes) {
    std::u16string out(bytes.size(), u'\0');
    for (std::size_t n = 0; n < bytes.size(); ++n) {
        out[n] = static_cast<char16_t>(toCodePoint(static_cast<unsigned char>(bytes[n])));
    }
    return out;
}

std::string fromUtf16(std::u16string_view text, std::vector<std::size_t>* units) {
    std::string out;
    out.reserve(text.size());
    if (units != nullptr) {
        units->clear();
        units->reserve(text.size() + 1);
    }
    for (std::size_t n = 0; n < text.size(); ++n) {
        if (units != nullptr) {
            units->push_back(n);
        }
        const char16_t c = text[n];
        const bool pair = c >= 0xD800 && c <= 0xDBFF && n + 1 < text.size() &&
                          text[n + 1] >= 0xDC00 && text[n + 1] <= 0xDFFF;
        if (pair) {
            // A character beyond the Basic Multilingual Plane, which the code page lacks.
            out += kReplacement;
            ++n;
        } else {
            // A lone surrogate is no character and finds no byte either.
            out += fromCodePoint(c);
        }
    }
    if (units != nullptr) {
        units->push_back(text.size());
    }
    return out;
}

} // namespace korin::windows1252
