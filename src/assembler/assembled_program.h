#pragma once

#include "machine/diagnostic.h"
#include "machine/machine.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace korin {

/// The words of an assembled program in address order, or why there are none: a file fault, or
/// badContent naming the file and the 1-based line of a listing (0 where no line is concerned).
using ProgramWords = std::variant<std::vector<Word>, Diagnostic>;

/// A listing as the assembler writes it (progbin.txt): one word a line as 16 binary digits,
/// most significant first, lines ending in CR LF or LF (the last line end may be missing), blank
/// lines at the end ignored. `file` only names the listing in an error.
ProgramWords parseListing(std::string_view bytes, const std::filesystem::path& file);

/// The byte files (progH.bin, progL.bin): byte a of each is the high or low byte of word a.
ProgramWords parseBytePair(std::string_view high, std::string_view low,
                           const std::filesystem::path& highFile,
                           const std::filesystem::path& lowFile);

/// Whether `file` names a byte file: its extension is .bin in any case.
bool isByteFileName(const std::filesystem::path& file);

/// The other file of a byte pair: the same name with H and L swapped in the last letter of
/// its stem (progH.bin and progL.bin, PROGH.BIN and PROGL.BIN), or nothing when `file` is no
/// byte file ending so.
std::optional<std::filesystem::path> bytePartner(const std::filesystem::path& file);

/// A whole file's bytes, or the file fault that kept them from being read.
using FileBytes = std::variant<std::string, Diagnostic>;
using ReadFileBytes = std::function<FileBytes(const std::filesystem::path&)>;

/// Reads the assembled program `file` names: a byte pair when bytePartner() knows its partner
/// (either file of the pair may be named), a listing when it is no byte file; a byte file
/// without a partner is badContent.
ProgramWords readAssembledProgram(const std::filesystem::path& file, const ReadFileBytes& read);

/// Places the words from address 0 of page 0 as the assembler places its words, in a machine
/// the caller has reset. No source lines are known, so the line map is cleared.
void placeProgram(std::span<const Word> words, Machine& machine);

/// A program as a frontend hands it over: assembly source (Windows-1252, as the assembler reads
/// it) or the words of an assembled program.
using Program = std::variant<std::string, std::vector<Word>>;

/// Puts `program` into `machine`, which the caller has reset, as Assemble does: source is
/// assembled, words are placed. Gives the number of words, or the assembly's diagnostic, which
/// names `file`.
std::variant<int, Diagnostic> loadProgram(const Program& program, std::string_view file,
                                          Machine& machine);

} // namespace korin
