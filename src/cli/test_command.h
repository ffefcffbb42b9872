#pragma once

#include "cli/exit_code.h"
#include "cli/options.h"

#include <ostream>

namespace korin {

/// `korin-cli test`: grades every SOURCE on the cases of the test file and prints the report.
/// Exit 0 when every case passed and 1 when one failed; a SOURCE that cannot be read fails its
/// cases, is reported on `err` and makes the exit status that of the read failure.
ExitCode testCommand(const Options& options, std::ostream& out, std::ostream& err);

} // namespace korin
