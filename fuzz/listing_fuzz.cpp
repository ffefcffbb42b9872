// Feeds arbitrary bytes to the readers of assembled programs: a listing either gives words
// that, written out again, read back the same, or an error naming a line of the input.

#include "assembler/assembled_program.h"

#include <algorithm>
#include <cstdlib>
#include <string>

namespace {

std::string listingOf(const std::vector<korin::Word>& words) {
    std::string text;
    for (const korin::Word word : words) {
        for (int bit = 15; bit >= 0; --bit) {
            text += (word >> bit & 1) != 0 ? '1' : '0';
        }
        text += "\r\n";
    }
    return text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const auto listing = korin::parseListing(bytes, "progbin.txt");
    if (const auto* error = std::get_if<korin::Diagnostic>(&listing)) {
        const auto lines = std::count(bytes.begin(), bytes.end(), '\n') + 1;
        if (error->line < 1 || error->line > lines || error->message.empty()) {
            std::abort();
        }
    } else {
        const auto& words = std::get<std::vector<korin::Word>>(listing);
        const auto again = korin::parseListing(listingOf(words), "progbin.txt");
        if (words.size() > korin::kProgramWords ||
            std::get<std::vector<korin::Word>>(again) != words) {
            std::abort();
        }
    }

    // The same bytes cut in two as a byte pair.
    const std::string_view view = bytes;
    const auto pair = korin::parseBytePair(view.substr(0, size / 2), view.substr(size / 2),
                                           "progH.bin", "progL.bin");
    const bool even = size % 2 == 0 && size / 2 <= korin::kProgramWords;
    if (std::holds_alternative<korin::Diagnostic>(pair) == even) {
        std::abort();
    }
    return 0;
}
