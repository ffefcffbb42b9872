#pragma once

#include "cli/exit_code.h"
#include "cli/inputs.h"
#include "cli/options.h"

#include <ostream>
#include <variant>

namespace korin {

/// The inputs given by --set, --pixel and --lcd-in, checked before anything runs; or the exit
/// status after the failure has been reported: 64 for a bad option value, 65 or 66 for an image.
std::variant<Inputs, ExitCode> commandLineInputs(const Options& options, std::ostream& err);

} // namespace korin
