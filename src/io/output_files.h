#pragma once

#include "assembler/assembled_program.h"
#include "io/file_set.h"
#include "machine/machine.h"

#include <filesystem>
#include <optional>
#include <string>

namespace korin {

/// What writing the output files did.
struct OutputWrite {
    std::optional<Diagnostic> failure; ///< the first failure; nothing on success
    /// When the last write of the folder had been interrupted, what it left ("the last write
    /// of FOLDER was interrupted; new: ...; unchanged: ..."). This write replaced the whole set.
    std::optional<std::string> interrupted;
};

/// Writes progH.bin, progL.bin and progbin.txt for the words 0..wordCount-1 of program memory
/// into `directory`, as one set (see FileSetWriter): a failure before the renames leaves the
/// files of an earlier run as they were, two assemblies into one directory never mix their
/// files, and a write interrupted between its renames is detected by the next reader and writer.
OutputWrite writeOutputFiles(const Machine& machine, int wordCount,
                             const std::filesystem::path& directory);

/// Reads the assembled program `file` names (readAssembledProgram) while holding its folder's
/// lock shared, so that no writer of the set replaces its files in between. Where `file` is one
/// of the output files and the folder holds the marker of an interrupted write, the program is
/// read only when the three files still hold the same words; otherwise the result is a
/// badContent diagnostic with the marker's message, naming the files that are new. Waits at
/// most `wait` for the lock.
ProgramWords readAssembledSet(const std::filesystem::path& file,
                              std::chrono::milliseconds wait = kLockWait);

} // namespace korin
