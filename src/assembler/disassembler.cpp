#include "assembler/disassembler.h"

#include <array>
#include <optional>

namespace korin {
namespace {

constexpr std::array<std::string_view, 5> kArithmetic = {"add", "sub", "and", "orr", "eor"};
// The compare and test aliases of the five, which set the flags and write no register.
constexpr std::array<std::string_view, 5> kCompare = {"cmn", "cmp", "tst", "tor", "teq"};
constexpr std::array<std::string_view, 4> kConditions = {"ne", "eq", "cc", "cs"};

constexpr int kGroupOperations = 4; // sub-operations 4 to 7 are illegal

// Texts are built by appending: GCC 12 warns falsely about literal + string (-Wrestrict).
std::string prefixed(std::string_view prefix, std::string_view text) {
    return std::string(prefix).append(text);
}

std::string reg(int n) {
    return n == kPC ? std::string("pc") : prefixed("r", std::to_string(n));
}

std::string immediate(int n) {
    return prefixed("#", std::to_string(n));
}

enum class Letters { small, capital };

/// Hexadecimal digits; the literal grammar takes small letters only, the comments show capitals
/// as the window's displays do.
std::string hex(unsigned value, int digits, Letters letters) {
    const std::string_view alphabet =
        letters == Letters::small ? "0123456789abcdef" : "0123456789ABCDEF";
    std::string text(static_cast<std::size_t>(digits), '0');
    for (auto n = text.size(); n-- > 0; value >>= 4) {
        text[n] = alphabet[value & 15];
    }
    return text;
}

std::string dataWord(Word word) {
    return prefixed("equ #&", hex(word, 4, Letters::small));
}

std::string join(std::string_view mnemonic, std::string_view suffix,
                 std::initializer_list<std::string_view> operands) {
    std::string text(mnemonic);
    text += suffix;
    for (const std::string_view operand : operands) {
        text.append(" ").append(operand);
    }
    return text;
}

/// How the word spends bits 11-10 when it has no condition: set-flags in bit 11 and, for the
/// classes that have one, bit 3 of a four-bit immediate in bit 10.
struct Modifiers {
    std::string_view suffix; ///< condition, "s" or empty
    bool setFlags;
    int bit10; ///< 0 with a condition, where bit 10 is part of it
};

Modifiers modifiers(const Fields& f) {
    if (f.k != 0) {
        return {kConditions[static_cast<std::size_t>(f.cc)], false, 0};
    }
    const bool setFlags = (f.cc & 2) != 0;
    return {setFlags ? "s" : "", setFlags, f.cc & 1};
}

std::string_view condition(const Fields& f) {
    return f.k != 0 ? kConditions[static_cast<std::size_t>(f.cc)] : std::string_view{};
}

std::optional<std::string> arithmetic(Word word, const Fields& f) {
    const Modifiers m = modifiers(f);
    if (f.i == 0 && m.bit10 != 0) {
        return std::nullopt; // a register operand leaves bit 10 clear
    }
    const int n = m.bit10 * 8 + f.aaa;
    const std::string operand = f.i != 0 ? immediate(n) : reg(f.aaa);
    if (word == 512) {
        return "nop";
    }
    const bool plainImmediate = f.ooo == 0 && f.i != 0 && !m.setFlags;
    if (plainImmediate && f.ddd == kPC && f.bbb == kPC && n == 2) {
        return join("skp", condition(f), {});
    }
    if (plainImmediate && f.ddd == kPC && f.bbb == kLinkRegister && n == 1) {
        return join("ret", condition(f), {});
    }
    if (plainImmediate && n == 0) {
        return join("mov", condition(f), {reg(f.ddd), reg(f.bbb)});
    }
    const auto op = static_cast<std::size_t>(f.ooo);
    if (m.setFlags && f.ddd == kPC) {
        return join(kCompare[op], "", {reg(f.bbb), operand});
    }
    return join(kArithmetic[op], m.suffix, {reg(f.ddd), reg(f.bbb), operand});
}

std::string move(const Fields& f) {
    int value = f.bbb * 8 + f.aaa;
    int span = 64;
    if (f.k == 0) {
        value |= f.cc << 6;
        span = 256;
    }
    // The i bit puts ones above the immediate: the negative number of those low bits.
    const std::string operand =
        f.i != 0 ? prefixed("#-", std::to_string(span - value)) : immediate(value);
    return join("mov", condition(f), {reg(f.ddd), operand});
}

std::optional<std::string> label(const LabelNamer& labels, int address) {
    if (!labels) {
        return std::nullopt;
    }
    std::string name = labels(address);
    if (name.empty()) {
        return std::nullopt;
    }
    return name;
}

/// The target of a branch word: nine bits with a condition, eleven without.
int branchTarget(const Fields& f, Word word) {
    return (word & 511) | (f.k == 0 ? f.cc << 9 : 0);
}

/// The immediate address of a load or store word: three bits with a condition, four without.
int loadStoreAddress(const Fields& f) {
    return modifiers(f).bit10 * 8 + f.aaa;
}

bool isImmediateLoadStore(const Fields& f) {
    return f.ooo == 7 && f.bbb <= 1 && f.i != 0;
}

std::optional<std::string> branch(Word word, const Fields& f, const LabelNamer& labels) {
    auto target = label(labels, branchTarget(f, word));
    if (!target) {
        return std::nullopt; // a branch names its target by label only
    }
    // "b x !" rather than "bl x": the link mark that bl appends would follow the comment.
    if (f.i != 0) {
        return join("b", condition(f), {*target, "!"});
    }
    return join("b", condition(f), {*target});
}

std::optional<std::string> group(const Fields& f, const LabelNamer& labels) {
    if (f.bbb >= kGroupOperations) {
        return std::nullopt;
    }
    const Modifiers m = modifiers(f);
    if (f.i == 0 && m.bit10 != 0) {
        return std::nullopt;
    }
    if (f.bbb <= 1) {
        const std::string_view name = f.bbb == 0 ? "ldr" : "str";
        std::string address = reg(f.aaa);
        if (f.i != 0) {
            const int n = loadStoreAddress(f);
            address = label(labels, n).value_or(immediate(n));
        }
        return join(name, m.suffix, {reg(f.ddd), address});
    }
    if (m.bit10 != 0) {
        return std::nullopt; // the shifts and swaps have no immediate to give bit 10 a use
    }
    const std::string_view name =
        f.bbb == 2 ? (f.i != 0 ? "ror" : "lsr") : (f.i != 0 ? "swm" : "swp");
    return join(name, m.suffix, {reg(f.ddd), reg(f.aaa)});
}

std::string padded(std::string text, std::size_t width) {
    if (text.size() < width) {
        text.resize(width, ' ');
    }
    return text;
}

} // namespace

std::string disassemble(Word word, const LabelNamer& labels) {
    const Fields f = splitFields(word);
    std::optional<std::string> text;
    if (f.ooo <= 4) {
        text = arithmetic(word, f);
    } else if (f.ooo == 5) {
        text = move(f);
    } else if (f.ooo == 6) {
        text = branch(word, f, labels);
    } else {
        text = group(f, labels);
    }
    return text ? *text : dataWord(word);
}

std::vector<DisassemblyLine> disassembleProgram(std::span<const Word> words) {
    const int count = static_cast<int>(words.size());
    std::vector<bool> targeted(words.size());
    for (const Word word : words) {
        const Fields f = splitFields(word);
        int target = -1;
        if (f.ooo == 6) {
            target = branchTarget(f, word);
        } else if (isImmediateLoadStore(f)) {
            target = loadStoreAddress(f);
        }
        if (target >= 0 && target < count) {
            targeted[static_cast<std::size_t>(target)] = true;
        }
    }
    const auto name = [](int address) {
        return prefixed("l", hex(static_cast<unsigned>(address), 3, Letters::small));
    };
    const LabelNamer labels = [&](int address) {
        return address < count && targeted[static_cast<std::size_t>(address)] ? name(address)
                                                                              : std::string();
    };

    std::vector<DisassemblyLine> lines;
    lines.reserve(words.size());
    for (int address = 0; address < count; ++address) {
        const Word word = words[static_cast<std::size_t>(address)];
        lines.push_back({address, word, labels(address), disassemble(word, labels)});
    }
    return lines;
}

std::string disassemblySource(std::span<const DisassemblyLine> lines) {
    // Column one is the label's, so a line without one starts with blanks.
    constexpr std::size_t kLabelWidth = 6;
    constexpr std::size_t kInstructionWidth = 17;
    std::string text;
    for (const DisassemblyLine& line : lines) {
        text += padded(line.label, kLabelWidth);
        text += padded(line.instruction + ' ', kInstructionWidth);
        // One token: a branch takes the token after its label as the link mark, so only the one
        // after that may begin a comment.
        text += '\'';
        text += hex(static_cast<unsigned>(line.address), 3, Letters::capital);
        text += '/';
        text += hex(line.word, 4, Letters::capital);
        text += '\n';
    }
    return text;
}

} // namespace korin
