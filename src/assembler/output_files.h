#pragma once

#include "machine/machine.h"

#include <filesystem>
#include <optional>
#include <string>

namespace korin {

inline constexpr const char* kHighBytesFile = "progH.bin";
inline constexpr const char* kLowBytesFile = "progL.bin";
inline constexpr const char* kListingFile = "progbin.txt";

struct OutputFileError {
    std::filesystem::path file; ///< the file that could not be written
    std::string reason;         ///< the system's reason, e.g. "Permission denied"
};

/// Writes progH.bin, progL.bin and progbin.txt for the words 0..wordCount-1 of program memory
/// into `directory`. Each file goes to a temporary file beside it and is renamed into place, so
/// a failure leaves no half-written file. Returns the first failure, or nothing on success.
std::optional<OutputFileError> writeOutputFiles(const Machine& machine, int wordCount,
                                                const std::filesystem::path& directory);

} // namespace korin
