#pragma once

#include "assembler/assembled_program.h"
#include "cli/exit_code.h"
#include "cli/options.h"
#include "io/file_set.h"

#include <chrono>
#include <ostream>
#include <string_view>

namespace korin {

/// Prints the diagnostic on `err` as "WHO: TEXT" (see diagnosticLine) and gives its exit status.
ExitCode report(const Diagnostic& diagnostic, std::ostream& err,
                std::string_view who = "korin-cli");

/// readFile for the library readers.
ReadFileBytes fileReader();

/// A SOURCE's program, and what to add to the message of an assembly of it that fails.
struct SourceProgram {
    Program program;
    /// For a source that looks like UTF-16, that it must be saved as UTF-8; without --encoding,
    /// for one that looks like UTF-8, that --encoding utf-8 reads it so.
    std::string assemblyNote;
};

/// The program of a SOURCE: its text as the assembler reads it (see --encoding), or with
/// --assembled its words, waiting at most `wait` for its folder's lock; or why there is none.
std::variant<SourceProgram, Diagnostic> readProgram(const Options& options,
                                                    const std::filesystem::path& file,
                                                    std::chrono::milliseconds wait = kLockWait);

} // namespace korin
