#include "emulator/executor.h"

#include <array>
#include <cstddef>

// Computed goto (labels as values) is an extension that GCC and Clang share; elsewhere, or
// with KORIN_SWITCH_DISPATCH defined, the same handlers run under a switch.
#if defined(__GNUC__) && !defined(KORIN_SWITCH_DISPATCH)
#define KORIN_THREADED_DISPATCH 1
#else
#define KORIN_THREADED_DISPATCH 0
#endif

namespace korin::detail {
namespace {

constexpr std::array<Word, kPageSize> kFillPage = [] {
    std::array<Word, kPageSize> page{};
    page.fill(kFillWord);
    return page;
}();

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

/// Executes words from PC until `budget` of them ran, one is illegal, a halt or a breakpoint
/// ends the run, advancing PC after every word but the last. The one routine behind single
/// steps and batch runs.
template <Features features> Stop execute(Machine& m, const Job& job) {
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
#if KORIN_THREADED_DISPATCH
    // Threaded dispatch: every handler ends in its own fetch and indirect jump, which the branch
    // predictor learns per handler. A switch shares one jump among all and runs about a third
    // slower. The table follows the order of the kinds, as the lists make both.
#define KORIN_KIND_LABEL(kind, ...) &&kind,
    static const void* const dispatch[] = {KORIN_OPERATION_KINDS(KORIN_KIND_LABEL)
                                               KORIN_CONTROL_KINDS(KORIN_KIND_LABEL)};
#undef KORIN_KIND_LABEL
#define KORIN_HANDLER(kind)                                                                        \
    kind:
#define KORIN_NEXT(kind) goto* dispatch[number(kind)]
    KORIN_NEXT(first);
#include "emulator/executor_handlers.inc"
#else
#define KORIN_HANDLER(kind) case Kind::kind:
#define KORIN_NEXT(kind)                                                                           \
    next = (kind);                                                                                 \
    continue
    for (Kind next = first;;) {
        switch (next) {
#include "emulator/executor_handlers.inc"
        }
    }
#endif
#undef KORIN_HANDLER
#undef KORIN_NEXT

finished:
    for (int r = 0; r < kPC; ++r) {
        m.reg(r) = static_cast<Word>(regs[static_cast<std::size_t>(r)]);
    }
    m.reg(kPC) = static_cast<Word>(s.pc);
    m.zFlag = s.zero();
    m.cFlag = s.carry();
    m.progPage = s.page;
    return {s.last, s.end, job.budget - s.remaining, s.stores};
}

template <bool stopAtHalt> Stop executeLogging(Machine& m, const Job& job) {
    if (job.storeLog != nullptr) {
        return execute<Features{.stopAtHalt = stopAtHalt, .logStores = true}>(m, job);
    }
    return execute<Features{.stopAtHalt = stopAtHalt, .logStores = false}>(m, job);
}

} // namespace

Stop execute(Machine& m, const Job& job, bool stopAtHalt) {
    return stopAtHalt ? executeLogging<true>(m, job) : executeLogging<false>(m, job);
}

} // namespace korin::detail
