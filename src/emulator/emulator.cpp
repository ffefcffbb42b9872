#include "emulator/emulator.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <span>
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

constexpr int kFormCount = 3;
constexpr int kTailCount = 4;

/// An operation with its operand form and tail as one number, so that execution dispatches
/// once per word and every handler can be told its three parts back from its kind.
constexpr std::uint8_t signature(Op op, Form form, Tail tail) {
    return static_cast<std::uint8_t>((number(op) * kFormCount + number(form)) * kTailCount +
                                     number(tail));
}

/// Every operation with every operand form and tail a word can give it.
enum class Kind : std::uint8_t {
    addReg = signature(Op::add, Form::reg, Tail::plain),
    addRegFlags = signature(Op::add, Form::reg, Tail::flags),
    addRegPc = signature(Op::add, Form::reg, Tail::pc),
    addImm = signature(Op::add, Form::imm, Tail::plain),
    addImmFlags = signature(Op::add, Form::imm, Tail::flags),
    addImmPc = signature(Op::add, Form::imm, Tail::pc),
    subReg = signature(Op::sub, Form::reg, Tail::plain),
    subRegFlags = signature(Op::sub, Form::reg, Tail::flags),
    subRegPc = signature(Op::sub, Form::reg, Tail::pc),
    subImm = signature(Op::sub, Form::imm, Tail::plain),
    subImmFlags = signature(Op::sub, Form::imm, Tail::flags),
    subImmPc = signature(Op::sub, Form::imm, Tail::pc),
    andReg = signature(Op::and_, Form::reg, Tail::plain),
    andRegFlags = signature(Op::and_, Form::reg, Tail::flags),
    andRegPc = signature(Op::and_, Form::reg, Tail::pc),
    andImm = signature(Op::and_, Form::imm, Tail::plain),
    andImmFlags = signature(Op::and_, Form::imm, Tail::flags),
    andImmPc = signature(Op::and_, Form::imm, Tail::pc),
    orrReg = signature(Op::orr, Form::reg, Tail::plain),
    orrRegFlags = signature(Op::orr, Form::reg, Tail::flags),
    orrRegPc = signature(Op::orr, Form::reg, Tail::pc),
    orrImm = signature(Op::orr, Form::imm, Tail::plain),
    orrImmFlags = signature(Op::orr, Form::imm, Tail::flags),
    orrImmPc = signature(Op::orr, Form::imm, Tail::pc),
    eorReg = signature(Op::eor, Form::reg, Tail::plain),
    eorRegFlags = signature(Op::eor, Form::reg, Tail::flags),
    eorRegPc = signature(Op::eor, Form::reg, Tail::pc),
    eorImm = signature(Op::eor, Form::imm, Tail::plain),
    eorImmFlags = signature(Op::eor, Form::imm, Tail::flags),
    eorImmPc = signature(Op::eor, Form::imm, Tail::pc),
    ldrReg = signature(Op::ldr, Form::reg, Tail::plain),
    ldrRegFlags = signature(Op::ldr, Form::reg, Tail::flags),
    ldrRegPc = signature(Op::ldr, Form::reg, Tail::pc),
    ldrRegPcFlags = signature(Op::ldr, Form::reg, Tail::pcFlags),
    ldrImm = signature(Op::ldr, Form::imm, Tail::plain),
    ldrImmFlags = signature(Op::ldr, Form::imm, Tail::flags),
    ldrImmPc = signature(Op::ldr, Form::imm, Tail::pc),
    ldrImmPcFlags = signature(Op::ldr, Form::imm, Tail::pcFlags),
    strReg = signature(Op::str, Form::reg, Tail::plain),
    strRegFlags = signature(Op::str, Form::reg, Tail::flags),
    strRegPc = signature(Op::str, Form::reg, Tail::pc),
    strRegPcFlags = signature(Op::str, Form::reg, Tail::pcFlags),
    strImm = signature(Op::str, Form::imm, Tail::plain),
    strImmFlags = signature(Op::str, Form::imm, Tail::flags),
    strImmPc = signature(Op::str, Form::imm, Tail::pc),
    strImmPcFlags = signature(Op::str, Form::imm, Tail::pcFlags),
    lsr = signature(Op::lsr, Form::reg, Tail::plain),
    lsrFlags = signature(Op::lsr, Form::reg, Tail::flags),
    lsrPc = signature(Op::lsr, Form::reg, Tail::pc),
    lsrPcFlags = signature(Op::lsr, Form::reg, Tail::pcFlags),
    ror = signature(Op::ror, Form::reg, Tail::plain),
    rorFlags = signature(Op::ror, Form::reg, Tail::flags),
    rorPc = signature(Op::ror, Form::reg, Tail::pc),
    rorPcFlags = signature(Op::ror, Form::reg, Tail::pcFlags),
    swp = signature(Op::swp, Form::reg, Tail::plain),
    swpFlags = signature(Op::swp, Form::reg, Tail::flags),
    swpPc = signature(Op::swp, Form::reg, Tail::pc),
    swpPcFlags = signature(Op::swp, Form::reg, Tail::pcFlags),
    swm = signature(Op::swm, Form::reg, Tail::plain),
    swmFlags = signature(Op::swm, Form::reg, Tail::flags),
    swmPc = signature(Op::swm, Form::reg, Tail::pc),
    swmPcFlags = signature(Op::swm, Form::reg, Tail::pcFlags),
    mov = signature(Op::mov, Form::none, Tail::plain),
    movPc = signature(Op::mov, Form::none, Tail::pc),
    movLink = signature(Op::movLink, Form::none, Tail::pc),
    branch = signature(Op::branch, Form::none, Tail::pc),
    branchLink = signature(Op::branchLink, Form::none, Tail::pc),
    // The conditions of the conditional words, whose operation is then their inner kind.
    ifNe = signature(Op::illegal, Form::reg, Tail::plain),
    ifEq,
    ifCc,
    ifCs,
    illegal,
    stop,       ///< not decoded from any word: the end of an execution
    breakpoint, ///< not decoded from any word: a word with a breakpoint, run or stopped at
};

/// Every value of Kind's byte, so that a table indexed by kind needs no bounds check.
constexpr std::size_t kKindValues = 256;

constexpr Op opOf(Kind kind) {
    return static_cast<Op>(number(kind) / (kFormCount * kTailCount));
}
constexpr Form formOf(Kind kind) {
    return static_cast<Form>(number(kind) / kTailCount % kFormCount);
}
constexpr Tail tailOf(Kind kind) {
    return static_cast<Tail>(number(kind) % kTailCount);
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
    e.inner = op == Op::illegal ? Kind::illegal : static_cast<Kind>(signature(op, form, tail));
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

/// A handler's label in execute, for the kind it performs.
struct Handler {
    Kind kind;
    const void* label;
};

/// The kinds that some word decodes to (as its kind or as its operation once its condition
/// holds) but no handler performs, gathered as each executor builds its dispatch table.
struct Gaps {
    std::mutex lock;
    std::vector<int> kinds;
};

Gaps& gaps() {
    static Gaps found;
    return found;
}

/// The kinds an executor must handle: those the 65536 words decode to, the stop and the mark
/// of a breakpoint. Found once, for all executors.
const std::array<bool, kKindValues>& neededKinds() {
    static const std::array<bool, kKindValues> needed = [] {
        std::array<bool, kKindValues> kinds{};
        kinds[number(Kind::stop)] = true;
        kinds[number(Kind::breakpoint)] = true;
        for (std::uint32_t w = 0; w <= 0xFFFF; ++w) {
            const Decoded e = decode(static_cast<Word>(w));
            kinds[number(e.kind)] = true;
            kinds[number(e.inner)] = true;
        }
        return kinds;
    }();
    return needed;
}

/// The label of every kind's handler, by kind; kinds without one are reported to gaps().
std::array<const void*, kKindValues> dispatchTable(std::span<const Handler> handlers) {
    std::array<const void*, kKindValues> labels{};
    for (const Handler& h : handlers) {
        labels[number(h.kind)] = h.label;
    }
    const std::array<bool, kKindValues>& needed = neededKinds();
    for (std::size_t k = 0; k < kKindValues; ++k) {
        if (needed[k] && labels[k] == nullptr) {
            const std::lock_guard<std::mutex> hold(gaps().lock);
            gaps().kinds.push_back(static_cast<int>(k));
        }
    }
    for (const void*& label : labels) {
        if (label == nullptr) {
            label = labels[number(Kind::illegal)]; // no word decodes to these values
        }
    }
    return labels;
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
    // slower. Each handler names its kind, so the order of this list does not matter.
    static const Handler handlers[] = {
        {Kind::addReg, &&addReg},
        {Kind::addRegFlags, &&addRegFlags},
        {Kind::addRegPc, &&addRegPc},
        {Kind::addImm, &&addImm},
        {Kind::addImmFlags, &&addImmFlags},
        {Kind::addImmPc, &&addImmPc},
        {Kind::subReg, &&subReg},
        {Kind::subRegFlags, &&subRegFlags},
        {Kind::subRegPc, &&subRegPc},
        {Kind::subImm, &&subImm},
        {Kind::subImmFlags, &&subImmFlags},
        {Kind::subImmPc, &&subImmPc},
        {Kind::andReg, &&andReg},
        {Kind::andRegFlags, &&andRegFlags},
        {Kind::andRegPc, &&andRegPc},
        {Kind::andImm, &&andImm},
        {Kind::andImmFlags, &&andImmFlags},
        {Kind::andImmPc, &&andImmPc},
        {Kind::orrReg, &&orrReg},
        {Kind::orrRegFlags, &&orrRegFlags},
        {Kind::orrRegPc, &&orrRegPc},
        {Kind::orrImm, &&orrImm},
        {Kind::orrImmFlags, &&orrImmFlags},
        {Kind::orrImmPc, &&orrImmPc},
        {Kind::eorReg, &&eorReg},
        {Kind::eorRegFlags, &&eorRegFlags},
        {Kind::eorRegPc, &&eorRegPc},
        {Kind::eorImm, &&eorImm},
        {Kind::eorImmFlags, &&eorImmFlags},
        {Kind::eorImmPc, &&eorImmPc},
        {Kind::ldrReg, &&ldrReg},
        {Kind::ldrRegFlags, &&ldrRegFlags},
        {Kind::ldrRegPc, &&ldrRegPc},
        {Kind::ldrRegPcFlags, &&ldrRegPcFlags},
        {Kind::ldrImm, &&ldrImm},
        {Kind::ldrImmFlags, &&ldrImmFlags},
        {Kind::ldrImmPc, &&ldrImmPc},
        {Kind::ldrImmPcFlags, &&ldrImmPcFlags},
        {Kind::strReg, &&strReg},
        {Kind::strRegFlags, &&strRegFlags},
        {Kind::strRegPc, &&strRegPc},
        {Kind::strRegPcFlags, &&strRegPcFlags},
        {Kind::strImm, &&strImm},
        {Kind::strImmFlags, &&strImmFlags},
        {Kind::strImmPc, &&strImmPc},
        {Kind::strImmPcFlags, &&strImmPcFlags},
        {Kind::lsr, &&lsr},
        {Kind::lsrFlags, &&lsrFlags},
        {Kind::lsrPc, &&lsrPc},
        {Kind::lsrPcFlags, &&lsrPcFlags},
        {Kind::ror, &&ror},
        {Kind::rorFlags, &&rorFlags},
        {Kind::rorPc, &&rorPc},
        {Kind::rorPcFlags, &&rorPcFlags},
        {Kind::swp, &&swp},
        {Kind::swpFlags, &&swpFlags},
        {Kind::swpPc, &&swpPc},
        {Kind::swpPcFlags, &&swpPcFlags},
        {Kind::swm, &&swm},
        {Kind::swmFlags, &&swmFlags},
        {Kind::swmPc, &&swmPc},
        {Kind::swmPcFlags, &&swmPcFlags},
        {Kind::mov, &&mov},
        {Kind::movPc, &&movPc},
        {Kind::movLink, &&movLink},
        {Kind::branch, &&branch},
        {Kind::branchLink, &&branchLink},
        {Kind::ifNe, &&ifNe},
        {Kind::ifEq, &&ifEq},
        {Kind::ifCc, &&ifCc},
        {Kind::ifCs, &&ifCs},
        {Kind::illegal, &&illegal},
        {Kind::stop, &&stop},
        {Kind::breakpoint, &&breakpoint},
    };
    static const std::array<const void*, kKindValues> dispatch = dispatchTable(handlers);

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

addReg:
    goto* dispatch[number(perform<Kind::addReg>(s))];
addRegFlags:
    goto* dispatch[number(perform<Kind::addRegFlags>(s))];
addRegPc:
    goto* dispatch[number(perform<Kind::addRegPc>(s))];
addImm:
    goto* dispatch[number(perform<Kind::addImm>(s))];
addImmFlags:
    goto* dispatch[number(perform<Kind::addImmFlags>(s))];
addImmPc:
    goto* dispatch[number(perform<Kind::addImmPc>(s))];
subReg:
    goto* dispatch[number(perform<Kind::subReg>(s))];
subRegFlags:
    goto* dispatch[number(perform<Kind::subRegFlags>(s))];
subRegPc:
    goto* dispatch[number(perform<Kind::subRegPc>(s))];
subImm:
    goto* dispatch[number(perform<Kind::subImm>(s))];
subImmFlags:
    goto* dispatch[number(perform<Kind::subImmFlags>(s))];
subImmPc:
    goto* dispatch[number(perform<Kind::subImmPc>(s))];
andReg:
    goto* dispatch[number(perform<Kind::andReg>(s))];
andRegFlags:
    goto* dispatch[number(perform<Kind::andRegFlags>(s))];
andRegPc:
    goto* dispatch[number(perform<Kind::andRegPc>(s))];
andImm:
    goto* dispatch[number(perform<Kind::andImm>(s))];
andImmFlags:
    goto* dispatch[number(perform<Kind::andImmFlags>(s))];
andImmPc:
    goto* dispatch[number(perform<Kind::andImmPc>(s))];
orrReg:
    goto* dispatch[number(perform<Kind::orrReg>(s))];
orrRegFlags:
    goto* dispatch[number(perform<Kind::orrRegFlags>(s))];
orrRegPc:
    goto* dispatch[number(perform<Kind::orrRegPc>(s))];
orrImm:
    goto* dispatch[number(perform<Kind::orrImm>(s))];
orrImmFlags:
    goto* dispatch[number(perform<Kind::orrImmFlags>(s))];
orrImmPc:
    goto* dispatch[number(perform<Kind::orrImmPc>(s))];
eorReg:
    goto* dispatch[number(perform<Kind::eorReg>(s))];
eorRegFlags:
    goto* dispatch[number(perform<Kind::eorRegFlags>(s))];
eorRegPc:
    goto* dispatch[number(perform<Kind::eorRegPc>(s))];
eorImm:
    goto* dispatch[number(perform<Kind::eorImm>(s))];
eorImmFlags:
    goto* dispatch[number(perform<Kind::eorImmFlags>(s))];
eorImmPc:
    goto* dispatch[number(perform<Kind::eorImmPc>(s))];
ldrReg:
    goto* dispatch[number(perform<Kind::ldrReg>(s))];
ldrRegFlags:
    goto* dispatch[number(perform<Kind::ldrRegFlags>(s))];
ldrRegPc:
    goto* dispatch[number(perform<Kind::ldrRegPc>(s))];
ldrRegPcFlags:
    goto* dispatch[number(perform<Kind::ldrRegPcFlags>(s))];
ldrImm:
    goto* dispatch[number(perform<Kind::ldrImm>(s))];
ldrImmFlags:
    goto* dispatch[number(perform<Kind::ldrImmFlags>(s))];
ldrImmPc:
    goto* dispatch[number(perform<Kind::ldrImmPc>(s))];
ldrImmPcFlags:
    goto* dispatch[number(perform<Kind::ldrImmPcFlags>(s))];
strReg:
    goto* dispatch[number(perform<Kind::strReg>(s))];
strRegFlags:
    goto* dispatch[number(perform<Kind::strRegFlags>(s))];
strRegPc:
    goto* dispatch[number(perform<Kind::strRegPc>(s))];
strRegPcFlags:
    goto* dispatch[number(perform<Kind::strRegPcFlags>(s))];
strImm:
    goto* dispatch[number(perform<Kind::strImm>(s))];
strImmFlags:
    goto* dispatch[number(perform<Kind::strImmFlags>(s))];
strImmPc:
    goto* dispatch[number(perform<Kind::strImmPc>(s))];
strImmPcFlags:
    goto* dispatch[number(perform<Kind::strImmPcFlags>(s))];
lsr:
    goto* dispatch[number(perform<Kind::lsr>(s))];
lsrFlags:
    goto* dispatch[number(perform<Kind::lsrFlags>(s))];
lsrPc:
    goto* dispatch[number(perform<Kind::lsrPc>(s))];
lsrPcFlags:
    goto* dispatch[number(perform<Kind::lsrPcFlags>(s))];
ror:
    goto* dispatch[number(perform<Kind::ror>(s))];
rorFlags:
    goto* dispatch[number(perform<Kind::rorFlags>(s))];
rorPc:
    goto* dispatch[number(perform<Kind::rorPc>(s))];
rorPcFlags:
    goto* dispatch[number(perform<Kind::rorPcFlags>(s))];
swp:
    goto* dispatch[number(perform<Kind::swp>(s))];
swpFlags:
    goto* dispatch[number(perform<Kind::swpFlags>(s))];
swpPc:
    goto* dispatch[number(perform<Kind::swpPc>(s))];
swpPcFlags:
    goto* dispatch[number(perform<Kind::swpPcFlags>(s))];
swm:
    goto* dispatch[number(perform<Kind::swm>(s))];
swmFlags:
    goto* dispatch[number(perform<Kind::swmFlags>(s))];
swmPc:
    goto* dispatch[number(perform<Kind::swmPc>(s))];
swmPcFlags:
    goto* dispatch[number(perform<Kind::swmPcFlags>(s))];
mov:
    goto* dispatch[number(perform<Kind::mov>(s))];
movPc:
    goto* dispatch[number(perform<Kind::movPc>(s))];
movLink:
    goto* dispatch[number(perform<Kind::movLink>(s))];
branch:
    goto* dispatch[number(perform<Kind::branch>(s))];
branchLink:
    goto* dispatch[number(perform<Kind::branchLink>(s))];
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

std::vector<int> kindsWithoutHandler() {
    // One word in each executor on a scratch machine, so that every dispatch table is built.
    Machine scratch;
    std::vector<Decoded> cache(kProgramWords + kPageSize); // all the decoding of word 0
    std::array<bool, kProgramWords> breakpoints{};
    std::vector<std::uint8_t> pixels(kDataWords);
    std::vector<std::uint64_t> log(kDataWords);
    const Job job{cache.data(), breakpoints.data(), pixels.data(), 1, false, log.data()};
    execute<Features{.stopAtHalt = false, .logStores = false}>(scratch, job);
    execute<Features{.stopAtHalt = false, .logStores = true}>(scratch, job);
    execute<Features{.stopAtHalt = true, .logStores = false}>(scratch, job);
    execute<Features{.stopAtHalt = true, .logStores = true}>(scratch, job);
    const std::lock_guard<std::mutex> hold(gaps().lock);
    std::vector<int> missing = gaps().kinds;
    std::sort(missing.begin(), missing.end());
    missing.erase(std::unique(missing.begin(), missing.end()), missing.end());
    return missing;
}

Emulator::Emulator() : cache_(std::make_unique<DecodeCache>()) {
    static const bool complete = [] {
        const std::vector<int> missing = kindsWithoutHandler();
        for (const int kind : missing) {
            std::fprintf(stderr, "korin: instruction kind %d has no handler\n", kind);
        }
        return missing.empty();
    }();
    if (!complete) {
        std::abort();
    }
}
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
