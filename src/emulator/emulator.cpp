#include "emulator/emulator.h"

#include <array>

namespace korin {
namespace {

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

// Every operation with every operand form and tail it can have, and the four conditions that
// guard a conditional word: execution dispatches once per word on this kind.
#define KORIN_ALU(X, op)                                                                           \
    X(op, reg, plain)                                                                              \
    X(op, reg, flags) X(op, reg, pc) X(op, imm, plain) X(op, imm, flags) X(op, imm, pc)
#define KORIN_MEMORY(X, op)                                                                        \
    X(op, reg, plain)                                                                              \
    X(op, reg, flags)                                                                              \
    X(op, reg, pc)                                                                                 \
    X(op, reg, pcFlags) X(op, imm, plain) X(op, imm, flags) X(op, imm, pc) X(op, imm, pcFlags)
#define KORIN_SHIFT(X, op) X(op, reg, plain) X(op, reg, flags) X(op, reg, pc) X(op, reg, pcFlags)
#define KORIN_KINDS(X)                                                                             \
    KORIN_ALU(X, add)                                                                              \
    KORIN_ALU(X, sub)                                                                              \
    KORIN_ALU(X, and_)                                                                             \
    KORIN_ALU(X, orr)                                                                              \
    KORIN_ALU(X, eor)                                                                              \
    KORIN_MEMORY(X, ldr)                                                                           \
    KORIN_MEMORY(X, str)                                                                           \
    KORIN_SHIFT(X, lsr)                                                                            \
    KORIN_SHIFT(X, ror)                                                                            \
    KORIN_SHIFT(X, swp)                                                                            \
    KORIN_SHIFT(X, swm)                                                                            \
    X(mov, none, plain)                                                                            \
    X(mov, none, pc) X(movLink, none, pc) X(branch, none, pc) X(branchLink, none, pc)

enum class Kind : std::uint8_t {
#define KORIN_KIND_NAME(op, form, tail) tail##_##form##_##op,
    KORIN_KINDS(KORIN_KIND_NAME)
#undef KORIN_KIND_NAME
        ifNe,
    ifEq,
    ifCc,
    ifCs,
    illegal,
};

constexpr Kind kindOf(Op op, Form form, Tail tail) {
#define KORIN_KIND_MATCH(o, f, t)                                                                  \
    if (op == Op::o && form == Form::f && tail == Tail::t) {                                       \
        return Kind::t##_##f##_##o;                                                                \
    }
    KORIN_KINDS(KORIN_KIND_MATCH)
#undef KORIN_KIND_MATCH
    return Kind::illegal;
}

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

constexpr Kind conditionKind(const Fields& f) {
    switch (static_cast<Condition>(f.cc)) {
    case Condition::ne:
        return Kind::ifNe;
    case Condition::eq:
        return Kind::ifEq;
    case Condition::cc:
        return Kind::ifCc;
    case Condition::cs:
        return Kind::ifCs;
    }
    return Kind::illegal;
}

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
        op = static_cast<Op>(static_cast<int>(Op::add) + f.ooo);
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
    e.inner = kindOf(op, form, tail);
    e.kind = f.k == 1 ? conditionKind(f) : e.inner;
    return e;
}

static_assert(decode(0) == Decoded{});

/// Kept out of line: it runs once per changed program word, not once per instruction.
[[gnu::noinline]] void redecode(Decoded& e, Word word) {
    e = decode(word);
}

constexpr std::array<Word, kPageSize> kFillPage = [] {
    std::array<Word, kPageSize> page{};
    page.fill(kFillWord);
    return page;
}();

constexpr std::uint32_t nextOffset(std::uint32_t pc) {
    return (pc + 1) & (kPageSize - 1);
}

/// Where execution reads and writes memory. Fixed for the length of one run.
struct Memories {
    Decoded* cache;
    const Word* progMem;
    Word* dataMem;
    std::uint8_t* pixels;
};

/// r0-r7 of the current bank, then the kDiscard slot.
using Registers = std::array<std::uint32_t, kDiscard + 1>;

/// The scalar part of the working state. Kept apart from the registers, which are indexed
/// by field, so that the compiler can hold all of it in machine registers during a run.
struct Core {
    std::uint32_t pc = 0; ///< offset 0-255 in the current page
    /// The flags as the last result that set them: Z is its low 16 bits being 0, C its bit 16.
    /// Kept this way because results set flags far more often than conditions read them.
    std::uint32_t flagResult = 0;
    int page = 0;
    Decoded* entries = nullptr;  ///< decoded words of the current page
    const Word* words = nullptr; ///< the current page of program memory
    std::uint64_t stores = 0;    ///< LCD stores, for the surface's change count

    void selectPage(const Memories& mem, int newPage) {
        page = newPage;
        // Pages past the last one read as fill words, decoded once in the extra fill page.
        if (static_cast<unsigned>(newPage) < kPageCount) {
            entries = mem.cache + newPage * kPageSize;
            words = mem.progMem + newPage * kPageSize;
        } else {
            entries = mem.cache + kProgramWords;
            words = kFillPage.data();
        }
    }

    bool zero() const { return (flagResult & 0xFFFF) == 0; }
    bool carry() const { return (flagResult & pattern::kBit16) != 0; }
};

/// The result of the operation, before masking; also performs the operation's side effects.
template <Op op, Form form>
[[gnu::always_inline]] inline std::uint32_t compute(const Decoded& e, Core& core, Registers& regs,
                                                    const Memories& mem) {
    const std::uint32_t a = regs[e.b];
    std::uint32_t b = 0;
    if constexpr (form == Form::imm) {
        b = e.value;
    } else if constexpr (form == Form::reg) {
        b = regs[e.value];
    }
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
        return mem.pixels[b];
    } else if constexpr (op == Op::str) {
        const std::uint32_t v = regs[e.d];
        mem.dataMem[b] = static_cast<Word>(v);
        mem.pixels[b] = static_cast<std::uint8_t>(v);
        ++core.stores;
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
        regs[kLinkRegister] = core.pc; // before the write-back: the caller's own offset
        return e.value;
    }
}

template <Tail tail>
[[gnu::always_inline]] inline void writeBack(const Decoded& e, Core& core, Registers& regs,
                                             const Memories& mem, std::uint32_t result) {
    if constexpr (tail == Tail::flags || tail == Tail::pcFlags) {
        core.flagResult = result;
    }
    result &= 0xFFFF;
    if constexpr (tail == Tail::plain || tail == Tail::flags) {
        regs[e.d] = result;
    } else {
        // PC holds the target itself here; the handler steps it back by one if it stops, so
        // that the advance that follows fetches the target.
        core.selectPage(mem, static_cast<int>(result >> 8));
        core.pc = result & (kPageSize - 1);
    }
}

/// How an execution ended: the outcome of the last word it looked at, the count of words
/// executed or skipped (an illegal word is not counted) and the count of LCD stores.
struct Stop {
    Outcome last;
    std::uint64_t steps;
    std::uint64_t stores;
};

/// Executes words from PC until `budget` (at least 1) of them ran or one is illegal, advancing
/// PC after every word but the last. The one routine behind single steps and batch runs.
Stop execute(Machine& m, Decoded* cache, std::uint8_t* pixels, std::uint64_t budget) {
    const Memories mem{cache, m.progMem.data(), m.dataMem.data(), pixels};
    Registers regs{};
    for (int r = 0; r < kPC; ++r) {
        regs[static_cast<std::size_t>(r)] = m.reg(r);
    }
    Core core;
    core.pc = static_cast<std::uint32_t>(m.pcOffset());
    core.flagResult = (m.zFlag ? 0U : 1U) | (m.cFlag ? std::uint32_t{pattern::kBit16} : 0U);
    core.selectPage(mem, m.progPage);

    // Threaded dispatch: every handler ends in its own fetch and jump, which the branch
    // predictor learns per handler.
    static const void* const handlers[] = {
#define KORIN_HANDLER_ADDRESS(op, form, tail) &&tail##_##form##_##op,
        KORIN_KINDS(KORIN_HANDLER_ADDRESS)
#undef KORIN_HANDLER_ADDRESS
            && ifNe,
        &&ifEq, &&ifCc, &&ifCs, &&illegal};
    static_assert(std::size(handlers) == static_cast<std::size_t>(Kind::illegal) + 1);

    Outcome last = Outcome::executed;
    std::uint64_t remaining = budget;
    const Decoded* e = nullptr;
#define KORIN_DISPATCH()                                                                           \
    do {                                                                                           \
        Decoded& entry = core.entries[core.pc];                                                    \
        if (const Word word = core.words[core.pc]; entry.word != word) [[unlikely]] {              \
            redecode(entry, word); /* program memory changed since this word was decoded */        \
        }                                                                                          \
        e = &entry;                                                                                \
        regs[kPC] = core.pc; /* for the words that read r7 as an operand */                        \
        goto* handlers[static_cast<std::size_t>(e->kind)];                                         \
    } while (false)
#define KORIN_NEXT(outcome)                                                                        \
    do {                                                                                           \
        if (--remaining == 0) [[unlikely]] {                                                       \
            last = outcome;                                                                        \
            goto done;                                                                             \
        }                                                                                          \
        core.pc = nextOffset(core.pc);                                                             \
        KORIN_DISPATCH();                                                                          \
    } while (false)
#define KORIN_JUMPED()                                                                             \
    do {                                                                                           \
        if (--remaining == 0) [[unlikely]] {                                                       \
            core.pc = (core.pc - 1) & (kPageSize - 1);                                             \
            goto done;                                                                             \
        }                                                                                          \
        KORIN_DISPATCH();                                                                          \
    } while (false)
#define KORIN_AFTER_plain KORIN_NEXT(Outcome::executed)
#define KORIN_AFTER_flags KORIN_NEXT(Outcome::executed)
#define KORIN_AFTER_pc KORIN_JUMPED()
#define KORIN_AFTER_pcFlags KORIN_JUMPED()
#define KORIN_GUARD(label, holds)                                                                  \
    label:                                                                                         \
    if (!(holds)) {                                                                                \
        goto skipped;                                                                              \
    }                                                                                              \
    goto* handlers[static_cast<std::size_t>(e->inner)];

    KORIN_DISPATCH();
#define KORIN_HANDLER(op, form, tail)                                                              \
    tail##_##form##_##op                                                                           \
        : writeBack<Tail::tail>(*e, core, regs, mem,                                               \
                                compute<Op::op, Form::form>(*e, core, regs, mem));                 \
    KORIN_AFTER_##tail;
    KORIN_KINDS(KORIN_HANDLER)
#undef KORIN_HANDLER
    KORIN_GUARD(ifNe, !core.zero())
    KORIN_GUARD(ifEq, core.zero())
    KORIN_GUARD(ifCc, !core.carry())
    KORIN_GUARD(ifCs, core.carry())
skipped:
    KORIN_NEXT(Outcome::skipped);
illegal:
    last = Outcome::illegal;
done:
#undef KORIN_GUARD
#undef KORIN_AFTER_pcFlags
#undef KORIN_AFTER_pc
#undef KORIN_AFTER_flags
#undef KORIN_AFTER_plain
#undef KORIN_JUMPED
#undef KORIN_NEXT
#undef KORIN_DISPATCH
    for (int r = 0; r < kPC; ++r) {
        m.reg(r) = static_cast<Word>(regs[static_cast<std::size_t>(r)]);
    }
    m.reg(kPC) = static_cast<Word>(core.pc);
    m.zFlag = core.zero();
    m.cFlag = core.carry();
    m.progPage = core.page;
    return {last, budget - remaining, core.stores};
}

} // namespace

/// One decoded entry per program word, then one page of decoded fill words for the pages
/// past the last. Every entry remembers its word, so no one needs to invalidate anything.
struct Emulator::DecodeCache {
    std::array<Decoded, kProgramWords + kPageSize> entries;

    DecodeCache() { entries.fill(decode(kFillWord)); }
};

Emulator::Emulator() : cache_(std::make_unique<DecodeCache>()) {}
Emulator::~Emulator() = default;

void Emulator::resetMachine() {
    lcd_.clear();
    korin::resetMachine(machine_);
}

void Emulator::advancePC() {
    machine_.reg(kPC) = static_cast<Word>(nextOffset(machine_.pc()));
}

Outcome Emulator::executeInstruction() {
    const Stop stop = execute(machine_, cache_->entries.data(), lcd_.pixels_.data(), 1);
    lcd_.generation_ += stop.stores;
    return stop.last;
}

RunResult Emulator::run(std::uint64_t maxSteps, LastAdvance last) {
    if (maxSteps == 0) {
        return {RunEnd::budget, 0};
    }
    const Stop stop = execute(machine_, cache_->entries.data(), lcd_.pixels_.data(), maxSteps);
    lcd_.generation_ += stop.stores;
    if (stop.last == Outcome::illegal) {
        return {RunEnd::illegal, stop.steps};
    }
    if (last == LastAdvance::advance) {
        advancePC();
    }
    return {RunEnd::budget, stop.steps};
}

} // namespace korin
