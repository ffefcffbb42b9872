#include "machine/source_encoding.h"

#include "machine/windows1252.h"

#include <cstdint>
#include <string_view>
#include <utility>

namespace korin {

std::optional<SourceEncoding> sourceEncodingNamed(std::string_view name) {
    if (name == "windows-1252") {
        return SourceEncoding::windows1252;
    }
    if (name == "utf-8") {
        return SourceEncoding::utf8;
    }
    return std::nullopt;
}

std::string sourceText(std::string bytes, SourceEncoding encoding) {
    if (encoding == SourceEncoding::windows1252) {
        return bytes;
    }
    constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
    if (std::string_view(bytes).starts_with(kByteOrderMark)) {
        bytes.erase(0, kByteOrderMark.size());
    }
    return windows1252::fromUtf8(std::move(bytes));
}

bool looksLikeUtf8(std::string_view bytes) {
    bool beyondAscii = false;
    for (std::size_t n = 0; n < bytes.size();) {
        const auto lead = static_cast<unsigned char>(bytes[n]);
        std::size_t length = 1;
        std::uint32_t least = 0; // the smallest code point of that length: no overlong forms
        if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            least = 0x10000;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            least = 0x800;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            least = 0x80;
        } else if (lead >= 0x80) {
            return false;
        }
        if (length > 1) {
            if (n + length > bytes.size()) {
                return false;
            }
            std::uint32_t code = lead & (0x7FU >> length);
            for (std::size_t k = 1; k < length; ++k) {
                const auto next = static_cast<unsigned char>(bytes[n + k]);
                if ((next & 0xC0) != 0x80) {
                    return false;
                }
                code = code << 6 | (next & 0x3FU);
            }
            if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
                return false;
            }
            beyondAscii = true;
        }
        n += length;
    }
    return beyondAscii;
}

bool looksLikeUtf16(std::string_view bytes) {
    if (bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF")) {
        return true;
    }
    const auto ascii = [](char c) {
        return c > 0 && static_cast<unsigned char>(c) < 0x80;
    };
    return bytes.size() >= 2 &&
           ((ascii(bytes[0]) && bytes[1] == 0) || (bytes[0] == 0 && ascii(bytes[1])));
}

} // namespace korin
