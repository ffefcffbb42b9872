#include "assembler/output_files.h"

// Placeholder until the output files land.
namespace korin {
std::optional<OutputFileError> writeOutputFiles(const Machine&, int,
                                                const std::filesystem::path&) {
    return std::nullopt;
}
} // namespace korin
