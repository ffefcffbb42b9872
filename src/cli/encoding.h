#pragma once

#include <string>
#include <string_view>

namespace korin {

/// How the bytes of a source file are to be read.
enum class SourceEncoding { windows1252, utf8 };

/// Windows-1252 text as UTF-8. The five bytes the code page leaves undefined become "?".
std::string windows1252ToUtf8(std::string_view text);

/// UTF-8 text as Windows-1252. A character the code page cannot hold, and each byte that is no
/// part of a valid UTF-8 sequence, becomes "?".
std::string utf8ToWindows1252(std::string_view text);

/// The source bytes as the assembler reads them: Windows-1252 text is taken as it is, UTF-8
/// text is converted (without a leading byte order mark, which no editor means as text).
std::string sourceText(std::string bytes, SourceEncoding encoding);

} // namespace korin
