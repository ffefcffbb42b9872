#pragma once

#include "emulator/emulator.h"
#include "machine/machine.h"
#include "machine/state_text.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace korin {

/// The register, flag and instruction displays as the window shows them, one display line per
/// output line, each ending with LF (8 + 2 + 2 lines).
std::string displayText(const Machine& machine, Base base);

/// The machine after a run as one JSON object on one line: registers (R0 to R6, PC), z, c,
/// page, steps, outcome ("budget", "halted" or
/// "illegal") and line (the source line at PC, or null).
std::string jsonReport(const Machine& machine, const RunResult& result);

} // namespace korin
