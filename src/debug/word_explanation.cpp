#include "debug/word_explanation.h"

#include "machine/state_text.h"

#include <string_view>

namespace korin {
namespace {

constexpr std::array<std::string_view, 4> kConditionNames{"ne", "eq", "cc", "cs"};
constexpr std::array<std::string_view, 8> kClassNames{"add", "sub", "and", "orr",
                                                      "eor", "mov", "b",   "group"};

std::string registerName(int reg) {
    return reg == kPC ? std::string("pc") : std::string{'r', static_cast<char>('0' + reg)};
}

std::string immediateName(int value) {
    std::string text = "#";
    text += std::to_string(value);
    return text;
}

std::string operandName(const OperandRead& operand) {
    return operand.reg ? registerName(*operand.reg) : immediateName(operand.value);
}

std::string fieldBits(Word word, int position, int count) {
    return toBin(bits(word, position, count)).substr(static_cast<std::size_t>(16 - count));
}

/// What bits 8-6 mean in a word of the group class.
std::string_view groupName(int bbb) {
    static constexpr std::array<std::string_view, 8> kNames{
        "ldr", "str", "shift", "swap", "illegal", "illegal", "illegal", "illegal"};
    return kNames[static_cast<std::size_t>(bbb)];
}

std::array<WordField, 6> fieldsOf(Word word, const WordParts& parts) {
    const Fields f = splitFields(word);
    const auto op = static_cast<Opcode>(f.ooo);
    const bool valueBits = op == Opcode::mov || op == Opcode::bcc;
    std::string kcc;
    if (parts.condition) {
        kcc = "if ";
        kcc += kConditionNames[static_cast<std::size_t>(*parts.condition)];
    } else if (valueBits) {
        kcc = op == Opcode::mov ? "value" : "target";
    } else {
        kcc = (f.cc & 2) != 0 ? "s" : "no s";
        if (parts.second == SecondOperand::imm && (f.cc & 1) != 0) {
            kcc += " +8";
        }
    }
    std::string i;
    std::string bbb = registerName(f.bbb);
    std::string aaa = registerName(f.aaa);
    std::string ddd = registerName(f.ddd);
    switch (op) {
    case Opcode::add:
    case Opcode::sub:
    case Opcode::and_:
    case Opcode::orr:
    case Opcode::eor:
        i = f.i == 1 ? "imm" : "reg";
        if (f.i == 1) {
            aaa = immediateName(f.aaa);
        }
        if (!parts.writesRegister) {
            ddd = "none";
        }
        break;
    case Opcode::mov:
        i = parts.operation == WordOperation::movLink ? "link" : f.i == 1 ? "neg" : "pos";
        bbb = "value";
        aaa = "value";
        break;
    case Opcode::bcc:
        i = f.i == 1 ? "link" : "-";
        bbb = "target";
        aaa = "target";
        ddd = "target";
        break;
    case Opcode::group:
        bbb = groupName(f.bbb);
        switch (static_cast<GroupOp>(f.bbb & 3)) {
        case GroupOp::ldr:
        case GroupOp::str:
            i = f.i == 1 ? "imm" : "reg";
            if (f.i == 1) {
                aaa = immediateName(f.aaa);
            }
            break;
        case GroupOp::shift:
            i = f.i == 1 ? "ror" : "lsr";
            break;
        case GroupOp::swap:
            i = f.i == 1 ? "swm" : "swp";
            break;
        }
        if (parts.operation == WordOperation::illegal) {
            i = "-";
            aaa = "-";
            ddd = "-";
        }
        break;
    }
    return {WordField{"ooo", fieldBits(word, 13, 3),
                      std::string(kClassNames[static_cast<std::size_t>(f.ooo)])},
            WordField{"kcc", fieldBits(word, 10, 3), kcc},
            WordField{"i", fieldBits(word, 9, 1), i},
            WordField{"bbb", fieldBits(word, 6, 3), bbb},
            WordField{"aaa", fieldBits(word, 3, 3), aaa},
            WordField{"ddd", fieldBits(word, 0, 3), ddd}};
}

std::optional<ConditionTest> conditionOf(const WordParts& parts, const Machine& machine) {
    if (!parts.condition) {
        return std::nullopt;
    }
    ConditionTest test;
    test.name = kConditionNames[static_cast<std::size_t>(*parts.condition)];
    switch (*parts.condition) {
    case Condition::ne:
    case Condition::eq:
        test.flag = 'Z';
        test.now = machine.zFlag;
        break;
    case Condition::cc:
    case Condition::cs:
        test.flag = 'C';
        test.now = machine.cFlag;
        break;
    }
    test.wanted = *parts.condition == Condition::eq || *parts.condition == Condition::cs;
    test.holds = test.now == test.wanted;
    return test;
}

/// The operation's name and its formula on the operands' names.
void describeOperation(WordExplanation& e, const WordParts& parts) {
    const std::string first = e.first ? operandName(*e.first) : std::string();
    const std::string second = e.second ? operandName(*e.second) : std::string();
    switch (parts.operation) {
    case WordOperation::add:
        e.operationName = "add";
        e.formula = first + " + " + second;
        return;
    case WordOperation::sub:
        e.operationName = "subtract";
        e.formula = second + " - " + first;
        return;
    case WordOperation::and_:
        e.operationName = "and";
        e.formula = first + " AND " + second;
        return;
    case WordOperation::orr:
        e.operationName = "or";
        e.formula = first + " OR " + second;
        return;
    case WordOperation::eor:
        e.operationName = "exclusive or";
        e.formula = first + " XOR " + second;
        return;
    case WordOperation::ldr:
        e.operationName = "load pixel";
        e.formula = "pixel [" + second + "]";
        return;
    case WordOperation::str:
        e.operationName = "store";
        e.formula = registerName(parts.d) + " to [" + second + "]";
        return;
    case WordOperation::lsr:
        e.operationName = "shift right";
        e.formula = second + " >> 1";
        return;
    case WordOperation::ror:
        e.operationName = "rotate right";
        e.formula = second + " rotated";
        return;
    case WordOperation::swp:
        e.operationName = "swap bytes";
        e.formula = second + " swapped";
        return;
    case WordOperation::swm:
        e.operationName = "high byte";
        e.formula = "high byte of " + second;
        return;
    case WordOperation::mov:
        e.operationName = "move";
        e.formula = second;
        return;
    case WordOperation::movLink:
        e.operationName = "call";
        e.formula = second + ", link";
        return;
    case WordOperation::branch:
        e.operationName = "branch";
        e.formula = second;
        return;
    case WordOperation::branchLink:
        e.operationName = "call";
        e.formula = second + ", link";
        return;
    case WordOperation::illegal:
        break;
    }
    e.operationName = "illegal";
}

WordExplanation explain(const Machine& machine, std::span<const std::uint8_t> lcd, Word word,
                        int page, int offset, const LabelNamer& labels) {
    const WordParts parts = wordParts(word);
    // r7 reads as the offset of the word itself.
    const auto read = [&](int reg) {
        return OperandRead{reg, reg == kPC ? static_cast<Word>(offset) : machine.reg(reg)};
    };
    WordExplanation e;
    e.address = page * kPageSize + offset;
    e.word = word;
    // A branch target without a label is named by its address, so that every branch reads as
    // one.
    const bool branch =
        parts.operation == WordOperation::branch || parts.operation == WordOperation::branchLink;
    e.instruction = branch ? disassemble(word,
                                         [&labels](int target) {
                                             std::string name =
                                                 labels ? labels(target) : std::string();
                                             return name.empty() ? std::to_string(target) : name;
                                         })
                           : disassemble(word, labels);
    e.fields = fieldsOf(word, parts);
    e.operation = parts.operation;
    e.condition = conditionOf(parts, machine);
    const bool holds = !e.condition || e.condition->holds;
    e.illegal = holds && parts.operation == WordOperation::illegal;
    e.runs = holds && !e.illegal;
    e.next = NextPc{page, e.illegal ? offset : (offset + 1) & (kPageSize - 1), false};

    const bool arithmetic = parts.operation <= WordOperation::eor;
    if (arithmetic) {
        e.first = read(parts.b);
    }
    switch (parts.second) {
    case SecondOperand::reg:
        e.second = read(parts.value);
        break;
    case SecondOperand::imm:
        e.second = OperandRead{std::nullopt, parts.value};
        break;
    case SecondOperand::none:
        if (parts.operation != WordOperation::illegal) {
            e.second = OperandRead{std::nullopt, parts.value}; // the value or the target
        }
        break;
    }
    if (parts.operation == WordOperation::str) {
        e.stored = read(parts.d);
    }
    describeOperation(e, parts);
    if (parts.operation == WordOperation::illegal) {
        return e;
    }

    const std::uint32_t a = e.first ? e.first->value : 0;
    const std::uint32_t b = e.second->value;
    std::uint32_t result = 0;
    switch (parts.operation) {
    case WordOperation::add:
        result = a + b;
        break;
    case WordOperation::sub:
        result = b - a;
        break;
    case WordOperation::and_:
        result = a & b;
        break;
    case WordOperation::orr:
        result = a | b;
        break;
    case WordOperation::eor:
        result = a ^ b;
        break;
    case WordOperation::ldr:
        e.load = PixelRead{static_cast<Word>(b), lcd[b]};
        result = lcd[b];
        break;
    case WordOperation::str:
        result = e.stored->value;
        break;
    case WordOperation::lsr:
        result = (b >> 1) | ((b & 1) << 16);
        break;
    case WordOperation::ror:
        result = (b >> 1) | ((b & 1) << 16) | ((b & 1) << 15);
        break;
    case WordOperation::swp:
        result = ((b & 255) << 8) | (b >> 8);
        break;
    case WordOperation::swm:
        result = b >> 8;
        break;
    case WordOperation::mov:
    case WordOperation::movLink:
    case WordOperation::branch:
    case WordOperation::branchLink:
    case WordOperation::illegal:
        result = b;
        break;
    }
    e.result = result;
    if (!e.runs) {
        return e;
    }
    const auto value = static_cast<Word>(result);
    if (parts.operation == WordOperation::movLink || parts.operation == WordOperation::branchLink) {
        e.link = RegisterWrite{kLinkRegister, static_cast<Word>(offset)};
    }
    if (parts.operation == WordOperation::str) {
        const auto address = static_cast<Word>(b);
        e.store = StoreWrite{address, value, static_cast<std::uint8_t>(value)};
    }
    if (parts.setsFlags) {
        e.flags = FlagsSet{value == 0, (result & pattern::kBit16) != 0};
    }
    if (parts.writesPc) {
        e.next = NextPc{value / kPageSize, value % kPageSize, true};
    } else if (parts.writesRegister && parts.operation != WordOperation::str) {
        e.destination = RegisterWrite{parts.d, value};
    }
    return e;
}

} // namespace

WordExplanation explainWord(const Machine& machine, std::span<const std::uint8_t> lcd, int address,
                            const LabelNamer& labels) {
    return explain(machine, lcd, machine.progMem[static_cast<std::size_t>(address)],
                   address / kPageSize, address % kPageSize, labels);
}

WordExplanation explainWordAtPc(const Machine& machine, std::span<const std::uint8_t> lcd,
                                const LabelNamer& labels) {
    return explain(machine, lcd, machine.wordAtPC(), machine.progPage, machine.pcOffset(), labels);
}

} // namespace korin
