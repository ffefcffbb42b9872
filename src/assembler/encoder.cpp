#include "assembler/encoder.h"

#include "assembler/scanner.h"
#include "machine/diagnostic.h"
#include "machine/instruction.h"

#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

namespace korin {
namespace {

// The mnemonics, three letters and "#" an entry. A mnemonic is looked up as itself followed by
// "#"; since "#" stands only at the end of an entry, that finds the first entry ending in the
// mnemonic, so a one- or two-letter mnemonic matches the tail of an entry.
constexpr std::string_view kFirstTable =
    "add#sub#and#orr#eor#mov#bcc#lsl#cmn#cmp#tst#tor#teq#skp#ret#";
constexpr std::string_view kSecondTable = "ldr#str#lsr#swp#equ#nop#ror#swm#org#";

// Positions in the first table; 0 to 4 are also the opcodes of the arithmetic and logic class.
enum First : int { eor = 4, mov = 5, bcc = 6, lsl = 7, cmn = 8, teq = 12, skp = 13, ret = 14 };
// Positions in the second table.
enum Second : int {
    ldr = 0,
    str = 1,
    lsr = 2,
    swp = 3,
    equ = 4,
    nop = 5,
    ror = 6,
    swm = 7,
    org = 8
};

constexpr std::int32_t kNopWord = 512;

// Where the second table starts in the numbering of Mnemonic.
constexpr int kSecondTableStart = static_cast<int>(Mnemonic::ldr);
static_assert(kFirstTable.size() / 4 == kSecondTableStart &&
              kSecondTable.size() / 4 == static_cast<int>(Mnemonic::org) - kSecondTableStart + 1);

/// The index of the first entry of the table that ends in the mnemonic (at most three letters).
int lookup(std::string_view table, std::string_view mnemonic) {
    // Compared by hand: a library call per entry costs more than the few characters it tests.
    for (std::size_t entry = 0; entry < table.size(); entry += 4) {
        const std::size_t from = entry + 3 - mnemonic.size();
        std::size_t n = 0;
        while (n < mnemonic.size() && table[from + n] == mnemonic[n]) {
            ++n;
        }
        if (n == mnemonic.size()) {
            return static_cast<int>(entry / 4);
        }
    }
    return -1;
}

/// `what` - 'token', the form of every message that quotes the source.
std::string quoted(std::string_view what, std::string_view token) {
    std::string text(what);
    text.append(" - '").append(tokenInMessage(token)).push_back('\'');
    return text;
}

bool isImmediate(std::string_view token) {
    return !token.empty() && token.front() == '#';
}

// One line's encoding into `out`. The operand text is a view that is consumed token by token;
// the branch forms and the aliases rewrite it into `operands_`, with the column in the line of
// each of its characters, so that a message about a token points at the one the user wrote.
class LineEncoder {
public:
    LineEncoder(std::string_view text, EncodedLine& out) : text_(text), rest_(text), out_(out) {}

    void run();

private:
    static constexpr std::int32_t kAdded = -1; ///< the column of a character a rewriting added

    std::string_view next() { return getNext(rest_); }
    void fail(std::string message, std::string_view token) {
        out_.message = std::move(message);
        out_.span = spanOf(token);
    }
    void failQuoting(std::string_view what, std::string_view token) {
        fail(quoted(what, token), token);
    }
    /// The operand text becomes the pieces one after the other; each is a view into the line or
    /// into the operand text, or text of the rewriting's own.
    void rewriteOperands(std::initializer_list<std::string_view> pieces);
    std::int32_t columnOf(const char* at) const;
    TextSpan spanOf(std::string_view token) const;

    void encodeFirst(int index, std::string_view suffix);
    void encodeArithmetic(std::string_view suffix);
    void encodeMov(std::string_view suffix);
    void encodeBranch(std::string_view suffix);
    void encodeSecond(int index, std::string_view suffix);
    void encodeLoadStore();
    void encodeShiftSwap(int index);

    std::string_view text_;
    std::string_view mnemonic_;
    std::string_view rest_;
    std::string operands_;
    std::vector<std::int32_t> operandColumns_;
    EncodedLine& out_;
};

void LineEncoder::rewriteOperands(std::initializer_list<std::string_view> pieces) {
    std::string text;
    std::vector<std::int32_t> columns;
    for (const std::string_view piece : pieces) {
        for (std::size_t n = 0; n < piece.size(); ++n) {
            columns.push_back(columnOf(piece.data() + n));
        }
        text.append(piece);
    }
    operands_ = std::move(text);
    operandColumns_ = std::move(columns);
    rest_ = operands_;
}

std::int32_t LineEncoder::columnOf(const char* at) const {
    const auto within = [at](std::string_view text) {
        return !text.empty() && std::less_equal<>()(text.data(), at) &&
               std::less<>()(at, text.data() + text.size());
    };
    if (within(text_)) {
        return static_cast<std::int32_t>(at - text_.data());
    }
    if (within(operands_)) {
        return operandColumns_[static_cast<std::size_t>(at - operands_.data())];
    }
    return kAdded;
}

TextSpan LineEncoder::spanOf(std::string_view token) const {
    if (token.empty()) {
        const std::size_t last = text_.find_last_not_of(' ');
        return {static_cast<std::int32_t>(last == std::string_view::npos ? 0 : last + 1), 0};
    }
    const std::int32_t column = columnOf(token.data());
    if (column == kAdded) {
        return spanOf(mnemonic_);
    }
    return {column, static_cast<std::int32_t>(token.size())};
}

void LineEncoder::run() {
    mnemonic_ = next();
    const MnemonicToken token = readMnemonic(mnemonic_);
    if (token.link) {
        rewriteOperands({rest_, " !"});
    }
    if (token.name.size() < 3) {
        fail("Unknown instruction", mnemonic_);
    }
    if (!token.entry) {
        failQuoting("Unknown instruction", token.name);
        return;
    }
    if (const int index = static_cast<int>(*token.entry); index < kSecondTableStart) {
        encodeFirst(index, token.suffix);
    } else {
        encodeSecond(index - kSecondTableStart, token.suffix);
    }

    if (const std::string_view trailing = next(); !trailing.empty() && !isComment(trailing)) {
        fail("Malformed instruction", trailing);
    }
}

void LineEncoder::encodeFirst(int index, std::string_view suffix) {
    if (index == lsl) {
        // lsl rd rb is add rd rb rb: the operands from the first blank on are repeated.
        index = 0;
        if (const auto blank = rest_.find(' '); blank != std::string_view::npos) {
            rewriteOperands({rest_, rest_.substr(blank)});
        }
    } else if (index >= cmn && index <= teq) {
        // The compare and test forms write PC with the flags set, which writes no register.
        index -= cmn;
        if (!suffix.empty()) {
            failQuoting("Bad Condition Code", suffix);
        }
        rewriteOperands({"pc ", rest_});
        suffix = "s";
    } else if (index == skp || index == ret) {
        if (suffix == "s") {
            failQuoting("Bad Condition Code", suffix);
        }
        rest_ = index == skp ? "pc pc #2" : "pc r6 #1";
        index = 0;
    }

    out_.word |= LSL(index, 13);
    if (index != bcc) {
        const std::string_view token = next();
        if (const std::int32_t d = getReg(token); d >= 0) {
            out_.word |= d;
        } else {
            failQuoting("Bad destination Register", token);
        }
    }
    if (index <= eor) {
        encodeArithmetic(suffix);
    } else if (index == mov) {
        encodeMov(suffix);
    } else {
        encodeBranch(suffix);
    }
}

void LineEncoder::encodeArithmetic(std::string_view suffix) {
    if (!setCCS(out_.word, suffix)) {
        failQuoting("Bad Condition Code", suffix);
    }
    std::string_view token = next();
    if (const std::int32_t b = getReg(token); b >= 0) {
        out_.word |= LSL(b, 6);
    } else {
        failQuoting("Bad Register", token);
    }

    token = next();
    if (isImmediate(token)) {
        const std::int32_t n = toNum(token);
        out_.word |= pattern::kImmediateBit;
        // A condition takes bit 10, so a conditional immediate has three bits only.
        const bool conditional = !suffix.empty() && suffix != "s";
        if (n < 0 || n > (conditional ? 7 : 15)) {
            failQuoting("Bad immediate", token);
            return;
        }
        if (!conditional && n > 7) {
            out_.word |= pattern::kBit10;
        }
        out_.word |= LSL(n & 7, 3);
    } else if (const std::int32_t a = getReg(token); a >= 0) {
        out_.word |= LSL(a, 3);
    } else {
        failQuoting("Bad Register", token);
    }
}

void LineEncoder::encodeMov(std::string_view suffix) {
    if (!setCC(out_.word, suffix)) {
        failQuoting("Bad Condition Code", suffix);
    }
    const std::string_view token = next();
    if (!isImmediate(token)) {
        // mov rd rb is add rd rb #0 under the same condition.
        if (const std::int32_t r = getReg(token); r >= 0) {
            out_.word =
                (out_.word & pattern::kKeepCondAndDest) | pattern::kImmediateBit | LSL(r, 6);
        } else {
            failQuoting("Bad Register", token);
        }
        return;
    }

    std::int32_t n = toNum(token);
    // The i bit stands for ones above the immediate: 8 bits unconditional, 6 with a condition.
    const bool wide = suffix.empty();
    const std::int32_t negativeFrom = wide ? pattern::kMovOnes8 : pattern::kMovOnes6;
    const std::int32_t mask = wide ? 255 : 63;
    if (n >= negativeFrom && n <= 65535) {
        out_.word |= pattern::kImmediateBit;
        n &= mask;
    }
    if (n < 0 || n > mask) {
        failQuoting("Bad immediate", token);
        return;
    }
    out_.word |= LSL(n & 63, 3) | LSL(n >> 6, 10);
}

void LineEncoder::encodeBranch(std::string_view suffix) {
    if (!setCC(out_.word, suffix)) {
        failQuoting("Bad Condition Code", suffix);
    }
    const std::string_view label = next();
    out_.reference = LabelReference{std::string(label), LabelUse::branch, spanOf(label)};
    if (next() == "!") {
        out_.word |= pattern::kImmediateBit;
    }
}

void LineEncoder::encodeSecond(int index, std::string_view suffix) {
    const int operation = index == ror ? lsr : index == swm ? swp : index;
    out_.word = pattern::kGroupOpcode | LSL(operation, 6);
    if (!setCCS(out_.word, suffix)) {
        failQuoting("Bad Condition Code", suffix);
    }
    switch (index) {
    case ldr:
    case str:
        encodeLoadStore();
        break;
    case lsr:
    case ror:
    case swp:
    case swm:
        encodeShiftSwap(index);
        break;
    case equ: {
        const std::string_view token = next();
        const std::int32_t n = toNum(token);
        if (n < 0) {
            failQuoting("Bad immediate", token);
        }
        out_.word = n;
        break;
    }
    case nop:
        out_.word = kNopWord;
        break;
    default: { // org
        const std::string_view token = next();
        const std::int32_t n = toNum(token);
        if (n < 0) {
            failQuoting("Bad immediate", token);
        }
        // Set even for a bad operand: org never stores a word.
        out_.origin = n & 255;
        break;
    }
    }
}

void LineEncoder::encodeLoadStore() {
    const std::string_view destination = next();
    const std::int32_t d = getReg(destination);
    const std::string_view token = next();
    if (isImmediate(token)) {
        const std::int32_t n = toNum(token);
        out_.word |= pattern::kImmediateBit;
        const std::int32_t reach = flag(bits(out_.word, 12, 1)) ? 7 : 15;
        if (n < 0 || n > reach) {
            failQuoting("Bad immediate", token);
        } else {
            out_.word |= LSL(n & 7, 3) | LSL(n & 8, 7);
        }
    } else if (const std::int32_t a = getReg(token); a >= 0) {
        out_.word |= LSL(a, 3);
    } else {
        out_.reference = LabelReference{std::string(token), LabelUse::ldrstr, spanOf(token)};
        out_.word |= pattern::kImmediateBit;
    }
    if (d < 0) {
        fail("Bad register", destination);
    } else {
        out_.word |= d;
    }
}

void LineEncoder::encodeShiftSwap(int index) {
    const std::string_view destination = next();
    const std::string_view source = next();
    const std::int32_t d = getReg(destination);
    const std::int32_t a = getReg(source);
    if (d < 0 || a < 0) {
        fail("Bad register", d < 0 ? destination : source);
        return;
    }
    out_.word |= LSL(a, 3) | d;
    if (index == ror || index == swm) {
        out_.word |= pattern::kImmediateBit;
    }
}

} // namespace

bool isComment(std::string_view token) {
    return token.starts_with('\'') || token.starts_with('/') || token.starts_with('-');
}

MnemonicToken readMnemonic(std::string_view token) {
    MnemonicToken read;
    read.name = token.substr(0, 3);
    read.suffix = token.size() > 3 ? token.substr(3) : std::string_view{};
    if (token.starts_with('b')) {
        // Every b... token is a branch: b and bl become bcc, and what follows them is the suffix.
        read.link = token.starts_with("bl");
        read.name = "bcc";
        read.suffix = token.substr(read.link ? 2 : 1);
    }
    if (const int index = lookup(kFirstTable, read.name); index >= 0) {
        read.entry = static_cast<Mnemonic>(index);
    } else if (const int second = lookup(kSecondTable, read.name); second >= 0) {
        read.entry = static_cast<Mnemonic>(kSecondTableStart + second);
    }
    return read;
}

std::optional<std::string> labelNameProblem(std::string_view name) {
    const std::string cleaned = clean(name);
    const auto letter = [](char ch) {
        const auto code = static_cast<unsigned char>(ch);
        return (ch >= 'a' && ch <= 'z') || code == 0xE6 || code == 0xF8 || code == 0xE5;
    };
    const auto digit = [](char ch) {
        return ch >= '0' && ch <= '9';
    };
    std::string shown(1, '\'');
    shown.append(name).push_back('\'');
    if (cleaned.empty() || cleaned.size() != name.size() ||
        !std::all_of(cleaned.begin(), cleaned.end(),
                     [&](char ch) { return letter(ch) || digit(ch); })) {
        return shown + " is no label: use letters a to z, \xE6, \xF8, \xE5 and digits";
    }
    if (!letter(cleaned.front())) {
        return shown + " starts with a digit: a label starts with a letter";
    }
    if (getReg(cleaned) >= 0) {
        return shown + " is a register name";
    }
    const MnemonicToken read = readMnemonic(cleaned);
    std::int32_t word = 0;
    if (read.entry && (read.suffix.empty() || read.suffix == "s" || setCC(word, read.suffix))) {
        return shown + " is an instruction";
    }
    return std::nullopt;
}

EncodedLine encodeLine(std::string_view text) {
    EncodedLine out;
    LineEncoder(text, out).run();
    return out;
}

bool setCC(std::int32_t& word, std::string_view suffix) {
    if (suffix == "ne" || suffix == "zc") {
        word |= pattern::kCondNe;
    } else if (suffix == "eq" || suffix == "zs") {
        word |= pattern::kCondEq;
    } else if (suffix == "cc") {
        word |= pattern::kCondCc;
    } else if (suffix == "cs") {
        word |= pattern::kCondCs;
    } else {
        return suffix.empty();
    }
    return true;
}

bool setCCS(std::int32_t& word, std::string_view suffix) {
    if (suffix == "s") {
        word |= pattern::kSetFlags;
        return true;
    }
    return setCC(word, suffix);
}

} // namespace korin
