/*
 * Splits the first words of program memory into two byte strings and a text listing in address
 * order, so position n in each belongs to word n.
 */
#include "assembler/output_bytes.h"

#include "machine/state_text.h"

#include <algorithm>

namespace korin {

OutputBytes outputBytes(const Machine& machine, int wordCount) {
    // A negative count gives three empty strings.
    const auto count = static_cast<std::size_t>(std::clamp(wordCount, 0, kProgramWords));
    OutputBytes bytes;
    bytes.high.reserve(count);
    bytes.low.reserve(count);
    bytes.listing.reserve(count * 18);
    for (std::size_t address = 0; address < count; ++address) {
        const Word word = machine.progMem[address];
        bytes.high.push_back(static_cast<char>(word >> 8));
        bytes.low.push_back(static_cast<char>(word & 255));
        bytes.listing.append(toBin(word)).append("\r\n");
    }
    return bytes;
}

} // namespace korin
