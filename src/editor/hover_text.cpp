/*
 * Turns the token under a column of a source line into explanatory text. hoverText finds the
 * coloured span at that column, cuts the token out of the cleaned line and lets the span's kind
 * choose the helper: a table of mnemonic texts, the register texts, the number formatter or the
 * label lookup. Only the label lookup uses an assembly result, so the other texts are the same
 * before and after assembling. An empty string means that there is nothing to show.
 */
#include "editor/hover_text.h"

#include "assembler/scanner.h"
#include "editor/syntax_spans.h"
#include "machine/machine.h"
#include "machine/state_text.h"

#include <algorithm>
#include <array>

namespace korin {
namespace {

// One row of the help table. The alternatives in forms are separated by " | ", and mnemonicHelp
// puts forms and effect on separate lines, so neither needs a line end of its own.
struct EntryHelp {
    std::string_view forms;
    std::string_view effect;
};

// In the order of Mnemonic.
constexpr std::array<EntryHelp, 24> kEntryHelp{{
    {"add rd rb ra | add rd rb #n", "rd = rb + ra, or rb + n (n 0 to 15; 0 to 7 with a condition)"},
    {"sub rd rb ra | sub rd rb #n", "rd = ra - rb, or n - rb: the second operand minus the first"},
    {"and rd rb ra | and rd rb #n", "rd = rb AND ra, or rb AND n, bit by bit"},
    {"orr rd rb ra | orr rd rb #n", "rd = rb OR ra, or rb OR n, bit by bit"},
    {"eor rd rb ra | eor rd rb #n", "rd = rb XOR ra, or rb XOR n, bit by bit"},
    {"mov rd #n | mov rd rb",
     "rd = n (0 to 255 or -256 to -1; with a condition 0 to 63 or -64 to -1), or rd = rb; "
     "never sets the flags"},
    {"b label | bl label | b label !",
     "continues at label (0 to 2047; 0 to 511 with a condition); bl first puts the address of "
     "this word in r6"},
    {"lsl rd rb", "rd = rb shifted left by one place (add rd rb rb)"},
    {"cmn rb ra | cmn rb #n", "sets Z and C from rb + ra (or rb + n) and changes no register"},
    {"cmp rb ra | cmp rb #n",
     "sets the flags from ra - rb (or n - rb) and changes no register: Z when both are equal, "
     "C when the second is below rb"},
    {"tst rb ra | tst rb #n", "sets Z when rb AND ra (or n) is 0, and clears C"},
    {"tor rb ra | tor rb #n", "sets Z when rb OR ra (or n) is 0, and clears C"},
    {"teq rb ra | teq rb #n", "sets Z when rb equals ra (or n), and clears C"},
    {"skp", "skips the next word (add pc pc #2)"},
    {"ret", "returns from bl to the word after the call, at r6 + 1 (add pc r6 #1)"},
    {"ldr rd ra | ldr rd #n | ldr rd label",
     "rd = the grey level (0 to 255) of the LCD pixel at that address; #n and a label reach "
     "0 to 15 (0 to 7 with a condition)"},
    {"str rd ra | str rd #n | str rd label",
     "paints the LCD pixel at that address with grey rd AND 255; #n and a label reach 0 to 15 "
     "(0 to 7 with a condition)"},
    {"lsr rd ra", "rd = ra shifted right by one place; with s, C gets the bit shifted out"},
    {"swp rd ra", "rd = ra with its high and low bytes swapped"},
    {"equ #n", "stores the word n itself here: data, or an instruction written as a number"},
    {"nop", "does nothing (the word 512)"},
    {"ror rd ra", "rd = ra rotated right by one place; with s, C gets the bit moved round"},
    {"swm rd ra", "rd = the high byte of ra, moved into the low byte"},
    {"org #n", "the next word goes to address n AND 255; no word is stored"},
}};

/// What the suffix adds, as a line of its own; empty for no suffix.
std::string suffixHelp(std::string_view suffix) {
    if (suffix == "s") {
        return "s: also sets Z (the result is 0) and C (carry, borrow or the bit shifted out)";
    }
    std::string_view when;
    if (suffix == "ne" || suffix == "zc") {
        when = "Z is clear";
    } else if (suffix == "eq" || suffix == "zs") {
        when = "Z is set";
    } else if (suffix == "cc") {
        when = "C is clear";
    } else if (suffix == "cs") {
        when = "C is set";
    } else {
        // No suffix and an unknown one end here alike; mnemonicHelp then leaves out the third
        // line.
        return {};
    }
    return std::string(suffix).append(": runs only when ").append(when);
}

std::string registerHelp(std::string_view token) {
    const std::int32_t n = getReg(token);
    // The two registers with a role of their own are picked out by number first. The rest share
    // one text made from the number, so 3 gives "r3: general register 3".
    if (n == kPC) {
        return "pc, r7: the program counter, the address of this word while it runs; writing "
               "it continues there";
    }
    if (n == kLinkRegister) {
        return "r6: the link register; bl puts the caller's address here and ret returns past it";
    }
    const std::string number = std::to_string(n);
    return std::string("r").append(number).append(": general register ").append(number);
}

std::string labelHelp(std::string_view name, SyntaxKind kind, const AssemblyResult* assembled) {
    std::string text = kind == SyntaxKind::label ? "label " : "refers to label ";
    text.append(name).append(": ");
    if (assembled == nullptr) {
        return text.append("assemble to see its address");
    }
    // Every definition of the name is collected, not just the first, because a label can be
    // defined more than once and the text then lists all its addresses in the order of the
    // assembly's labels.
    std::vector<std::int32_t> addresses;
    for (const LabelDefinition& definition : assembled->labels) {
        if (definition.name == name) {
            addresses.push_back(definition.address);
        }
    }
    if (addresses.empty()) {
        // After a badLine error the label may still be defined further down, where the assembly
        // did not get to, so the text names the line it stopped at. With no error, or one of
        // another kind, a missing label is reported as not defined.
        if (assembled->error && assembled->error->kind == DiagnosticKind::badLine) {
            return text.append("no address yet, the assembly stops at line ")
                .append(std::to_string(assembled->error->line));
        }
        return text.append("not defined");
    }
    text.append(addressText(addresses.front()));
    for (std::size_t n = 1; n < addresses.size(); ++n) {
        // The last address is joined with "and", earlier ones with commas. With three addresses, n
        // = 1 gives ", " and n = 2 gives " and ", so the text reads "A, B and C", followed by
        // "(defined 3 times)".
        text.append(n + 1 == addresses.size() ? " and " : ", ").append(addressText(addresses[n]));
    }
    if (addresses.size() > 1) {
        text.append(" (defined ").append(std::to_string(addresses.size())).append(" times)");
    }
    return text;
}

} // namespace

std::string mnemonicHelp(std::string_view token) {
    if (token == "!") {
        return "!: link: r6 gets the address of this word before the branch, as with bl";
    }
    const MnemonicToken read = readMnemonic(token);
    if (!read.entry || read.name.size() < 3) {
        return {};
    }
    // The entry's numeric value is the row index, with no range check. A mnemonic added to or
    // moved in the enumeration therefore needs the same change in kEntryHelp, or tokens get the
    // help of another entry. The test above guarantees that the entry is present.
    const EntryHelp& help = kEntryHelp[static_cast<std::size_t>(*read.entry)];
    std::string text(help.forms);
    text.append("\n").append(help.effect);
    if (const std::string suffix = suffixHelp(read.suffix); !suffix.empty()) {
        text.append("\n").append(suffix);
    }
    return text;
}

std::string valueText(std::int32_t value) {
    const std::string digits = toBin(value);
    std::string text = std::string("decimal ")
                           .append(std::to_string(value))
                           .append(", hexadecimal 0x")
                           .append(toHex(value))
                           .append(", binary ")
                           .append(digits.substr(0, 4));
    // The first four digits are already in the text, so the loop starts at the fifth and puts a
    // blank before each further group, which leaves none at the end.
    for (std::size_t n = 4; n < digits.size(); n += 4) {
        text.append(" ").append(digits.substr(n, 4));
    }
    // From 32768 up the top bit of a 16-bit word is set, so two's complement reads it as the value
    // less 65536: 65535 gives -1 and 32768 gives -32768, while 32767 gets no signed part.
    if (value >= 32768) {
        text.append(", signed ").append(std::to_string(value - 65536));
    }
    return text;
}

std::string addressText(std::int32_t address) {
    std::string text = std::string("address ").append(std::to_string(address));
    // An address equal to kPageSize is already on page 1, at offset 0; below it the offset would
    // only repeat the address.
    if (address >= kPageSize) {
        text.append(" (page ")
            .append(std::to_string(address / kPageSize))
            .append(", offset ")
            .append(std::to_string(address % kPageSize))
            .append(")");
    }
    return text;
}

std::string hoverText(std::string_view line, std::size_t column, const AssemblyResult* assembled) {
    const std::vector<SyntaxSpan> spans = classifyLine(line);
    // The end of a span is exclusive: one that starts at 4 with length 3 covers columns 4, 5 and
    // 6, and column 7 belongs to whatever follows.
    const auto span = std::find_if(spans.begin(), spans.end(), [column](const SyntaxSpan& s) {
        return column >= s.start && column < s.start + s.length;
    });
    if (span == spans.end()) {
        return {};
    }
    // The span was found in the raw line but cuts the cleaned one, so this relies on clean leaving
    // every coloured token at the same position. A change to clean that shifts characters would
    // make the help describe the wrong text.
    const std::string token = clean(line).substr(span->start, span->length);
    switch (span->kind) {
    case SyntaxKind::mnemonic:
        return mnemonicHelp(token);
    case SyntaxKind::registerName:
        return registerHelp(token);
    case SyntaxKind::literal:
        return token + ": " + valueText(toNum(token));
    case SyntaxKind::label:
    case SyntaxKind::labelReference:
        return labelHelp(token, span->kind, assembled);
    case SyntaxKind::ignored:
        break;
    }
    return {};
}

} // namespace korin
