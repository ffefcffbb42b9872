#pragma once

#include "emulator/emulator.h"
#include "machine/machine.h"
#include "machine/state_text.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace korin {

/// A file name as diagnostics print it: control characters (also the C1 controls of UTF-8)
/// escaped as \n, \t, \r or \xHH, so that a name can neither break the one-line format nor
/// steer the terminal.
std::string printableName(std::string_view name);

/// A value from the user (an option's value, a key of a test file) in single quotes for a
/// message: printable, and no longer than a short prefix with "..." (tokenInMessage).
std::string inQuotes(std::string_view text);

/// One error line for standard error: "SOURCE:LINE: TEXT", or "SOURCE: TEXT" for line 0, with
/// a line end and SOURCE printable. `text` is Windows-1252 and comes out as UTF-8, each CR LF in it
/// as one blank.
std::string diagnosticLine(std::string_view source, std::int32_t line, std::string_view text);

/// The register, flag and instruction displays as the window shows them, one display line per
/// output line, each ending with LF (8 + 2 + 2 lines).
std::string displayText(const Machine& machine, Base base);

/// The machine after a run as one JSON object on one line: registers (R0 to R6, PC), z, c,
/// page, steps, outcome ("budget", "halted" or
/// "illegal") and line (the source line at PC, or null).
std::string jsonReport(const Machine& machine, const RunResult& result);

} // namespace korin
