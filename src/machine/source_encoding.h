#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace korin {

/// How the bytes of a source file are to be read.
enum class SourceEncoding { windows1252, utf8 };

/// The encoding of a name as `--encoding` takes it: "windows-1252" or "utf-8".
std::optional<SourceEncoding> sourceEncodingNamed(std::string_view name);

/// The source bytes as the assembler reads them: Windows-1252 text is taken as it is, UTF-8
/// text is converted in place (without a leading byte order mark, which no editor means as
/// text), so the conversion needs no second copy of the text.
std::string sourceText(std::string bytes, SourceEncoding encoding);

/// True for valid UTF-8 with at least one character beyond ASCII: text that Windows-1252 would
/// read as something else.
bool looksLikeUtf8(std::string_view bytes);

/// True for text that starts as UTF-16 does: with its byte order mark, or with an ASCII character
/// next to a zero byte.
bool looksLikeUtf16(std::string_view bytes);

} // namespace korin
