/*
 * Checks how machine words that are already assembled are read from a text listing or from paired
 * byte files, and how they are put into a Machine. The parser cases pass literal contents and hand
 * the result, either words or a Diagnostic, to wordsOf or expectError. The file-reading cases
 * replace the disk with a map behind a ReadFileBytes callback, so paths are only keys there.
 */
#include "assembler/assembled_program.h"

#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

namespace korin {
namespace {

// A Diagnostic is recorded as a non-fatal failure and gives an empty vector, so the caller's own
// comparison still runs.
std::vector<Word> wordsOf(const ProgramWords& result) {
    if (const auto* error = std::get_if<Diagnostic>(&result)) {
        ADD_FAILURE() << diagnosticText(*error);
        return {};
    }
    return std::get<std::vector<Word>>(result);
}

void expectError(const ProgramWords& result, DiagnosticKind kind, const std::filesystem::path& file,
                 int line, std::string_view text) {
    const auto* error = std::get_if<Diagnostic>(&result);
    // A fatal assertion leaves only this helper, before error is dereferenced; the calling test
    // goes on.
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->kind, kind);
    EXPECT_EQ(error->file, file.string());
    EXPECT_EQ(error->line, line);
    EXPECT_EQ(error->message, text);
}

std::string listingOf(int lines, std::string_view line) {
    std::string text;
    for (int n = 0; n < lines; ++n) {
        text.append(line).append("\r\n");
    }
    return text;
}

TEST(Listing, ReadsWordsWithEitherLineEnd) {
    const std::vector<Word> three{0x0099, 0xAC41, 0xE011};
    EXPECT_EQ(wordsOf(parseListing("0000000010011001\r\n1010110001000001\r\n1110000000010001\r\n",
                                   "progbin.txt")),
              three);
    EXPECT_EQ(wordsOf(parseListing("0000000010011001\n1010110001000001\r\n1110000000010001",
                                   "progbin.txt")),
              three);
    // An empty listing is a program of no words, not an error.
    EXPECT_EQ(wordsOf(parseListing("", "progbin.txt")), std::vector<Word>{});
    EXPECT_EQ(wordsOf(parseListing(listingOf(kProgramWords, "1111111111111111"), "p.txt")).size(),
              static_cast<std::size_t>(kProgramWords));
}

TEST(Listing, NamesTheLineThatIsNoWord) {
    constexpr auto bad = DiagnosticKind::badContent;
    const std::string good = "0000000010011001\r\n";
    // In order: 15 digits, 17 digits, a foreign character, an empty line, a leading blank and a
    // trailing blank. The bad line sits between good ones, so the expected line is 2.
    for (const std::string line : {"000000001001100", "00000000100110011", "000000001001100x", "",
                                   " 000000001001100", "0000000010011001 "}) {
        expectError(parseListing(good + line + "\r\n" + good, "a/progbin.txt"), bad,
                    "a/progbin.txt", 2, "not a word of 16 binary digits");
    }
    expectError(parseListing(listingOf(kProgramWords + 1, "0000000000000000"), "p.txt"), bad,
                "p.txt", kProgramWords + 1, "more than 3584 words");
}

TEST(BytePair, JoinsHighAndLowBytes) {
    // The explicit length keeps the leading zero byte, which would otherwise end the literal.
    // Bytes at equal offsets join as high * 256 + low: 0xAC and 0x41 give 0xAC41.
    EXPECT_EQ(wordsOf(parseBytePair(std::string("\x00\xAC\xE0", 3), "\x99\x41\x11", "progH.bin",
                                    "progL.bin")),
              (std::vector<Word>{0x0099, 0xAC41, 0xE011}));
    expectError(parseBytePair("ab", "abc", "d/progH.bin", "d/progL.bin"),
                DiagnosticKind::badContent, "d/progH.bin", 0, "2 bytes, but d/progL.bin has 3");
    // Both halves have the same length, so the word limit is what fails here, not the length
    // comparison.
    const std::string big(kProgramWords + 1, 'x');
    expectError(parseBytePair(big, big, "progH.bin", "progL.bin"), DiagnosticKind::badContent,
                "progH.bin", 0, "3585 bytes: more than 3584 words");
}

// The directory and the letter's case are kept. A name has no partner unless its stem ends in h or
// l and its extension is .bin.
TEST(BytePair, PartnerSwapsTheLastLetterOfTheStem) {
    EXPECT_EQ(bytePartner("dir/progH.bin"), std::filesystem::path("dir/progL.bin"));
    EXPECT_EQ(bytePartner("progL.bin"), std::filesystem::path("progH.bin"));
    EXPECT_EQ(bytePartner("alice_l.bin"), std::filesystem::path("alice_h.bin"));
    EXPECT_EQ(bytePartner("progbin.txt"), std::nullopt);
    EXPECT_EQ(bytePartner("prog.bin"), std::nullopt);
    EXPECT_EQ(bytePartner("progH.txt"), std::nullopt);
}

TEST(ReadAssembledProgram, ReadsTheGivenFileAndItsPartner) {
    const std::map<std::filesystem::path, std::string> files{
        {"d/progH.bin", std::string("\x00\xAC", 2)},
        {"d/progL.bin", "\x99\x41"},
        {"d/progbin.txt", "0000000010011001\r\n"},
        {"e/progH.bin", "\x01"}};
    // The Diagnostic carries the path that was asked for, so the checks below can tell which of
    // two files was missing.
    const ReadFileBytes read = [&](const std::filesystem::path& path) {
        const auto entry = files.find(path);
        return entry == files.end() ? FileBytes{Diagnostic{DiagnosticKind::missing, path.string(),
                                                           0, "No such file or directory"}}
                                    : FileBytes{entry->second};
    };
    const std::vector<Word> pair{0x0099, 0xAC41};
    EXPECT_EQ(wordsOf(readAssembledProgram("d/progH.bin", read)), pair);
    // Naming the low file must not swap the bytes: the pair is the same from either half.
    EXPECT_EQ(wordsOf(readAssembledProgram("d/progL.bin", read)), pair);
    EXPECT_EQ(wordsOf(readAssembledProgram("d/progbin.txt", read)), std::vector<Word>{0x0099});
    constexpr auto cannotRead = DiagnosticKind::missing;
    expectError(readAssembledProgram("e/progH.bin", read), cannotRead, "e/progL.bin", 0,
                "No such file or directory");
    expectError(readAssembledProgram("x/progbin.txt", read), cannotRead, "x/progbin.txt", 0,
                "No such file or directory");
}

TEST(ReadAssembledProgram, PlacesWordsFromAddressZeroWithoutLines) {
    auto machine = std::make_unique<Machine>();
    resetMachine(*machine);
    // A leftover entry from an earlier program; placeProgram must clear it, since these words have
    // no source lines.
    machine->lineMap[1] = 7;
    const std::vector<Word> words{0x0099, 0xAC41};
    placeProgram(words, *machine);
    EXPECT_EQ(machine->progMem[0], 0x0099);
    EXPECT_EQ(machine->progMem[1], 0xAC41);
    EXPECT_EQ(machine->progMem[2], kFillWord);
    EXPECT_EQ(machine->lineMap[1], 0);
}

} // namespace
} // namespace korin
