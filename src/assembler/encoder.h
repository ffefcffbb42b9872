#pragma once

#include "machine/diagnostic.h"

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
    TextSpan span; ///< of the name in the text encodeLine was given
};

/// What one source line assembles to.
struct EncodedLine {
    std::int32_t word = 0; ///< 0 to 65535; of no use when `message` is set
    std::string message;   ///< empty when the line is good
    TextSpan span; ///< where the message points in the text encodeLine was given (see spanOf)
    std::optional<LabelReference> reference;
    std::optional<std::int32_t> origin; ///< org: the new location counter, and no word is stored
};

/// The entries of the two mnemonic tables, in table order: add to ret, then ldr to org.
enum class Mnemonic : std::uint8_t {
    add,
    sub,
    and_,
    orr,
    eor,
    mov,
    bcc,
    lsl,
    cmn,
    cmp,
    tst,
    tor,
    teq,
    skp,
    ret,
    ldr,
    str,
    lsr,
    swp,
    equ,
    nop,
    ror,
    swm,
    org
};

/// The first token of an instruction split as encodeLine splits it: a token that begins with
/// "b" is a branch ("bl" with link) and names "bcc"; any other names its first three characters,
/// and what follows is the suffix.
struct MnemonicToken {
    std::string_view name;   ///< the letters looked up; fewer than three is an unknown instruction
    std::string_view suffix; ///< the condition or set-flags suffix, as written
    bool link = false;       ///< a branch written bl...
    std::optional<Mnemonic> entry; ///< the first entry ending in `name`; none in neither table
};

MnemonicToken readMnemonic(std::string_view token);

/// Why `name` (as typed, any case) cannot name a label, or nothing when it can: a label is
/// letters of the alphabet and digits, starts with a letter, and is no register name and no
/// instruction as written (mov, b, bne, adds), which a line that lost its indent would become.
std::optional<std::string> labelNameProblem(std::string_view name);

/// Whether a token after an instruction's operands starts a comment: it begins with an
/// apostrophe, a slash or a hyphen.
bool isComment(std::string_view token);

/// Encodes the instruction part of a cleaned source line (the label already taken off). Every
/// failed check writes the message and encoding goes on, so the last message written stands;
/// only a mnemonic found in neither table ends the line at once.
///
/// The message's span is the token it quotes (the three letters looked up, a suffix, an
/// operand), or the token at fault where it quotes none: the mnemonic as written for "Unknown
/// instruction", the register operand for "Bad register", the further token for "Malformed
/// instruction". A token a rewriting repeated points at the one written; one it added (the link
/// marker of bl) points at the mnemonic. A missing token has length 0, just after the text's
/// last token.
EncodedLine encodeLine(std::string_view text);

/// ORs the condition of suffix "ne"/"zc", "eq"/"zs", "cc" or "cs" into the word. True for those
/// and for the empty suffix; false (word unchanged) for any other.
bool setCC(std::int32_t& word, std::string_view suffix);

/// setCC, and also accepts "s", which ORs in the set-flags bit.
bool setCCS(std::int32_t& word, std::string_view suffix);

} // namespace korin
