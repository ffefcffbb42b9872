#pragma once

#include "assembler/assembled_program.h"
#include "cli/exit_code.h"
#include "io/file_access.h"

#include <filesystem>
#include <ostream>
#include <string_view>

namespace korin {

/// The exit status for a file that could not be read: 65 when it was too large, 66 otherwise.
ExitCode readFailureStatus(FileErrorKind kind);

/// Reports "korin-cli: cannot read FILE: REASON" and gives the exit status for it.
ExitCode cannotRead(const FileError& error, std::ostream& err);

/// Reports "OWNER: cannot write FILE: REASON" (just "korin-cli:" without an owner) and gives 73.
ExitCode cannotWrite(std::string_view owner, const std::filesystem::path& file,
                     std::string_view reason, std::ostream& err);

/// readFile for the library readers, which take a reason only: `kind` keeps what went wrong
/// with the last file that could not be read.
ReadFileBytes fileReader(FileErrorKind& kind);

/// One line naming the file and line of an assembled program's fault.
std::string programFileMessage(const ProgramFileError& error);

} // namespace korin
