#include "assembler/encoder.h"
#include "assembler/scanner.h"
#include "editor/syntax_spans.h"

#include <array>
#include <gtest/gtest.h>
#include <string>
#include <string_view>
#include <vector>

namespace korin {
namespace {

// A line and a mask of the same length: one letter per character for the kind of its span,
// a blank for plain text.
struct Case {
    std::string_view line;
    std::string_view mask;
};

constexpr char letterOf(SyntaxKind kind) {
    switch (kind) {
    case SyntaxKind::mnemonic:
        return 'M';
    case SyntaxKind::registerName:
        return 'R';
    case SyntaxKind::literal:
        return 'L';
    case SyntaxKind::label:
        return 'D';
    case SyntaxKind::labelReference:
        return 'U';
    case SyntaxKind::ignored:
        return 'I';
    }
    return '?';
}

std::string maskOf(std::string_view line) {
    std::string mask(line.size(), ' ');
    std::size_t end = 0;
    for (const SyntaxSpan& span : classifyLine(line)) {
        EXPECT_GE(span.start, end) << "spans overlap or are out of order";
        EXPECT_LE(span.start + span.length, line.size());
        end = span.start + span.length;
        mask.replace(span.start, span.length, span.length, letterOf(span.kind));
    }
    return mask;
}

const Case kCases[] = {
    // Labels in column one, mnemonics with suffixes, registers, literals.
    {"start mov r1 #3", "DDDDD MMM RR LL"},
    {"  subs r1 r1 #1", "  MMMM RR RR LL"},
    {"\tbne loop 'again", " MMM UUUU IIIIII"},
    {"LAST: B START", "DDDDI M UUUUU"},
    {"\xC6"
     "ble ADD R1 R2 R3",
     "DDDD MMM RR RR RR"},
    {"  mov pc r6", "  MMM RR RR"},
    {"  add r07 pc r7", "  MMM RRR RR RR"},
    {"'note", "DDDDD"},
    {"x.y:z", "DI I "},
    {"", ""},
    {"   ", "   "},
    {"\t\t", "  "},
    // Every literal form.
    {"  mov r1 #-1", "  MMM RR LLL"},
    {"  mov r1 #1<<3", "  MMM RR LLLLL"},
    {"  add r1 r2 #%1010", "  MMM RR RR LLLLLL"},
    {"  ADDS R1 R2 #&FF", "  MMMM RR RR LLLL"},
    {"  equ #\"ab", "  MMM LLLL"},
    {"  equ #\xA4"
     "17",
     "  MMM LLLL"},
    {"  org #&10", "  MMM LLLL"},
    {"  add r1 r2 #16", "  MMM RR RR LLL"}, // a literal, though out of range here
    {"  add r1 r2 #abc", "  MMM RR RR     "},
    {"  mov r1 #65536", "  MMM RR       "},
    // Separators and comments the assembler ignores.
    {"  add r1, r2, r3 'sum", "  MMM RRI RRI RR IIII"},
    {"  cmp r1 #12 / test", "  MMM RR LLL IIIIII"},
    {"  add r1 r2 r3 - x", "  MMM RR RR RR III"},
    {"  add r1 r2 r3 \xE9", "  MMM RR RR RR I"},
    {"  nop 'x", "  MMM II"},
    // What the encoder rejects stays plain.
    {"  add r9 r1 #1", "  MMM    RR LL"},
    {"  movs r1 #1", "       RR LL"},
    {"  cmpeq r1 r2", "        RR RR"},
    {"  foo r1 r2", "           "},
    {"  'note more", "            "},
    {"  dd r1 r2 r3", "     RR RR RR"}, // too short: encoded as add, but unknown
    {"  add r1 r2 r3 r4", "  MMM RR RR RR   "},
    {"  nop r1", "  MMM   "},
    {"  lsr r1 #1", "  MMM RR   "},
    // Operand positions decide, as in the encoder.
    {"  ldr r1 r2", "  MMM RR RR"},
    {"  ldr r1 r9", "  MMM RR UU"}, // no register: a label named r9
    {"  ldrne r1 #7", "  MMMMM RR LL"},
    {"  str r1 data", "  MMM RR UUUU"},
    {"  ror r1 r2 'x", "  MMM RR RR II"},
    {"  lsl r1 r2", "  MMM RR RR"},
    {"  lsl r1 r2 'c", "  MMM RR RR   "}, // the operands are repeated, so no comment follows
    {"  skp r1 r2", "  MMM IIIII"},
    {"  skpeq", "  MMMMM"},
    {"  ret", "  MMM"},
    {"  rets", "      "},
    {"  b x !", "  M U M"},
    {"  b x 'note", "  M U IIIII"}, // taken by the link test
    {"  b x 'two words", "  M U IIII      "},
    {"  b x r1", "  M U II"},
    {"  bl sub", "  MM UUU"},
    {"  bl sub 'note", "  MM UUU      "}, // the appended link mark follows the comment
    {"  blcs r1", "  MMMM UU"},
    {"  bcc x", "  MMM U"},
    {"  bs x", "     U"},
};

TEST(ClassifyLine, ColoursWhatTheAssemblerReads) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::string(c.line));
        ASSERT_EQ(c.mask.size(), c.line.size());
        EXPECT_EQ(maskOf(c.line), c.mask);
    }
}

// The instruction part of a line, encoded as a pass over it would encode it.
EncodedLine encodeSourceLine(std::string_view line) {
    const std::string cleaned = clean(line);
    std::string_view rest = cleaned;
    if (!cleaned.starts_with(' ')) {
        getNext(rest);
    }
    return encodeLine(rest);
}

TEST(ClassifyLine, ARegisterColouredAsOneIsEncodedAsOne) {
    // In a line that encodes, another register where one is coloured must change the word and
    // nothing else: a token the encoder skips or reads as a label would leave the word as it was.
    for (const Case& c : kCases) {
        const std::string line(c.line);
        const EncodedLine original = encodeSourceLine(line);
        if (!original.message.empty()) {
            continue;
        }
        for (const SyntaxSpan& span : classifyLine(line)) {
            if (span.kind != SyntaxKind::registerName) {
                continue;
            }
            const std::string other =
                getReg(clean(line.substr(span.start, span.length))) == 5 ? "r3" : "r5";
            const std::string changed =
                line.substr(0, span.start) + other + line.substr(span.start + span.length);
            SCOPED_TRACE(line + " -> " + changed);
            const EncodedLine encoded = encodeSourceLine(changed);
            EXPECT_NE(encoded.word, original.word);
            EXPECT_EQ(encoded.message, original.message);
        }
    }
}

constexpr std::array<std::string_view, 24> kNames = {
    "add", "sub", "and", "orr", "eor", "mov", "b",   "lsl", "cmn", "cmp", "tst", "tor",
    "teq", "skp", "ret", "ldr", "str", "lsr", "swp", "equ", "nop", "ror", "swm", "org"};

// Operands with which every entry encodes without a message.
constexpr std::array<std::string_view, 24> kOperands = {
    " r1 r2 r3", " r1 r2 r3", " r1 r2 r3", " r1 r2 r3", " r1 r2 r3", " r1 r2", " x",     " r1 r2",
    " r1 r2",    " r1 r2",    " r1 r2",    " r1 r2",    " r1 r2",    "",       "",       " r1 r2",
    " r1 r2",    " r1 r2",    " r1 r2",    " #1",       "",          " r1 r2", " r1 r2", " #1"};

TEST(SuffixAccepted, AgreesWithTheEncoderForEveryEntry) {
    constexpr std::array<std::string_view, 11> suffixes = {"",   "s",  "ne", "zc",  "eq", "zs",
                                                           "cc", "cs", "x",  "sne", "eqs"};
    for (std::size_t entry = 0; entry < kNames.size(); ++entry) {
        for (const std::string_view suffix : suffixes) {
            const std::string line =
                std::string(kNames[entry]) + std::string(suffix) + std::string(kOperands[entry]);
            SCOPED_TRACE(line);
            const bool accepted = suffixAccepted(static_cast<Mnemonic>(entry), suffix);
            EXPECT_EQ(accepted, encodeLine(line).message.empty());
        }
    }
}

TEST(ReadMnemonic, SplitsAsTheEncoderDoes) {
    struct Expect {
        std::string_view token;
        std::string_view name;
        std::string_view suffix;
        bool link;
        std::optional<Mnemonic> entry;
    };
    const Expect cases[] = {
        {"add", "add", "", false, Mnemonic::add},
        {"addseq", "add", "seq", false, Mnemonic::add},
        {"b", "bcc", "", false, Mnemonic::bcc},
        {"bne", "bcc", "ne", false, Mnemonic::bcc},
        {"bcc", "bcc", "cc", false, Mnemonic::bcc},
        {"blcs", "bcc", "cs", true, Mnemonic::bcc},
        {"bogus", "bcc", "ogus", false, Mnemonic::bcc},
        {"org", "org", "", false, Mnemonic::org},
        {"swmne", "swm", "ne", false, Mnemonic::swm},
        {"dd", "dd", "", false, Mnemonic::add},
        {"foo", "foo", "", false, std::nullopt},
    };
    for (const Expect& c : cases) {
        SCOPED_TRACE(std::string(c.token));
        const MnemonicToken read = readMnemonic(c.token);
        EXPECT_EQ(read.name, c.name);
        EXPECT_EQ(read.suffix, c.suffix);
        EXPECT_EQ(read.link, c.link);
        EXPECT_EQ(read.entry, c.entry);
    }
}

} // namespace
} // namespace korin
