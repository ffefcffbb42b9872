/*
 * Turns assembled programs held in files into words, and puts those words or an assembled source
 * text into a machine. A listing holds one word a line in binary digits, while a byte pair splits
 * the words over a file of high bytes and one of low bytes; the file's name decides which reader
 * is used. The readers give either all the words or a Diagnostic and touch no machine, so a bad
 * file leaves program memory as it was.
 */
#include "assembler/assembled_program.h"

#include "assembler/assembler.h"
#include "machine/ascii.h"

#include <algorithm>

namespace korin {
namespace {

constexpr int kDigitsPerLine = 16;

Diagnostic badContent(const std::filesystem::path& file, std::int32_t line, std::string text) {
    return {DiagnosticKind::badContent, file.string(), line, std::move(text)};
}

constexpr std::string_view kTooLong = "more than 3584 words";
// The message spells the limit out, so a changed limit must stop the build until the text follows.
static_assert(kProgramWords == 3584);

} // namespace

ProgramWords parseListing(std::string_view bytes, const std::filesystem::path& file) {
    std::vector<Word> words;
    int lineNo = 0;
    std::size_t position = 0;
    while (position < bytes.size()) {
        ++lineNo;
        const std::size_t start = position;
        auto end = bytes.find('\n', position);
        // Without a final newline end is npos, and the oversized count makes substr take all that
        // is left.
        std::string_view line = bytes.substr(position, end - position);
        position = end == std::string_view::npos ? bytes.size() : end + 1;
        if (line.ends_with('\r')) {
            line.remove_suffix(1);
        }
        // Blank lines at the end, as an editor may leave them, end the listing.
        if (line.find_first_not_of(" \t") == std::string_view::npos &&
            bytes.find_first_not_of(" \t\r\n", start) == std::string_view::npos) {
            // A blank line with more text after it does not end here but goes on to be reported as
            // an error.
            break;
        }
        // Each accepted line gives one word, so the line number serves as the word count. Checked
        // after the blank lines, it lets a full listing end in some.
        if (lineNo > kProgramWords) {
            return badContent(file, lineNo, std::string(kTooLong));
        }
        const bool binary =
            line.size() == kDigitsPerLine &&
            std::all_of(line.begin(), line.end(), [](char c) { return c == '0' || c == '1'; });
        if (!binary) {
            return badContent(file, lineNo, "not a word of 16 binary digits");
        }
        unsigned word = 0;
        for (const char c : line) {
            // The first digit is the highest bit: 0000000000000101 gives 5.
            word = word * 2 + (c == '1' ? 1U : 0U);
        }
        words.push_back(static_cast<Word>(word));
    }
    return words;
}

ProgramWords parseBytePair(std::string_view high, std::string_view low,
                           const std::filesystem::path& highFile,
                           const std::filesystem::path& lowFile) {
    if (high.size() != low.size()) {
        return badContent(highFile, 0,
                          std::to_string(high.size()) + " bytes, but " + lowFile.string() +
                              " has " + std::to_string(low.size()));
    }
    if (high.size() > static_cast<std::size_t>(kProgramWords)) {
        return badContent(highFile, 0,
                          std::to_string(high.size()) + " bytes: " + std::string(kTooLong));
    }
    std::vector<Word> words(high.size());
    for (std::size_t a = 0; a < words.size(); ++a) {
        // Without the casts a signed char from 0x80 up would spread its sign over the high byte:
        // 0x12 and 0x80 must give 0x1280, not 0xFF80.
        words[a] = static_cast<Word>(static_cast<unsigned char>(high[a]) << 8 |
                                     static_cast<unsigned char>(low[a]));
    }
    return words;
}

bool isByteFileName(const std::filesystem::path& file) {
    return asciiLowerCase(file.extension().string()) == ".bin";
}

// Swaps the last letter of the stem and keeps its case, so progH.bin gives progL.bin and the other
// way round.
std::optional<std::filesystem::path> bytePartner(const std::filesystem::path& file) {
    if (!isByteFileName(file)) {
        return std::nullopt;
    }
    std::string stem = file.stem().string();
    if (stem.empty()) {
        return std::nullopt;
    }
    char& letter = stem.back();
    switch (letter) {
    case 'H':
        letter = 'L';
        break;
    case 'L':
        letter = 'H';
        break;
    case 'h':
        letter = 'l';
        break;
    case 'l':
        letter = 'h';
        break;
    default:
        return std::nullopt;
    }
    return file.parent_path() / (stem + file.extension().string());
}

ProgramWords readAssembledProgram(const std::filesystem::path& file, const ReadFileBytes& read) {
    // Read before the name is judged, so a failed read is reported ahead of a wrong name.
    FileBytes first = read(file);
    if (auto* failure = std::get_if<Diagnostic>(&first)) {
        return std::move(*failure);
    }
    const auto partner = bytePartner(file);
    if (!partner && isByteFileName(file)) {
        return badContent(file, 0,
                          "a byte file's name ends in H or L before .bin (progH.bin, progL.bin)");
    }
    if (!partner) {
        return parseListing(std::get<std::string>(first), file);
    }
    FileBytes second = read(*partner);
    if (auto* failure = std::get_if<Diagnostic>(&second)) {
        return std::move(*failure);
    }
    // A partner exists here, so the stem is not empty and ends in H or L of either case.
    const char letter = file.stem().string().back();
    const bool givenHigh = letter == 'H' || letter == 'h';
    const std::string& given = std::get<std::string>(first);
    const std::string& other = std::get<std::string>(second);
    return givenHigh ? parseBytePair(given, other, file, *partner)
                     : parseBytePair(other, given, *partner, file);
}

// Words from a file have no source lines, so the line map is cleared. Words past the end of memory
// are dropped, and cells after the last word keep their contents.
void placeProgram(std::span<const Word> words, Machine& machine) {
    std::fill(machine.lineMap.begin(), machine.lineMap.end(), 0);
    const auto count = std::min(words.size(), machine.progMem.size());
    std::copy_n(words.begin(), count, machine.progMem.begin());
}

std::variant<int, Diagnostic> loadProgram(const Program& program, std::string_view file,
                                          Machine& machine) {
    if (const auto* words = std::get_if<std::vector<Word>>(&program)) {
        placeProgram(*words, machine);
        return static_cast<int>(words->size());
    }
    AssemblyResult assembled = assemble(std::get<std::string>(program), machine);
    if (assembled.error) {
        // The assembler is given only the text, so the file's name is added to its error here.
        assembled.error->file = file;
        return std::move(*assembled.error);
    }
    return assembled.wordCount;
}

} // namespace korin
