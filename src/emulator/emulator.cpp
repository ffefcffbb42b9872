#include "emulator/emulator.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <type_traits>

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

#define KORIN_KIND_NAME(kind, ...) kind,

/// Every kind a decoded word can have, numbered densely in list order.
enum class Kind : std::uint8_t {
    KORIN_OPERATION_KINDS(KORIN_KIND_NAME) KORIN_CONTROL_KINDS(KORIN_KIND_NAME)
};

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

/// Whether every word from `first` up to `last` decodes to listed kinds only: an operation
/// kind or the illegal one as its operation, and that or a condition as its kind. So every
/// kind a word can have has its handler.
constexpr bool decodesToListedKinds(std::uint32_t first, std::uint32_t last) {
    for (std::uint32_t w = first; w < last; ++w) {
        const Decoded e = decode(static_cast<Word>(w));
        const bool operation = e.inner < Kind::ifNe || e.inner == Kind::illegal;
        const bool condition = e.kind >= Kind::ifNe && e.kind <= Kind::ifCs;
        if (!operation || (e.kind != e.inner && !condition)) {
            return false;
        }
    }
    return true;
}

// In parts, so that each evaluation stays within the compilers' step limits.
static_assert(decodesToListedKinds(0x0000, 0x2000));
static_assert(decodesToListedKinds(0x2000, 0x4000));
static_assert(decodesToListedKinds(0x4000, 0x6000));
static_assert(decodesToListedKinds(0x6000, 0x8000));
static_assert(decodesToListedKinds(0x8000, 0xA000));
static_assert(decodesToListedKinds(0xA000, 0xC000));
static_assert(decodesToListedKinds(0xC000, 0xE000));
static_assert(decodesToListedKinds(0xE000, 0x10000));

/// The entry of a word, marked when its address has a breakpoint.
constexpr Decoded entryOf(Word word, bool breakpoint) {
    Decoded e = decode(word);
    if (breakpoint) {
        e.kind = Kind::breakpoint;
    }
    return e;
}

/// Kept out of line: it runs once per changed program word, not once per instruction.
[[gnu::noinline]] void redecode(Decoded& e, Word word, bool breakpoint) {
    e = entryOf(word, breakpoint);
}

constexpr std::array<Word, kPageSize> kFillPage = [] {
    std::array<Word, kPageSize> page{};
    page.fill(kFillWord);
    return page;
}();

constexpr std::uint32_t nextOffset(std::uint32_t pc) {
    return (pc + 1) & (kPageSize - 1);
}

constexpr std::uint32_t previousOffset(std::uint32_t pc) {
    return (pc - 1) & (kPageSize - 1);
}

/// r0-r7 of the current bank, then the kDiscard slot.
using Registers = std::array<std::uint32_t, kDiscard + 1>;

/// The working state of one execution. The registers, indexed by field, live apart in memory;
/// everything here is scalar, so that the compiler can hold it in machine registers.
struct State {
    Registers& regs;
    std::uint32_t pc = 0; ///< offset 0-255 in the current page
    /// The flags as the last result that set them: Z is its low 16 bits being 0, C its bit 16.
    /// Kept this way because results set flags far more often than conditions read them.
    std::uint32_t flagResult = 0;
    int page = 0;
    Decoded* entries = nullptr;       ///< decoded words of the current page
    const Word* words = nullptr;      ///< the current page of program memory
    std::uint64_t stores = 0;         ///< LCD stores, for the surface's change count
    const Decoded* current = nullptr; ///< the word at PC
    std::uint64_t remaining = 0;      ///< words left to run
    Outcome last = Outcome::executed; ///< of the last word run
    RunEnd end = RunEnd::budget;      ///< why the execution ended, unless illegal
    /// The step number of the word at PC plus `remaining`, for the store log.
    std::uint64_t stepOrigin = 0;

    Decoded* cache = nullptr;
    const Word* progMem = nullptr;
    Word* dataMem = nullptr;
    std::uint8_t* pixels = nullptr;
    std::uint64_t* storeLog = nullptr;
    const bool* breakpoints = nullptr; ///< one per program address
    bool ignoreBreakpoints = false;

    void selectPage(int newPage) {
        page = newPage;
        // Pages past the last one read as fill words, decoded once in the extra fill page.
        if (static_cast<unsigned>(newPage) < kPageCount) {
            entries = cache + newPage * kPageSize;
            words = progMem + newPage * kPageSize;
        } else {
            entries = cache + kProgramWords;
            words = kFillPage.data();
        }
    }

    bool zero() const { return (flagResult & 0xFFFF) == 0; }
    bool carry() const { return (flagResult & pattern::kBit16) != 0; }

    /// The program address of the word at PC, as a write to PC would name it.
    std::uint32_t address() const { return static_cast<std::uint32_t>(page) << 8 | pc; }

    /// The entry of the word at PC, decoded afresh if the word changed since it was decoded.
    [[gnu::always_inline]] const Decoded& fetch() {
        Decoded& e = entries[pc];
        if (const Word word = words[pc]; e.word != word) [[unlikely]] {
            const auto at = static_cast<std::size_t>(&e - cache);
            redecode(e, word, at < kProgramWords && breakpoints[at]);
        }
        regs[kPC] = pc; // for the words that read r7 as an operand
        return e;
    }

    /// After a word with this outcome that left PC alone: PC := the next offset and the kind of
    /// the word there, or Kind::stop once the budget is used up.
    [[gnu::always_inline]] Kind advance(Outcome outcome) {
        if (--remaining == 0) [[unlikely]] {
            last = outcome;
            return Kind::stop;
        }
        pc = nextOffset(pc);
        current = &fetch();
        return current->kind;
    }

    /// After a word that wrote PC, which addresses the target: the kind of the word there, or
    /// Kind::stop once the budget is used up, with PC one before the target as a single
    /// execution leaves it for the advance that follows.
    [[gnu::always_inline]] Kind jumped() {
        if (--remaining == 0) [[unlikely]] {
            pc = previousOffset(pc);
            return Kind::stop;
        }
        current = &fetch();
        return current->kind;
    }

    /// After a word that wrote PC with its own address and changed nothing else: the run ends
    /// there, counting the word, with PC one before it as after any last word.
    Kind halt() {
        --remaining;
        pc = previousOffset(pc);
        end = RunEnd::halted;
        return Kind::stop;
    }

    /// Before the word at PC, which has a breakpoint: the run ends with PC one before it.
    void breakpoint() {
        pc = previousOffset(pc);
        end = RunEnd::breakpoint;
    }
};

/// What an executor does beyond running words. Each combination is an executor of its own,
/// so that single steps and plain runs carry no check for what they do not ask for.
struct Features {
    bool stopAtHalt; ///< end at a halting word
    bool logStores;  ///< record each store's step and word address
};

template <Features features> struct Execution : State {
    static constexpr bool stopAtHalt = features.stopAtHalt;
    static constexpr bool logStores = features.logStores;
};

/// The second operand, or the address of a load or store.
template <Form form>
[[gnu::always_inline]] inline std::uint32_t operand(const Decoded& e, const State& s) {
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
        if constexpr (Run::logStores) {
            s.storeLog[b] = (s.stepOrigin - s.remaining) << 16 | s.address();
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
        s.regs[kLinkRegister] = s.pc; // before the write-back: the caller's own offset
        return e.value;
    }
}

template <Tail tail>
[[gnu::always_inline]] inline void writeBack(const Decoded& e, State& s, std::uint32_t result) {
    if constexpr (tail == Tail::flags || tail == Tail::pcFlags) {
        s.flagResult = result;
    }
    result &= 0xFFFF;
    if constexpr (tail == Tail::plain || tail == Tail::flags) {
        s.regs[e.d] = result;
    } else {
        s.selectPage(static_cast<int>(result >> 8));
        s.pc = result & (kPageSize - 1);
    }
}

/// Whether a word of this tail whose (unmasked) result is `result` keeps both flags.
template <Tail tail> bool keepsFlags(const State& s, std::uint32_t result) {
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
template <Op op, Form form>
[[gnu::always_inline]] inline bool haltCandidate(const Decoded& e, const State& s,
                                                 std::uint32_t result) {
    if constexpr (op == Op::movLink || op == Op::branchLink) {
        return e.value == s.address() && s.regs[kLinkRegister] == s.pc;
    } else if constexpr (op == Op::str) {
        // The stored value and the target are PC itself, so page 0, and the cell and pixel
        // must already hold it.
        const std::uint32_t a = operand<form>(e, s);
        return s.page == 0 && s.dataMem[a] == s.pc && s.pixels[a] == s.pc;
    } else {
        return (result & 0xFFFF) == s.address();
    }
}

constexpr bool hasSideEffects(Op op) {
    return op == Op::movLink || op == Op::branchLink || op == Op::str;
}

/// Performs the word at PC, a word of this kind, and returns the kind of the next word to run.
template <Kind kind, typename Run> [[gnu::always_inline]] inline Kind perform(Run& s) {
    const Decoded& e = *s.current;
    constexpr Op op = opOf(kind);
    constexpr Form form = formOf(kind);
    constexpr Tail tail = tailOf(kind);
    if constexpr ((tail == Tail::pc || tail == Tail::pcFlags) && Run::stopAtHalt) {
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
        if (halts) [[unlikely]] {
            return s.halt();
        }
        return s.jumped();
    } else if constexpr (tail == Tail::pc || tail == Tail::pcFlags) {
        writeBack<tail>(e, s, compute<op, form>(e, s));
        return s.jumped();
    } else {
        writeBack<tail>(e, s, compute<op, form>(e, s));
        return s.advance(Outcome::executed);
    }
}

/// What one execution works on and how far it goes.
struct Job {
    Decoded* cache;
    const bool* breakpoints;
    std::uint8_t* pixels;
    std::uint64_t budget; ///< at least 1
    bool ignoreBreakpoints = false;
    std::uint64_t* storeLog = nullptr;
    std::uint64_t stepsBefore = 0;
};

/// How an execution ended: the outcome of the last word it looked at, why it ended, the count
/// of words executed or skipped (an illegal word is not counted) and the count of LCD stores.
struct Stop {
    Outcome last;
    RunEnd end;
    std::uint64_t steps;
    std::uint64_t stores;
};

/// Executes words from PC until `budget` of them ran, one is illegal, a halt or a breakpoint
/// ends the run, advancing PC after every word but the last. The one routine behind single
/// steps and batch runs.
template <Features features> Stop execute(Machine& m, const Job& job) {

    // Threaded dispatch: every handler ends in its own fetch and indirect jump, which the branch
    // predictor learns per handler. A switch shares one jump among all and runs about a third
    // slower. The table follows the order of the kinds, as the lists make both.
#define KORIN_KIND_LABEL(kind, ...) &&kind,
    static const void* const dispatch[] = {KORIN_OPERATION_KINDS(KORIN_KIND_LABEL)
                                               KORIN_CONTROL_KINDS(KORIN_KIND_LABEL)};
#undef KORIN_KIND_LABEL

    Registers regs{};
    Execution<features> s{{regs}};
    s.cache = job.cache;
    s.breakpoints = job.breakpoints;
    s.ignoreBreakpoints = job.ignoreBreakpoints;
    s.progMem = m.progMem.data();
    s.dataMem = m.dataMem.data();
    s.pixels = job.pixels;
    if constexpr (features.logStores) {
        s.storeLog = job.storeLog;
        s.stepOrigin = job.stepsBefore + job.budget + 1;
    }
    for (int r = 0; r < kPC; ++r) {
        regs[static_cast<std::size_t>(r)] = m.reg(r);
    }
    s.pc = static_cast<std::uint32_t>(m.pcOffset());
    s.flagResult = (m.zFlag ? 0U : 1U) | (m.cFlag ? std::uint32_t{pattern::kBit16} : 0U);
    s.selectPage(m.progPage);

    // The first word, which runs even when it has a breakpoint; from here on each handler
    // passes on to the next.
    s.remaining = job.budget;
    s.current = &s.fetch();
    Kind first = s.current->kind;
    if (first == Kind::breakpoint) [[unlikely]] {
        first = decode(s.current->word).kind;
    }
    goto* dispatch[number(first)];

#define KORIN_OPERATION_HANDLER(kind, ...)                                                         \
    kind:                                                                                          \
    goto* dispatch[number(perform<Kind::kind>(s))];
    KORIN_OPERATION_KINDS(KORIN_OPERATION_HANDLER)
#undef KORIN_OPERATION_HANDLER
ifNe:
    if (s.zero()) {
        goto skipped;
    }
    goto* dispatch[number(s.current->inner)];
ifEq:
    if (!s.zero()) {
        goto skipped;
    }
    goto* dispatch[number(s.current->inner)];
ifCc:
    if (s.carry()) {
        goto skipped;
    }
    goto* dispatch[number(s.current->inner)];
ifCs:
    if (!s.carry()) {
        goto skipped;
    }
    goto* dispatch[number(s.current->inner)];
skipped:
    goto* dispatch[number(s.advance(Outcome::skipped))];
breakpoint:
    if (s.ignoreBreakpoints) {
        goto* dispatch[number(decode(s.current->word).kind)];
    }
    s.breakpoint();
    goto stop;
illegal:
    s.last = Outcome::illegal; // and on to the stop, with PC still at the word
    s.end = RunEnd::illegal;
stop:
    for (int r = 0; r < kPC; ++r) {
        m.reg(r) = static_cast<Word>(regs[static_cast<std::size_t>(r)]);
    }
    m.reg(kPC) = static_cast<Word>(s.pc);
    m.zFlag = s.zero();
    m.cFlag = s.carry();
    m.progPage = s.page;
    return {s.last, s.end, job.budget - s.remaining, s.stores};
}

} // namespace

/// One decoded entry per program word, then one page of decoded fill words for the pages
/// past the last. Every entry remembers its word, so no one needs to invalidate anything; an
/// entry of a word with a breakpoint has the kind breakpoint, so that only a run reaching that
/// word pays for it.
struct Emulator::DecodeCache {
    std::array<Decoded, kProgramWords + kPageSize> entries;
    std::array<bool, kProgramWords> breakpoints{};

    DecodeCache() { entries.fill(decode(kFillWord)); }
};

namespace {

template <bool stopAtHalt> Stop executeLogging(Machine& m, const Job& job) {
    if (job.storeLog != nullptr) {
        return execute<Features{.stopAtHalt = stopAtHalt, .logStores = true}>(m, job);
    }
    return execute<Features{.stopAtHalt = stopAtHalt, .logStores = false}>(m, job);
}

Stop executeWith(Machine& m, const Job& job, bool stopAtHalt) {
    return stopAtHalt ? executeLogging<true>(m, job) : executeLogging<false>(m, job);
}

} // namespace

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
    const Job job{cache_->entries.data(), cache_->breakpoints.data(), lcd_.pixels_.data(), 1};
    const Stop stop = execute<Features{.stopAtHalt = false, .logStores = false}>(machine_, job);
    lcd_.generation_ += stop.stores;
    return stop.last;
}

RunResult Emulator::run(std::uint64_t maxSteps, LastAdvance last) {
    return run(maxSteps, RunOptions{.last = last});
}

RunResult Emulator::run(std::uint64_t maxSteps, const RunOptions& options) {
    if (maxSteps == 0) {
        return {RunEnd::budget, 0};
    }
    const Job job{cache_->entries.data(),
                  cache_->breakpoints.data(),
                  lcd_.pixels_.data(),
                  maxSteps,
                  options.ignoreBreakpoints,
                  options.storeLog != nullptr ? options.storeLog->cells_.data() : nullptr,
                  options.stepsBefore};
    const Stop stop = executeWith(machine_, job, options.stopAtHalt);
    lcd_.generation_ += stop.stores;
    if (stop.end == RunEnd::illegal) {
        return {RunEnd::illegal, stop.steps};
    }
    if (options.last == LastAdvance::advance) {
        advancePC();
    }
    return {stop.end, stop.steps};
}

void Emulator::setBreakpoint(int address, bool on) {
    if (static_cast<unsigned>(address) >= kProgramWords) {
        return;
    }
    const auto at = static_cast<std::size_t>(address);
    cache_->breakpoints[at] = on;
    cache_->entries[at] = entryOf(machine_.progMem[at], on);
}

void Emulator::clearBreakpoints() {
    for (int address = 0; address < kProgramWords; ++address) {
        if (hasBreakpoint(address)) {
            setBreakpoint(address, false);
        }
    }
}

bool Emulator::hasBreakpoint(int address) const {
    return static_cast<unsigned>(address) < kProgramWords &&
           cache_->breakpoints[static_cast<std::size_t>(address)];
}

bool Emulator::atBreakpoint() const {
    return static_cast<unsigned>(machine_.progPage) < kPageCount &&
           hasBreakpoint(machine_.pcAddress());
}

std::optional<Word> StoreLog::storedAt(std::uint64_t step) const {
    for (std::size_t a = 0; a < kAddresses; ++a) {
        if (cells_[a] >> kAddressBits == step && cells_[a] != 0) {
            return static_cast<Word>(a);
        }
    }
    return std::nullopt;
}

void StoreLog::clear() {
    std::fill(cells_.begin(), cells_.end(), 0);
}

} // namespace korin
