#pragma once

#include "editor/live_check.h"

#include <cstddef>
#include <emscripten/val.h>
#include <optional>
#include <string>

// What an editor frontend asks while the user types: colours, hover texts, the live check and
// the disassembler. Positions are those of the JavaScript string (UTF-16 units).
namespace korin::web {

using emscripten::val;

/// [{ start, length, kind }] with kind "mnemonic", "register", "literal", "label",
/// "labelReference" or "ignored".
val classifyLine(const std::u16string& line);

/// The hover text at a position of a line, with no assembly to name label addresses.
std::u16string hoverText(const std::u16string& line, std::size_t column);

/// The forms of the entry a mnemonic token names and what it does, with its suffix's meaning;
/// empty for a token that names no entry.
std::u16string mnemonicHelp(const std::u16string& token);

/// Every label reference of a source: [{ name, line, start, length }], name as the assembler
/// matches it (lower case).
val labelReferences(const std::u16string& source);

/// An address typed into a "Go to" field (any literal form), or null.
val parseAddress(const std::u16string& text);
/// Why a name cannot name a label (labelNameProblem), or null.
val labelNameProblem(const std::u16string& name);
/// A word as the debugger shows it: form "dec", "hex", "bin", "signed" or "grey"; null for
/// another form or a value that is no word.
val valueText(double value, const std::string& form);

/// The words (an array or typed array, placed from address 0) as
/// [{ address, word, label, instruction }].
val disassemble(const val& words);

/// The words as assembly source that assembles back to them.
std::u16string disassemblySource(const val& words);

/// The words 0..wordCount-1 of program memory as a Uint16Array.
val programWords(const Machine& machine, int wordCount);

/// An assembly's error as { line, kind, title, message } (message as the box shows it), or null.
val errorToJs(const AssemblyResult& result);

/// An assembly's labels as [{ name, address, line }].
val labelsToJs(const AssemblyResult& result);

/// The live check of the source pane: assembles into a machine of its own as the user types.
class LiveCheck {
public:
    /// { errorLine, status, error, wordCount, words, labels }.
    val check(const std::u16string& source);
    /// The hover text of a line, label addresses named from the last check.
    std::u16string hoverText(const std::u16string& line, std::size_t column) const;

private:
    LiveChecker checker_;
    std::optional<AssemblyResult> last_;
};

} // namespace korin::web
