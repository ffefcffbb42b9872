#include "editor/syntax_spans.h"

#include "assembler/scanner.h"

#include <algorithm>
#include <array>
#include <span>
#include <string>

namespace korin {
namespace {

/// What an operand position takes, as the encoder reads it there.
enum class Slot {
    reg,         ///< a register
    regOrImm,    ///< a literal when it begins with "#", else a register
    imm,         ///< a literal
    address,     ///< ldr/str: a literal, a register, or else a label
    target,      ///< a branch: whatever stands there names a label
    dropAll,     ///< skp, ret: the operands are replaced, so everything is dropped
    regThenNone, ///< lsl: two registers and nothing after them, since the operands are repeated
};

std::span<const Slot> slotsOf(Mnemonic entry) {
    static constexpr std::array kArithmetic{Slot::reg, Slot::reg, Slot::regOrImm};
    static constexpr std::array kTwoOperands{Slot::reg, Slot::regOrImm};
    static constexpr std::array kBranch{Slot::target};
    static constexpr std::array kShiftLeft{Slot::reg, Slot::regThenNone};
    static constexpr std::array kDropped{Slot::dropAll};
    static constexpr std::array kLoadStore{Slot::reg, Slot::address};
    static constexpr std::array kRegisters{Slot::reg, Slot::reg};
    static constexpr std::array kLiteral{Slot::imm};
    switch (entry) {
    case Mnemonic::add:
    case Mnemonic::sub:
    case Mnemonic::and_:
    case Mnemonic::orr:
    case Mnemonic::eor:
        return kArithmetic;
    case Mnemonic::mov:
    case Mnemonic::cmn:
    case Mnemonic::cmp:
    case Mnemonic::tst:
    case Mnemonic::tor:
    case Mnemonic::teq:
        return kTwoOperands;
    case Mnemonic::bcc:
        return kBranch;
    case Mnemonic::lsl:
        return kShiftLeft;
    case Mnemonic::skp:
    case Mnemonic::ret:
        return kDropped;
    case Mnemonic::ldr:
    case Mnemonic::str:
        return kLoadStore;
    case Mnemonic::lsr:
    case Mnemonic::swp:
    case Mnemonic::ror:
    case Mnemonic::swm:
        return kRegisters;
    case Mnemonic::equ:
    case Mnemonic::org:
        return kLiteral;
    case Mnemonic::nop:
        break;
    }
    return {};
}

bool isLiteral(std::string_view token) {
    return token.starts_with('#') && toNum(token) >= 0;
}

class LineClassifier {
public:
    explicit LineClassifier(std::string_view line) : line_(line), cleaned_(clean(line)) {
        rest_ = cleaned_;
    }

    std::vector<SyntaxSpan> run();

private:
    std::string_view next() { return getNext(rest_); }
    std::size_t offsetOf(std::string_view token) const {
        return static_cast<std::size_t>(token.data() - cleaned_.data());
    }
    void mark(std::string_view token, SyntaxKind kind) {
        if (!token.empty()) {
            spans_.push_back({offsetOf(token), token.size(), kind});
        }
    }
    /// The token and everything after it up to the end of the line.
    void markToEnd(std::string_view token, SyntaxKind kind) {
        const std::size_t start = offsetOf(token);
        spans_.push_back({start, cleaned_.size() - start, kind});
    }

    void instruction();
    /// False when the line can hold nothing more that assembles.
    bool operand(Slot slot, const MnemonicToken& mnemonic);
    void trailing();
    void charactersReadAsBlanks();

    std::string_view line_;
    std::string cleaned_; ///< the same length as the line without its trailing blanks
    std::string_view rest_;
    std::vector<SyntaxSpan> spans_;
};

std::vector<SyntaxSpan> LineClassifier::run() {
    if (!cleaned_.starts_with(' ')) {
        mark(next(), SyntaxKind::label);
    }
    if (rest_.find_first_not_of(' ') != std::string_view::npos) {
        instruction();
    }
    charactersReadAsBlanks();
    std::sort(spans_.begin(), spans_.end(),
              [](const SyntaxSpan& a, const SyntaxSpan& b) { return a.start < b.start; });
    return std::move(spans_);
}

void LineClassifier::instruction() {
    const std::string_view token = next();
    const MnemonicToken mnemonic = readMnemonic(token);
    if (!mnemonic.entry) {
        return; // the encoder stops at an unknown mnemonic
    }
    if (mnemonic.name.size() == 3 && suffixAccepted(*mnemonic.entry, mnemonic.suffix)) {
        mark(token, SyntaxKind::mnemonic);
    }
    for (const Slot slot : slotsOf(*mnemonic.entry)) {
        if (!operand(slot, mnemonic)) {
            return;
        }
    }
    trailing();
}

bool LineClassifier::operand(Slot slot, const MnemonicToken& mnemonic) {
    const std::string_view token = next();
    switch (slot) {
    case Slot::reg:
    case Slot::regThenNone:
        if (getReg(token) >= 0) {
            mark(token, SyntaxKind::registerName);
        }
        return slot == Slot::reg;
    case Slot::regOrImm:
        if (token.starts_with('#') ? isLiteral(token) : getReg(token) >= 0) {
            mark(token, token.starts_with('#') ? SyntaxKind::literal : SyntaxKind::registerName);
        }
        return true;
    case Slot::imm:
        if (isLiteral(token)) {
            mark(token, SyntaxKind::literal);
        }
        return true;
    case Slot::address:
        if (token.starts_with('#')) {
            if (isLiteral(token)) {
                mark(token, SyntaxKind::literal);
            }
        } else {
            mark(token, getReg(token) >= 0 ? SyntaxKind::registerName : SyntaxKind::labelReference);
        }
        return true;
    case Slot::target: {
        mark(token, SyntaxKind::labelReference);
        if (mnemonic.link) {
            // bl appends the link mark, so anything written after the target is an error.
            return false;
        }
        // The token after the target is read as the link mark, whatever it is.
        const std::string_view link = next();
        mark(link, link == "!" ? SyntaxKind::mnemonic : SyntaxKind::ignored);
        return true;
    }
    case Slot::dropAll:
        if (!token.empty()) {
            markToEnd(token, SyntaxKind::ignored);
        }
        return false;
    }
    return true;
}

void LineClassifier::trailing() {
    if (const std::string_view token = next(); isComment(token)) {
        markToEnd(token, SyntaxKind::ignored);
    }
}

// Commas, colons and every other printable character outside the alphabet are blanks to the
// assembler; outside the spans made already they are coloured as ignored. Tabs and blanks are
// separators, not text, and stay plain.
void LineClassifier::charactersReadAsBlanks() {
    std::vector<bool> covered(cleaned_.size(), false);
    for (const SyntaxSpan& span : spans_) {
        std::fill_n(covered.begin() + static_cast<std::ptrdiff_t>(span.start), span.length, true);
    }
    std::size_t n = 0;
    while (n < cleaned_.size()) {
        const auto readAsBlank = [&](std::size_t at) {
            return !covered[at] && cleaned_[at] == ' ' &&
                   static_cast<unsigned char>(line_[at]) > ' ';
        };
        if (!readAsBlank(n)) {
            ++n;
            continue;
        }
        const std::size_t start = n;
        while (n < cleaned_.size() && readAsBlank(n)) {
            ++n;
        }
        spans_.push_back({start, n - start, SyntaxKind::ignored});
    }
}

} // namespace

std::vector<SyntaxSpan> classifyLine(std::string_view line) {
    return LineClassifier(line).run();
}

bool suffixAccepted(Mnemonic entry, std::string_view suffix) {
    std::int32_t scratch = 0;
    switch (entry) {
    case Mnemonic::cmn:
    case Mnemonic::cmp:
    case Mnemonic::tst:
    case Mnemonic::tor:
    case Mnemonic::teq:
        return suffix.empty(); // they set the flags already
    case Mnemonic::mov:
    case Mnemonic::bcc:
    case Mnemonic::skp:
    case Mnemonic::ret:
        return setCC(scratch, suffix);
    default:
        return setCCS(scratch, suffix);
    }
}

} // namespace korin
