#pragma once

// How every kind of word acts on the state of an execution, shared by the executor's tiers.
// Internal to the emulator library.
//
// A tier's state derives from Core and adds: ownPc() and ownAddress(), the offset and program
// address of the word being performed; jumpTo(target), the write of a 16-bit value to PC and
// its page; logging(), whether stores are logged (a constant where it can be), and logStep(),
// the step number of the word, for the store log.

#include "emulator/decode.h"
#include "emulator/emulator.h"

#include <array>
#include <cstdint>

// Computed goto (labels as values) is an extension that GCC and Clang share; elsewhere, or
// with KORIN_SWITCH_DISPATCH defined, the same handlers run under a switch.
#if defined(__GNUC__) && !defined(KORIN_SWITCH_DISPATCH)
#define KORIN_THREADED_DISPATCH 1
#else
#define KORIN_THREADED_DISPATCH 0
#endif

// The handlers of a tier's executor, written once for both dispatch builds: KORIN_HANDLER(kind)
// begins the handler of a kind, KORIN_NEXT(kind) passes on to the handler of the given kind,
// KORIN_STEP() to the handler of the block tier's current step.
// The threaded build has a table `dispatch` of the labels that KORIN_KIND_LABEL makes, in the
// order of the kinds; the switch build a loop over `next`.
#if KORIN_THREADED_DISPATCH
#define KORIN_KIND_LABEL(kind, ...) &&kind,
#define KORIN_HANDLER(kind)                                                                        \
    kind:
#define KORIN_NEXT(kind) goto* dispatch[number(kind)]
#define KORIN_STEP() goto* s.step->handler
#else
#define KORIN_HANDLER(kind) case Kind::kind:
#define KORIN_NEXT(kind)                                                                           \
    next = (kind);                                                                                 \
    continue
#define KORIN_STEP() KORIN_NEXT(s.step->e.kind)
#endif

namespace korin::detail {

/// What an executor does beyond running words. Each combination is an executor of its own,
/// so that single steps and plain runs carry no check for what they do not ask for.
struct Features {
    bool stopAtHalt; ///< end at a halting word
    bool logStores;  ///< record each store's step and word address
};

/// r0-r7 of the current bank, then the kDiscard slot.
using Registers = std::array<std::uint32_t, kDiscard + 1>;

/// What every tier's execution holds. The registers, indexed by field, live apart in memory;
/// everything here is scalar, so that the compiler can hold it in machine registers.
struct Core {
    Registers& regs;
    /// The flags as the last result that set them: Z is its low 16 bits being 0, C its bit 16.
    /// Kept this way because results set flags far more often than conditions read them.
    std::uint32_t flagResult = 0;
    int page = 0;
    std::uint64_t remaining = 0; ///< words left to run
    std::uint64_t stores = 0;    ///< LCD stores, for the surface's change count
    RunEnd end = RunEnd::budget; ///< why the execution ended, unless illegal
    /// The step number of the next word plus `remaining`, for the store log.
    std::uint64_t stepOrigin = 0;
    Word* dataMem = nullptr;
    std::uint8_t* pixels = nullptr;
    std::uint64_t* storeLog = nullptr;
    bool ignoreBreakpoints = false;

    bool zero() const { return (flagResult & 0xFFFF) == 0; }
    bool carry() const { return (flagResult & pattern::kBit16) != 0; }
};

/// Takes r0-r6 and the flags of the machine into an execution.
inline void takeState(const Machine& m, Core& s) {
    for (int r = 0; r < kPC; ++r) {
        s.regs[static_cast<std::size_t>(r)] = m.reg(r);
    }
    s.flagResult = (m.zFlag ? 0U : 1U) | (m.cFlag ? std::uint32_t{pattern::kBit16} : 0U);
}

/// Puts an execution's r0-r6, PC, flags and page back into the machine.
inline void giveState(Machine& m, const Core& s, std::uint32_t pc) {
    for (int r = 0; r < kPC; ++r) {
        m.reg(r) = static_cast<Word>(s.regs[static_cast<std::size_t>(r)]);
    }
    m.reg(kPC) = static_cast<Word>(pc);
    m.zFlag = s.zero();
    m.cFlag = s.carry();
    m.progPage = s.page;
}

constexpr bool writesPc(Tail tail) {
    return tail == Tail::pc || tail == Tail::pcFlags;
}

/// The second operand, or the address of a load or store.
template <Form form>
[[gnu::always_inline]] inline std::uint32_t operand(const Decoded& e, const Core& s) {
    if constexpr (form == Form::imm) {
        return e.value;
    } else if constexpr (form == Form::reg) {
        return s.regs[e.value];
    } else {
        return 0;
    }
}

/// The result of the operation, before masking; also performs the operation's side effects.
template <Op op, Form form, typename Run>
[[gnu::always_inline]] inline std::uint32_t compute(const Decoded& e, Run& s) {
    const std::uint32_t a = s.regs[e.b];
    const std::uint32_t b = operand<form>(e, s);
    if constexpr (op == Op::add) {
        return a + b;
    } else if constexpr (op == Op::sub) {
        return b - a; // the second operand minus the first
    } else if constexpr (op == Op::and_) {
        return a & b;
    } else if constexpr (op == Op::orr) {
        return a | b;
    } else if constexpr (op == Op::eor) {
        return a ^ b;
    } else if constexpr (op == Op::ldr) {
        return s.pixels[b];
    } else if constexpr (op == Op::str) {
        const std::uint32_t v = s.regs[e.d];
        s.dataMem[b] = static_cast<Word>(v);
        s.pixels[b] = static_cast<std::uint8_t>(v);
        ++s.stores;
        if (s.logging()) {
            s.storeLog[b] = s.logStep() << 16 | s.ownAddress();
        }
        return v;
    } else if constexpr (op == Op::lsr) {
        return (b >> 1) | ((b & 1) << 16); // bit 16 keeps the bit shifted out, for the carry
    } else if constexpr (op == Op::ror) {
        return (b >> 1) | ((b & 1) << 16) | ((b & 1) << 15);
    } else if constexpr (op == Op::swp) {
        return ((b & 255) << 8) | (b >> 8);
    } else if constexpr (op == Op::swm) {
        return b >> 8;
    } else if constexpr (op == Op::mov || op == Op::branch) {
        return e.value;
    } else {
        static_assert(op == Op::movLink || op == Op::branchLink);
        s.regs[kLinkRegister] = s.ownPc(); // before the write-back: the caller's own offset
        return e.value;
    }
}

template <Tail tail, typename Run>
[[gnu::always_inline]] inline void writeBack(const Decoded& e, Run& s, std::uint32_t result) {
    if constexpr (tail == Tail::flags || tail == Tail::pcFlags) {
        s.flagResult = result;
    }
    result &= 0xFFFF;
    if constexpr (tail == Tail::plain || tail == Tail::flags) {
        s.regs[e.d] = result;
    } else {
        s.jumpTo(result);
    }
}

/// Whether a word of this tail whose (unmasked) result is `result` keeps both flags.
template <Tail tail> bool keepsFlags(const Core& s, std::uint32_t result) {
    if constexpr (tail == Tail::pcFlags) {
        return ((result & 0xFFFF) == 0) == s.zero() &&
               ((result & pattern::kBit16) != 0) == s.carry();
    } else {
        return true;
    }
}

/// Whether a word that writes PC may be halting: one whose target is its own address. Only
/// such a word can leave the whole machine as it found it, since every other word moves PC.
/// Words with side effects are judged before they run, the others on their result; the flags
/// are checked later, on the rare candidates only.
template <Op op, Form form, typename Run>
[[gnu::always_inline]] inline bool haltCandidate(const Decoded& e, const Run& s,
                                                 std::uint32_t result) {
    if constexpr (op == Op::movLink || op == Op::branchLink) {
        return e.value == s.ownAddress() && s.regs[kLinkRegister] == s.ownPc();
    } else if constexpr (op == Op::str) {
        // The stored value and the target are PC itself, so page 0, and the cell and pixel
        // must already hold it.
        const std::uint32_t a = operand<form>(e, s);
        return s.page == 0 && s.dataMem[a] == s.ownPc() && s.pixels[a] == s.ownPc();
    } else {
        return (result & 0xFFFF) == s.ownAddress();
    }
}

constexpr bool hasSideEffects(Op op) {
    return op == Op::movLink || op == Op::branchLink || op == Op::str;
}

/// Performs a word of this kind that leaves PC alone.
template <Kind kind, typename Run>
[[gnu::always_inline]] inline void performStraight(const Decoded& e, Run& s) {
    const std::uint32_t result = compute<opOf(kind), formOf(kind)>(e, s);
    if constexpr (opOf(kind) != Op::str) {
        writeBack<tailOf(kind)>(e, s, result);
    } else if constexpr (tailOf(kind) == Tail::flags) {
        s.flagResult = result; // a store writes no register, only the flags it may set
    }
}

/// Performs a word of this kind that writes PC; with checkHalt, tells whether it halted: left
/// the whole machine as it found it.
template <Kind kind, bool checkHalt, typename Run>
[[gnu::always_inline]] inline bool performJump(const Decoded& e, Run& s) {
    constexpr Op op = opOf(kind);
    constexpr Form form = formOf(kind);
    constexpr Tail tail = tailOf(kind);
    if constexpr (checkHalt) {
        bool candidate = false;
        if constexpr (hasSideEffects(op)) {
            candidate = haltCandidate<op, form>(e, s, 0);
        }
        const std::uint32_t result = compute<op, form>(e, s);
        if constexpr (!hasSideEffects(op)) {
            candidate = haltCandidate<op, form>(e, s, result);
        }
        const bool halts = candidate && keepsFlags<tail>(s, result);
        writeBack<tail>(e, s, result);
        return halts;
    } else {
        writeBack<tail>(e, s, compute<op, form>(e, s));
        return false;
    }
}

} // namespace korin::detail
