#include "emulator/word_parts.h"

#include "emulator/decode.h"

namespace korin {
namespace {

WordOperation operationOf(detail::Op op) {
    using detail::Op;
    switch (op) {
    case Op::add:
        return WordOperation::add;
    case Op::sub:
        return WordOperation::sub;
    case Op::and_:
        return WordOperation::and_;
    case Op::orr:
        return WordOperation::orr;
    case Op::eor:
        return WordOperation::eor;
    case Op::ldr:
        return WordOperation::ldr;
    case Op::str:
        return WordOperation::str;
    case Op::lsr:
        return WordOperation::lsr;
    case Op::ror:
        return WordOperation::ror;
    case Op::swp:
        return WordOperation::swp;
    case Op::swm:
        return WordOperation::swm;
    case Op::mov:
        return WordOperation::mov;
    case Op::movLink:
        return WordOperation::movLink;
    case Op::branch:
        return WordOperation::branch;
    case Op::branchLink:
        return WordOperation::branchLink;
    case Op::illegal:
        break;
    }
    return WordOperation::illegal;
}

SecondOperand secondOf(detail::Form form) {
    switch (form) {
    case detail::Form::reg:
        return SecondOperand::reg;
    case detail::Form::imm:
        return SecondOperand::imm;
    case detail::Form::none:
        break;
    }
    return SecondOperand::none;
}

} // namespace

WordParts wordParts(Word word) {
    const detail::Decoded e = detail::decode(word);
    WordParts parts;
    parts.value = e.value;
    parts.b = e.b;
    parts.d = e.d;
    if (e.kind != e.inner) {
        parts.condition = static_cast<Condition>(number(e.kind) - number(detail::Kind::ifNe));
    }
    if (e.inner == detail::Kind::illegal) {
        return parts;
    }
    const detail::Tail tail = detail::tailOf(e.inner);
    parts.operation = operationOf(detail::opOf(e.inner));
    parts.second = secondOf(detail::formOf(e.inner));
    parts.setsFlags = tail == detail::Tail::flags || tail == detail::Tail::pcFlags;
    parts.writesPc = tail == detail::Tail::pc || tail == detail::Tail::pcFlags;
    parts.writesRegister = !parts.writesPc && e.d != detail::kDiscard;
    if (e.d == detail::kDiscard) {
        parts.d = kPC;
    }
    return parts;
}

} // namespace korin
