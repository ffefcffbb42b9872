#pragma once

#include "io/file_access.h"
#include "machine/machine.h"

#include <filesystem>
#include <optional>

namespace korin {

/// Writes progH.bin, progL.bin and progbin.txt for the words 0..wordCount-1 of program memory
/// into `directory`, as one set (see FileSetWriter): a failure before the renames leaves the
/// files of an earlier run as they were, and two assemblies into one directory never mix their
/// files. Returns the first failure, or nothing on success.
std::optional<Diagnostic> writeOutputFiles(const Machine& machine, int wordCount,
                                           const std::filesystem::path& directory);

} // namespace korin
