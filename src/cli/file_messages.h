#pragma once

#include "assembler/assembled_program.h"
#include "cli/exit_code.h"
#include "cli/options.h"

#include <ostream>
#include <string_view>

namespace korin {

/// Prints the diagnostic on `err` as "WHO: TEXT" (see diagnosticLine) and gives its exit status.
ExitCode report(const Diagnostic& diagnostic, std::ostream& err,
                std::string_view who = "korin-cli");

/// readFile for the library readers.
ReadFileBytes fileReader();

/// The program of a SOURCE: its text as the assembler reads it (see --encoding), or with
/// --assembled its words; or why there is none.
std::variant<Program, Diagnostic> readProgram(const Options& options,
                                              const std::filesystem::path& file);

} // namespace korin
