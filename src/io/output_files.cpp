#include "io/output_files.h"

#include "assembler/output_bytes.h"

#include <array>

namespace korin {

std::optional<Diagnostic> writeOutputFiles(const Machine& machine, int wordCount,
                                           const std::filesystem::path& directory) {
    const OutputBytes bytes = outputBytes(machine, wordCount);
    const std::array<FileToWrite, 3> files{
        {{kHighBytesFile, bytes.high}, {kLowBytesFile, bytes.low}, {kListingFile, bytes.listing}}};
    return writeFileSet(directory, files);
}

} // namespace korin
