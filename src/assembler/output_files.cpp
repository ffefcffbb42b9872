/*
 * Builds the high bytes, the low bytes and the listing of program memory completely before one
 * writeFileSet call takes all three, and returns what that call reports.
 */
#include "assembler/output_files.h"

#include "machine/state_text.h"

#include <algorithm>
#include <array>

namespace korin {
std::optional<FileError> writeOutputFiles(const Machine& machine, int wordCount,
                                          const std::filesystem::path& directory) {
    // Counts below 0 or above kProgramWords are clamped, so the loop stays inside program memory.
    const auto count = static_cast<std::size_t>(std::clamp(wordCount, 0, kProgramWords));
    std::string high;
    std::string low;
    std::string listing;
    high.reserve(count);
    low.reserve(count);
    listing.reserve(count * 18);
    for (std::size_t address = 0; address < count; ++address) {
        const Word word = machine.progMem[address];
        // The word 0x1234 puts 0x12 here and 0x34 in `low`.
        high.push_back(static_cast<char>(word >> 8));
        low.push_back(static_cast<char>(word & 255));
        listing.append(toBin(word)).append("\r\n");
    }

    const std::array<FileToWrite, 3> files{
        {{kHighBytesFile, high}, {kLowBytesFile, low}, {kListingFile, listing}}};
    return writeFileSet(directory, files);
}

} // namespace korin
