#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// The Windows-1252 code page that program.txt, the assembler and the machine's texts use: one
// byte a character. Bytes 0x00-0x7F and 0xA0-0xFF are the Unicode characters of the same number;
// 0x80-0x9F hold the euro sign, typographic quotes and a few letters. The five bytes Microsoft
// leaves unassigned stand for the control characters of the same number, as the web's
// windows-1252 has it, so that every byte of a file survives a load and a save.
namespace korin::windows1252 {

/// What a character that the code page cannot hold becomes.
inline constexpr char kReplacement = '?';

/// The characters of the bytes 0x80 to 0x9F.
inline constexpr std::array<char32_t, 32> kHighCharacters{
    U'\u20AC', U'\u0081', U'\u201A', U'\u0192', U'\u201E', U'\u2026', U'\u2020', U'\u2021',
    U'\u02C6', U'\u2030', U'\u0160', U'\u2039', U'\u0152', U'\u008D', U'\u017D', U'\u008F',
    U'\u0090', U'\u2018', U'\u2019', U'\u201C', U'\u201D', U'\u2022', U'\u2013', U'\u2014',
    U'\u02DC', U'\u2122', U'\u0161', U'\u203A', U'\u0153', U'\u009D', U'\u017E', U'\u0178'};

/// The character a byte stands for.
constexpr char32_t toCodePoint(unsigned char byte) {
    return byte >= 0x80 && byte < 0xA0 ? kHighCharacters[byte - 0x80u] : char32_t{byte};
}

/// The byte of a character, or `kReplacement` when the code page has none for it.
constexpr char fromCodePoint(char32_t c) {
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
        return static_cast<char>(c);
    }
    for (unsigned n = 0; n < kHighCharacters.size(); ++n) {
        if (kHighCharacters[n] == c) {
            return static_cast<char>(0x80 + n);
        }
    }
    return kReplacement;
}

/// Windows-1252 text as UTF-8.
std::string toUtf8(std::string_view bytes);

/// UTF-8 text as Windows-1252, converted in place (the result is never longer): every character
/// the code page cannot hold, and every byte that is no part of a valid UTF-8 sequence, becomes
/// one `kReplacement`.
std::string fromUtf8(std::string text);

/// Windows-1252 text as UTF-16: one code unit a byte, since every character of the code page is
/// in the Basic Multilingual Plane.
std::u16string toUtf16(std::string_view bytes);

/// UTF-16 text (a JavaScript or Qt string) as Windows-1252: every character the code page cannot
/// hold becomes one `kReplacement`, a surrogate pair too, and so does a lone surrogate. When
/// `units` is given it receives, for every byte of the result and one past its end, the index
/// of the code unit it came from, so that positions in the bytes map back to the text.
std::string fromUtf16(std::u16string_view text, std::vector<std::size_t>* units = nullptr);

} // namespace korin::windows1252
