#pragma once

// The executor's decoding: every program word taken apart once into the kind of its handler
// and its operands. Internal to the emulator library.

#include "machine/instruction.h"
#include "machine/machine.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace korin::detail {

/// The operation of a decoded word once its condition holds.
enum class Op : std::uint8_t {
    add,
    sub,
    and_,
    orr,
    eor,
    ldr,
    str,
    lsr,
    ror,
    swp,
    swm,
    mov,
    movLink,
    branch,
    branchLink,
    illegal,
};

/// Where the second operand (or address) comes from: register `value`, the immediate `value`,
/// or nowhere.
enum class Form : std::uint8_t { reg, imm, none };

/// Where the result goes: a register alone, a register (or nowhere) with the flags set from
/// it, the program counter with its page, or both the flags and the program counter.
enum class Tail : std::uint8_t { plain, flags, pc, pcFlags };

/// The number of an enumerator, for packing and arithmetic.
template <typename E> constexpr std::underlying_type_t<E> number(E e) {
    return static_cast<std::underlying_type_t<E>>(e);
}

// The one list of the operations with every operand form and tail a word can give them:
// X(kind, operation, form, tail). The kinds, their handlers in the executor and its dispatch
// table are all made from it, so that a kind cannot lack a handler.
#define KORIN_OPERATION_KINDS(X)                                                                   \
    X(addReg, add, reg, plain)                                                                     \
    X(addRegFlags, add, reg, flags)                                                                \
    X(addRegPc, add, reg, pc)                                                                      \
    X(addImm, add, imm, plain)                                                                     \
    X(addImmFlags, add, imm, flags)                                                                \
    X(addImmPc, add, imm, pc)                                                                      \
    X(subReg, sub, reg, plain)                                                                     \
    X(subRegFlags, sub, reg, flags)                                                                \
    X(subRegPc, sub, reg, pc)                                                                      \
    X(subImm, sub, imm, plain)                                                                     \
    X(subImmFlags, sub, imm, flags)                                                                \
    X(subImmPc, sub, imm, pc)                                                                      \
    X(andReg, and_, reg, plain)                                                                    \
    X(andRegFlags, and_, reg, flags)                                                               \
    X(andRegPc, and_, reg, pc)                                                                     \
    X(andImm, and_, imm, plain)                                                                    \
    X(andImmFlags, and_, imm, flags)                                                               \
    X(andImmPc, and_, imm, pc)                                                                     \
    X(orrReg, orr, reg, plain)                                                                     \
    X(orrRegFlags, orr, reg, flags)                                                                \
    X(orrRegPc, orr, reg, pc)                                                                      \
    X(orrImm, orr, imm, plain)                                                                     \
    X(orrImmFlags, orr, imm, flags)                                                                \
    X(orrImmPc, orr, imm, pc)                                                                      \
    X(eorReg, eor, reg, plain)                                                                     \
    X(eorRegFlags, eor, reg, flags)                                                                \
    X(eorRegPc, eor, reg, pc)                                                                      \
    X(eorImm, eor, imm, plain)                                                                     \
    X(eorImmFlags, eor, imm, flags)                                                                \
    X(eorImmPc, eor, imm, pc)                                                                      \
    X(ldrReg, ldr, reg, plain)                                                                     \
    X(ldrRegFlags, ldr, reg, flags)                                                                \
    X(ldrRegPc, ldr, reg, pc)                                                                      \
    X(ldrRegPcFlags, ldr, reg, pcFlags)                                                            \
    X(ldrImm, ldr, imm, plain)                                                                     \
    X(ldrImmFlags, ldr, imm, flags)                                                                \
    X(ldrImmPc, ldr, imm, pc)                                                                      \
    X(ldrImmPcFlags, ldr, imm, pcFlags)                                                            \
    X(strReg, str, reg, plain)                                                                     \
    X(strRegFlags, str, reg, flags)                                                                \
    X(strRegPc, str, reg, pc)                                                                      \
    X(strRegPcFlags, str, reg, pcFlags)                                                            \
    X(strImm, str, imm, plain)                                                                     \
    X(strImmFlags, str, imm, flags)                                                                \
    X(strImmPc, str, imm, pc)                                                                      \
    X(strImmPcFlags, str, imm, pcFlags)                                                            \
    X(lsr, lsr, reg, plain)                                                                        \
    X(lsrFlags, lsr, reg, flags)                                                                   \
    X(lsrPc, lsr, reg, pc)                                                                         \
    X(lsrPcFlags, lsr, reg, pcFlags)                                                               \
    X(ror, ror, reg, plain)                                                                        \
    X(rorFlags, ror, reg, flags)                                                                   \
    X(rorPc, ror, reg, pc)                                                                         \
    X(rorPcFlags, ror, reg, pcFlags)                                                               \
    X(swp, swp, reg, plain)                                                                        \
    X(swpFlags, swp, reg, flags)                                                                   \
    X(swpPc, swp, reg, pc)                                                                         \
    X(swpPcFlags, swp, reg, pcFlags)                                                               \
    X(swm, swm, reg, plain)                                                                        \
    X(swmFlags, swm, reg, flags)                                                                   \
    X(swmPc, swm, reg, pc)                                                                         \
    X(swmPcFlags, swm, reg, pcFlags)                                                               \
    X(mov, mov, none, plain)                                                                       \
    X(movPc, mov, none, pc)                                                                        \
    X(movLink, movLink, none, pc)                                                                  \
    X(branch, branch, none, pc)                                                                    \
    X(branchLink, branchLink, none, pc)

// The kinds that are not operations, in this order after them: X(kind). The conditions of
// the conditional words (whose operation is then their inner kind) in condition-code order,
// the illegal word, and two that no word decodes to: the end of an execution and a word with
// a breakpoint, run or stopped at.
#define KORIN_CONTROL_KINDS(X) X(ifNe) X(ifEq) X(ifCc) X(ifCs) X(illegal) X(stop) X(breakpoint)

// The steps of translated blocks of their own, after all others: the end of a block that goes
// on at the next word; the setting of r7 to the offset of a word that reads it; a run of
// conditional illegal words of one condition, such as the fill words (all skipped, or the
// first is illegal, since skipped words change no flag); the change to page `value` where the
// block follows a branch into another page; and a branch to a target in the word that cannot
// halt, unconditional or on each condition (the kind of a conditional one is jumpNe + its
// condition code). Only the block tier has handlers for them.
#define KORIN_BLOCK_KINDS(X)                                                                       \
    X(fallthrough) X(setPc) X(skips) X(page) X(jump) X(jumpNe) X(jumpEq) X(jumpCc) X(jumpCs)

// KORIN_WHEN_FLAGS(tail, text...): the text for the operation kinds whose tail is `flags`,
// nothing for the others.
#define KORIN_WHEN_FLAGS_plain(...)
#define KORIN_WHEN_FLAGS_flags(...) __VA_ARGS__
#define KORIN_WHEN_FLAGS_pc(...)
#define KORIN_WHEN_FLAGS_pcFlags(...)
#define KORIN_WHEN_FLAGS(tail, ...) KORIN_WHEN_FLAGS_##tail(__VA_ARGS__)

// The fused steps of the block tier, last of all: an operation that sets the flags and the
// branch after it on each condition, as one step: X(fused kind, operation kind, condition).
#define KORIN_FUSED_FOR(X, kind, tail)                                                             \
    KORIN_WHEN_FLAGS(tail, X(kind##JumpNe, kind, ne) X(kind##JumpEq, kind, eq)                     \
                               X(kind##JumpCc, kind, cc) X(kind##JumpCs, kind, cs))

#define KORIN_KIND_NAME(kind, ...) kind,
#define KORIN_FUSED_NAMES(kind, op, form, tail) KORIN_FUSED_FOR(KORIN_KIND_NAME, kind, tail)

/// Every kind a decoded word or a translated step can have, numbered densely in list order.
enum class Kind : std::uint8_t {
    KORIN_OPERATION_KINDS(KORIN_KIND_NAME) KORIN_CONTROL_KINDS(KORIN_KIND_NAME)
        KORIN_BLOCK_KINDS(KORIN_KIND_NAME) KORIN_OPERATION_KINDS(KORIN_FUSED_NAMES)
};
#undef KORIN_FUSED_NAMES
#undef KORIN_KIND_NAME

/// The parts of an operation kind.
struct Parts {
    Op op;
    Form form;
    Tail tail;
};

#define KORIN_KIND_PARTS(kind, op, form, tail) Parts{Op::op, Form::form, Tail::tail},
/// The parts of every operation kind, by kind.
constexpr Parts kParts[] = {KORIN_OPERATION_KINDS(KORIN_KIND_PARTS)};
#undef KORIN_KIND_PARTS

constexpr Op opOf(Kind kind) {
    return kParts[number(kind)].op;
}
constexpr Form formOf(Kind kind) {
    return kParts[number(kind)].form;
}
constexpr Tail tailOf(Kind kind) {
    return kParts[number(kind)].tail;
}

constexpr std::size_t kFormCount = 3;
constexpr std::size_t kTailCount = 4;

constexpr std::size_t partsIndex(Op op, Form form, Tail tail) {
    return (number(op) * kFormCount + number(form)) * kTailCount + number(tail);
}

/// The operation kind of every combination of parts, Kind::stop for those the list lacks
/// (no word decodes to a stop, so the check after decode finds them).
constexpr auto kKindOfParts = [] {
    std::array<Kind, number(Op::illegal) * kFormCount * kTailCount> kinds{};
    kinds.fill(Kind::stop);
    for (std::size_t k = 0; k < std::size(kParts); ++k) {
        kinds[partsIndex(kParts[k].op, kParts[k].form, kParts[k].tail)] = static_cast<Kind>(k);
    }
    return kinds;
}();

/// Register slot past r7 that absorbs the result of the compare form, which writes no register.
constexpr std::uint8_t kDiscard = 8;

/// One program word taken apart once, for every later execution of it. Eight bytes, so that
/// the entry of an offset is one scaled index away. A zeroed entry is the decoding of word 0.
struct Decoded {
    Word word{}; ///< the program word this entry was decoded from
    /// The second operand's register or immediate, the shift source register, the mov value
    /// or the branch target.
    Word value{};
    Kind kind{};      ///< the condition of a conditional word, else the operation
    Kind inner{};     ///< the operation once the condition holds
    std::uint8_t b{}; ///< first operand register
    std::uint8_t d{}; ///< destination (or stored) register, kDiscard for compares

    friend constexpr bool operator==(const Decoded&, const Decoded&) = default;
};
static_assert(sizeof(Decoded) == 8);

constexpr Op groupOp(const Fields& f) {
    switch (static_cast<GroupOp>(f.bbb)) {
    case GroupOp::ldr:
        return Op::ldr;
    case GroupOp::str:
        return Op::str;
    case GroupOp::shift:
        return f.i == 1 ? Op::ror : Op::lsr;
    case GroupOp::swap:
        return f.i == 1 ? Op::swm : Op::swp;
    }
    return Op::illegal; // sub-operations 4 to 7
}

constexpr Decoded decode(Word word) {
    const Fields f = splitFields(word);
    Decoded e;
    e.word = word;
    e.b = static_cast<std::uint8_t>(f.bbb);
    e.d = static_cast<std::uint8_t>(f.ddd);
    // The second operand: register aaa, or with k = 0 an immediate whose bit 3 is bit 10.
    Form form = f.i == 1 ? Form::imm : Form::reg;
    e.value = static_cast<Word>(f.i == 0 ? f.aaa : f.k == 1 ? f.aaa : (f.cc & 1) * 8 + f.aaa);
    bool setsFlags = f.k == 0 && (f.cc & 2) != 0;
    Op op = Op::illegal;
    switch (static_cast<Opcode>(f.ooo)) {
    case Opcode::add:
    case Opcode::sub:
    case Opcode::and_:
    case Opcode::orr:
    case Opcode::eor:
        op = static_cast<Op>(number(Op::add) + f.ooo);
        if (setsFlags && f.ddd == kPC) {
            e.d = kDiscard; // compare form: the flags only
        }
        break;
    case Opcode::mov: {
        setsFlags = false;
        form = Form::none;
        std::int32_t v = bits(word, 3, 6);
        if (f.k == 0) {
            v |= LSL(f.cc, 6);
        }
        const bool link = f.i == 1 && f.ddd == kPC;
        if (f.i == 1 && !link) {
            v |= pattern::kMovOnes8;
            if (f.k == 1) {
                v |= pattern::kMovOnes6;
            }
        }
        op = link ? Op::movLink : Op::mov;
        e.value = static_cast<Word>(v);
        break;
    }
    case Opcode::bcc: {
        setsFlags = false;
        form = Form::none;
        std::int32_t t = bits(word, 0, 9);
        if (f.k == 0) {
            t |= LSL(f.cc, 9);
        }
        op = f.i == 1 ? Op::branchLink : Op::branch;
        e.value = static_cast<Word>(t);
        e.d = kPC;
        break;
    }
    case Opcode::group:
        op = groupOp(f);
        if (op != Op::ldr && op != Op::str) {
            form = Form::reg; // shifts and swaps read register aaa whatever i is
            e.value = static_cast<Word>(f.aaa);
        }
        break;
    }
    const Tail tail = e.d == kPC ? (setsFlags ? Tail::pcFlags : Tail::pc)
                                 : (setsFlags ? Tail::flags : Tail::plain);
    e.inner = op == Op::illegal ? Kind::illegal : kKindOfParts[partsIndex(op, form, tail)];
    e.kind = f.k == 1 ? static_cast<Kind>(number(Kind::ifNe) + f.cc) : e.inner;
    return e;
}

static_assert(decode(0) == Decoded{});

/// The entry of a word, marked when its address has a breakpoint.
constexpr Decoded entryOf(Word word, bool breakpoint) {
    Decoded e = decode(word);
    if (breakpoint) {
        e.kind = Kind::breakpoint;
    }
    return e;
}

/// decode + entryOf into `e`; kept out of the executor, since it runs once per changed program
/// word, not once per instruction.
void redecode(Decoded& e, Word word, bool breakpoint);

} // namespace korin::detail
