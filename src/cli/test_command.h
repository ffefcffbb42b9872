#pragma once

#include "cli/exit_code.h"
#include "cli/options.h"

#include <ostream>

namespace korin {

/// `korin-cli test`: grades every SOURCE (of the shard) on the cases of the test file, prints the
/// report and writes the pictures and results files asked for. Exit 0 when every case passed and
/// 1 when one failed; a SOURCE that cannot be read fails its cases and is reported on `err`, as
/// is an output file that cannot be written. Of several statuses the exit status is the first of
/// 73, 66, 65, 75 and 1, whatever the order of the sources.
ExitCode testCommand(const Options& options, std::ostream& out, std::ostream& err);

} // namespace korin
