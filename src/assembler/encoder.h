#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace korin {

/// How a label reference is resolved once every label is known.
enum class LabelUse {
    branch, ///< the target of a branch
    ldrstr, ///< the immediate address of ldr or str
};

struct LabelReference {
    std::string name; ///< as written in the cleaned line; empty when the operand was missing
    LabelUse use;
};

/// What one source line assembles to.
struct EncodedLine {
    std::int32_t word = 0; ///< 0 to 65535; of no use when `message` is set
    std::string message;   ///< empty when the line is good
    std::optional<LabelReference> reference;
    std::optional<std::int32_t> origin; ///< org: the new location counter, and no word is stored
};

/// Encodes the instruction part of a cleaned source line (the label already taken off). Every
/// failed check writes the message and encoding goes on, so the last message written stands;
/// only a mnemonic found in neither table ends the line at once.
EncodedLine encodeLine(std::string_view text);

/// ORs the condition of suffix "ne"/"zc", "eq"/"zs", "cc" or "cs" into the word. True for those
/// and for the empty suffix; false (word unchanged) for any other.
bool setCC(std::int32_t& word, std::string_view suffix);

/// setCC, and also accepts "s", which ORs in the set-flags bit.
bool setCCS(std::int32_t& word, std::string_view suffix);

} // namespace korin
