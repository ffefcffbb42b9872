#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The scanner works on single-byte Windows-1252 text: one char is one character, its code the
// byte value. Nothing here decodes UTF-8.
namespace korin {

/// Lower-cases the line (A-Z and Æ Ø Å, the only capitals whose small letters the alphabet has),
/// removes its trailing blanks and then turns every character outside the assembly alphabet into
/// a blank. The trim comes first, so blanks made by the replacement stay at the end.
std::string clean(std::string_view line);

/// clean into `cleaned`, whose storage is reused line after line.
void clean(std::string_view line, std::string& cleaned);

/// Takes the first blank-separated token off the front of `text` and leaves in `text` what
/// follows it after its blanks (never starting with a blank). The token and the rest are views
/// into the same characters `text` viewed.
std::string_view getNext(std::string_view& text);

/// "pc" or "r" followed by a decimal 0 to 7: the register number; anything else -1.
std::int32_t getReg(std::string_view token);

/// An immediate literal "#" [prefix] ["-" | digits "<<" count]: the 16-bit word, or -1 when the
/// text is no literal or its value does not fit in 16 bits. Prefixes: double quote (character
/// codes, base 256), "&" (16), "¤" (8), "%" (2); none is decimal.
std::int32_t toNum(std::string_view token);

/// An unsigned decimal number, blanks around it ignored, leading zeros allowed: its value, or -1
/// when the text is empty, holds anything but digits or exceeds 2147483647.
std::int32_t toNumDec(std::string_view text);

} // namespace korin
