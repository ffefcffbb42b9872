#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace korin {

/// A file name as diagnostics print it: control characters (also the C1 controls of UTF-8)
/// escaped as \n, \t, \r or \xHH, so that a name can neither break the one-line format nor
/// steer the terminal.
std::string printableName(std::string_view name);

/// `text` with every CR LF (the line end of the machine's and the assembler's texts) replaced by
/// `separator`; a CR or LF alone stays.
std::string replaceLineEnds(std::string_view text, std::string_view separator);

/// One error line for standard error: "SOURCE:LINE: TEXT", or "SOURCE: TEXT" for line 0, with
/// a line end and SOURCE printable. `text` is Windows-1252 and comes out as UTF-8, each CR LF in it
/// as one blank.
std::string diagnosticLine(std::string_view source, std::int32_t line, std::string_view text);

} // namespace korin
