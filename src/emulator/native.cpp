#include "emulator/native.h"

#include "emulator/operations.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <deque>
#include <functional>
#include <optional>
#include <sys/mman.h>
#include <unistd.h>
#include <utility>
#include <vector>
#include <xbyak/xbyak.h>

namespace korin::detail {
namespace {

/// Why the machine code handed the run back.
enum class Exit : std::uint32_t {
    missing, ///< the block of exitIndex has no code yet
    short_,  ///< the block (or stretch) at exitIndex is longer than the budget left
    illegal, ///< the word at exitPc, in the page of exitIndex, is illegal and did not run
    /// The word at exitPc, in the page of exitIndex, may halt the run: it did not run, and
    /// the interpreter runs it.
    haltCheck,
    /// The word at exitPc, in the page of exitIndex, has a breakpoint: the run ends before it.
    breakpoint,
};

/// What the machine code works on, at rbx. Outside the code the registers, flags and the count
/// of stores are here; inside, in host registers: r0-r6 in r8d-r14d, the flag result in r15d,
/// the budget left in rbp (times 65536, see kBudgetShift), the stores in rcx, data memory at rsi
/// and the pixels at rdi.
struct NativeState {
    std::array<std::uint32_t, 8> regs{};
    std::uint32_t flagResult = 0;
    /// The page as the last write of a computed value to PC left it: the page that blocks of
    /// fill words run in, since one set of them serves all pages past the last.
    std::uint32_t page = 0;
    std::uint64_t remaining = 0; ///< at most kMostInCode
    std::uint64_t stores = 0;
    std::uint64_t* storeLog = nullptr;
    /// The step number of the next word plus `remaining`, times 65536: a store's log entry is
    /// this less the budget register, less the words after it in its stretch, plus its address.
    std::uint64_t logBase = 0;
    Word* dataMem = nullptr;
    std::uint8_t* pixels = nullptr;
    Exit exit = Exit::missing;
    std::uint32_t exitIndex = 0;
    std::uint32_t exitPc = 0;
    std::uint8_t stopAtHalt = 0;
    /// The code of every block by index (BlockCache::indexOf); where there is none, the stub
    /// that leaves as Exit::missing.
    std::array<const void*, kProgramWords + kPageSize> entries{};
};

constexpr std::size_t kCodeBytes = std::size_t{8} << 20;
/// Room that a block's code is sure to fit in: with less left, all code is made afresh.
constexpr std::size_t kBlockRoom = std::size_t{64} << 10;

// Making code costs about as much per byte as the interpreter's run of six words. A program
// whose blocks are entered once or a few times each, or that needs more code than the buffer
// holds, would spend its time making code; so code is made on credit: kFreeCodeBytes to begin
// with, and one byte more for every kWordsPerCodeByte words run, up to a buffer's worth. Without
// credit, blocks run in the block tier, so making code takes at most a few hundredths of a run.
constexpr std::int64_t kFreeCodeBytes = std::int64_t{128} << 10;
constexpr std::uint64_t kWordsPerCodeByte = 256;
constexpr std::int64_t kMostCredit = static_cast<std::int64_t>(kCodeBytes);
/// What making a jump through the table direct costs, in bytes of code made: two mprotect.
constexpr std::int64_t kLinkCost = 512;
/// Words the block tier runs at a time from a block that gets no code (for want of credit, or
/// when the generator failed): enough to make the hand-over cheap, few enough to come back soon
/// to the code there is.
constexpr std::uint64_t kWithoutCreditWords = 16384;

/// The code holds the budget shifted up by this much, so that the step of a store, for its log
/// entry, is one subtraction away; the low bits stay 0.
constexpr int kBudgetShift = 16;
/// The most budget the code is given at a time, which its shifted form holds.
constexpr std::uint64_t kMostInCode = std::uint64_t{1} << 46;

/// The offset of a member of NativeState, as the code addresses it from rbx.
#define KORIN_AT(member) static_cast<std::uint32_t>(offsetof(NativeState, member))

using namespace Xbyak::util;

/// A register or an immediate operand of a word. A register read of r7 is of the word's offset,
/// known when the code is made.
struct Source {
    bool immediate;
    std::uint32_t value; ///< the immediate, or the register number

    friend bool operator==(const Source&, const Source&) = default;
};

/// The host register of r0-r6.
Xbyak::Reg32 host(std::uint32_t r) {
    return Xbyak::Reg32(static_cast<int>(8 + r));
}

/// The budget register's form of a count of words.
std::uint32_t inBudget(std::uint32_t count) {
    return count << kBudgetShift;
}

/// Whether the conditional words of the same condition after this one can share its test: a
/// conditional word sets no flags, and this one leaves PC alone.
bool keepsCondition(const Step& step) {
    return step.e.inner != Kind::illegal && !writesPc(tailOf(step.e.inner));
}

/// Whether nothing follows the step in its block.
bool endsBlock(const Step& step) {
    const Kind kind = step.e.kind;
    if (kind == Kind::fallthrough || kind == Kind::jump || kind == Kind::illegal) {
        return true;
    }
    return kind < Kind::ifNe && writesPc(tailOf(kind));
}

/// The ways into a block's code: from anywhere, and for the word a run starts on, which runs
/// whatever its breakpoint, past the breakpoint of a block that starts at one (else nothing).
struct Entries {
    const void* entry;
    const void* pastMark;
};

/// What a run asks that its code knows when it is made: code of one kind serves those runs only.
struct RunKind {
    bool logging;           ///< stores are logged
    bool ignoreBreakpoints; ///< the marks of breakpoints are no code

    std::size_t index() const { return (logging ? 1U : 0U) | (ignoreBreakpoints ? 2U : 0U); }
};
constexpr std::size_t kRunKinds = 4;

/// The x86-64 code generator of the tier: the way in and out of the code, then the blocks.
class Generator : public Xbyak::CodeGenerator {
public:
    using Enter = void (*)(NativeState*, const void*);

    /// The code of runs of this kind.
    explicit Generator(RunKind kind)
        : CodeGenerator(kCodeBytes, Xbyak::DontSetProtectRWE), kind_(kind) {
        setDefaultJmpNEAR(true);
    }

    /// Throws all blocks' code away and makes the way in and out.
    void start() {
        protect(0, PROT_READ | PROT_WRITE);
        reset(); // which also frees exit_ for its new place
        enter_ = getCurr<Enter>();
        for (const Xbyak::Reg64& r : {rbx, rbp, r12, r13, r14, r15}) {
            push(r);
        }
        mov(rbx, rdi);
        mov(rax, rsi);
        for (std::uint32_t r = 0; r < kPC; ++r) {
            mov(host(r), dword[rbx + KORIN_AT(regs) + 4 * r]);
        }
        mov(r15d, dword[rbx + KORIN_AT(flagResult)]);
        mov(rbp, qword[rbx + KORIN_AT(remaining)]);
        shl(rbp, kBudgetShift);
        mov(rcx, qword[rbx + KORIN_AT(stores)]);
        mov(rsi, qword[rbx + KORIN_AT(dataMem)]);
        mov(rdi, qword[rbx + KORIN_AT(pixels)]);
        jmp(rax);

        L(exit_);
        for (std::uint32_t r = 0; r < kPC; ++r) {
            mov(dword[rbx + KORIN_AT(regs) + 4 * r], host(r));
        }
        mov(dword[rbx + KORIN_AT(flagResult)], r15d);
        shr(rbp, kBudgetShift);
        mov(qword[rbx + KORIN_AT(remaining)], rbp);
        mov(qword[rbx + KORIN_AT(stores)], rcx);
        for (const Xbyak::Reg64& r : {r15, r14, r13, r12, rbp, rbx}) {
            pop(r);
        }
        ret();

        missing_ = getCurr<const void*>();
        mov(dword[rbx + KORIN_AT(exitIndex)], edx);
        mov(dword[rbx + KORIN_AT(exit)], static_cast<std::uint32_t>(Exit::missing));
        jmp(exit_);
        protect(0, PROT_READ | PROT_EXEC);
    }

    Enter entrance() const { return enter_; }

    /// A jump of the last block to a block without code yet, which goes through the table for
    /// now: the block it goes to, and where the jump's 32-bit distance is.
    struct Link {
        std::uint32_t target;
        std::size_t at;
    };
    const std::vector<Link>& links() const { return links_; }

    /// Points the jump whose distance is at `at` straight at `code`.
    void link(std::size_t at, const void* code) {
        constexpr std::size_t kDistanceBytes = 4;
        protect(at, at + kDistanceBytes, PROT_READ | PROT_WRITE);
        auto* site = const_cast<std::uint8_t*>(getCode()) + at;
        const auto distance = static_cast<std::int32_t>(static_cast<const std::uint8_t*>(code) -
                                                        (site + kDistanceBytes));
        std::memcpy(site, &distance, sizeof distance);
        protect(at, at + kDistanceBytes, PROT_READ | PROT_EXEC);
    }
    const void* missing() const { return missing_; }
    bool full() const { return getSize() + kBlockRoom > kCodeBytes; }
    std::size_t size() const { return getSize(); }

    /// The code of the block of this index. `state` gives the code made so far, for direct
    /// jumps to it.
    Entries block(const Block& block, std::size_t index, const NativeState& state) {
        const std::size_t from = getSize();
        protect(from, PROT_READ | PROT_WRITE);
        index_ = static_cast<std::uint32_t>(index);
        page_ = index_ / kPageSize;
        hostFlags_ = false;
        state_ = &state;
        tails_.clear();
        links_.clear();
        align(32); // a loop's branch back then crosses no 32-byte boundary as often
        const void* entry = getCurr<const void*>();
        Xbyak::Label start;
        entry_ = &start;
        L(start);
        // The budget is taken a stretch at a time: the words up to the first conditional
        // branch that words of the block follow, then those up to the next, so that a branch
        // taken needs to give nothing back.
        rest_ = wordsAfterStretch(block.steps);
        const auto first = static_cast<std::uint32_t>(block.length) - rest_;
        Xbyak::Label shortOfBudget;
        const auto takeBudget = [&] {
            sub(rbp, inBudget(first));
            jb(shortOfBudget);
        };
        takeBudget();
        const Step* step = block.steps;
        Xbyak::Label pastMark;
        const bool marked = startsAtBreakpoint(block);
        if (marked) {
            step = this->step(*step);
            L(pastMark);
        }
        while (step != nullptr) {
            step = this->step(*step);
        }
        L(shortOfBudget);
        add(rbp, inBudget(first));
        mov(dword[rbx + KORIN_AT(exitIndex)], index_);
        mov(dword[rbx + KORIN_AT(exit)], static_cast<std::uint32_t>(Exit::short_));
        jmp(exit_);
        const void* pastMarkEntry = nullptr;
        if (marked) {
            pastMarkEntry = getCurr<const void*>();
            takeBudget();
            jmp(pastMark);
        }
        // A tail may add tails; a deque keeps the one running where it is.
        for (std::size_t n = 0; n < tails_.size(); ++n) {
            tails_[n]();
        }
        protect(from, PROT_READ | PROT_EXEC);
        return {entry, pastMarkEntry};
    }

private:
    /// Sets the protection of the pages from this offset to kBlockRoom past it (to the end of
    /// the code so far, when that is further): only the code being made is ever writable.
    void protect(std::size_t from, int mode) {
        protect(from, std::max(getSize(), from + kBlockRoom), mode);
    }
    /// Sets the protection of the pages that hold the bytes from `from` to `to`.
    void protect(std::size_t from, std::size_t to, int mode) {
        const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
        const std::size_t start = from / page * page;
        const std::size_t end = (to + page - 1) / page * page;
        if (::mprotect(const_cast<std::uint8_t*>(getCode()) + start,
                       std::min(end, kCodeBytes) - start, mode) != 0) {
            throw Xbyak::Error(Xbyak::ERR_CANT_PROTECT);
        }
    }

    /// The step of the word after this one: past the settings of r7, which need no code.
    static const Step* wordAfter(const Step& step) {
        const Step* next = &step + 1;
        while (next->e.kind == Kind::setPc) {
            ++next;
        }
        return next;
    }

    /// The program address of the step's word.
    std::uint32_t ownAddress(const Step& step) const { return page_ * kPageSize + step.offset; }

    /// Makes the code of one step, or of a run of conditional words that share a test; the
    /// step after them, nullptr after the step that ends the block.
    const Step* step(const Step& step) {
        const Kind kind = step.e.kind;
        // The host's flags are those of the flag result only right after the word that set
        // them, and for the word that reads them first.
        const bool hostFlags = std::exchange(hostFlags_, false);
        if (kind < Kind::ifNe) {
            operation(step, kind);
        } else if (kind <= Kind::ifCs) {
            // The words run out of the way, after the block's code, so that a condition that
            // fails costs no jump taken.
            const Step* last = &step;
            while (keepsCondition(*last) && wordAfter(*last)->e.kind == kind) {
                last = wordAfter(*last);
            }
            Xbyak::Label run;
            Xbyak::Label back;
            hostFlags_ = hostFlags;
            jumpIf(static_cast<Condition>(number(kind) - number(Kind::ifNe)), true, run);
            L(back);
            tails_.push_back([this, run = run, back = back, first = &step, last, rest = rest_,
                              page = page_]() mutable {
                // As the block's code stood at the words.
                const std::uint32_t restAfter = std::exchange(rest_, rest);
                const std::uint32_t pageAfter = std::exchange(page_, page);
                L(run);
                for (const Step* current = first;; current = wordAfter(*current)) {
                    if (current->e.inner == Kind::illegal) {
                        leave(*current, Exit::illegal, ownAddress(*current), notRun(*current));
                    } else {
                        operation(*current, current->e.inner);
                    }
                    if (current == last) {
                        break;
                    }
                }
                jmp(back);
                rest_ = restAfter;
                page_ = pageAfter;
            });
            return last + 1;
        } else if (kind == Kind::skips) {
            // Illegal words that a condition skips, as fill words mostly are: the way out is
            // after the block's code.
            Xbyak::Label illegal;
            jumpIf(static_cast<Condition>(step.e.value), true, illegal);
            tails_.push_back([this, &step, illegal = illegal, at = ownAddress(step),
                              back = notRun(step)]() mutable {
                L(illegal);
                leave(step, Exit::illegal, at, back);
            });
        } else if (kind == Kind::illegal) {
            leave(step, Exit::illegal, ownAddress(step), notRun(step));
        } else if (kind == Kind::breakpoint) {
            // The run ends before the word, unless it ignores breakpoints: then the mark is no
            // code at all.
            if (kind_.ignoreBreakpoints) {
                hostFlags_ = hostFlags;
            } else {
                leave(step, Exit::breakpoint, ownAddress(step), notRun(step));
            }
        } else if (kind == Kind::page) {
            page_ = step.e.value; // the code knows its page as it knows its offsets
        } else if (kind == Kind::setPc) {
            // No code: every read of r7 is of the word's offset, known here.
            hostFlags_ = hostFlags;
        } else if (kind == Kind::fallthrough || kind == Kind::jump) {
            chain(step.target);
        } else if (kind >= Kind::jumpNe && kind <= Kind::jumpCs) {
            hostFlags_ = hostFlags;
            branch(step, static_cast<Condition>(number(kind) - number(Kind::jumpNe)), 1);
        } else if (const FusedParts fused = fusedParts(kind); fused.operation != Kind::stop) {
            straight(step, fused.operation);
            branch(step, fused.condition, 2);
        }
        return endsBlock(step) ? nullptr : &step + 1;
    }

    /// A jump to the step's target on the condition, straight to its code when it has some;
    /// the steps after it go on otherwise. The branch is the last of the step's `words`; when
    /// words of the block follow, the jump gives back their budget, out of the way.
    void branch(const Step& step, Condition condition, std::uint32_t words) {
        if (step.target == index_) {
            jumpIf(condition, true, *entry_);
        } else if (const void* code = state_->entries[step.target]; code != missing_) {
            jumpIf(condition, true, code);
        } else {
            Xbyak::Label stub;
            jumpIf(condition, true, stub);
            throughTable(stub, step.target);
        }
        if (step.fromEnd == words + rest_ && rest_ > 0) {
            // The end of a stretch: the next one is taken, or the run leaves at its first word.
            const std::uint32_t left = rest_;
            rest_ = wordsAfterStretch(&step + 1);
            const std::uint32_t stretch = left - rest_;
            std::uint32_t next = step.offset;
            for (std::uint32_t n = 0; n < words; ++n) {
                next = nextOffset(next);
            }
            Xbyak::Label shortOfBudget;
            sub(rbp, inBudget(stretch));
            jb(shortOfBudget);
            tails_.push_back(
                [this, shortOfBudget, stretch, at = page_ * kPageSize + next]() mutable {
                    L(shortOfBudget);
                    add(rbp, inBudget(stretch));
                    mov(dword[rbx + KORIN_AT(exitIndex)], at);
                    mov(dword[rbx + KORIN_AT(exit)], static_cast<std::uint32_t>(Exit::short_));
                    jmp(exit_);
                });
        }
    }

    /// The words of the block after the stretch that starts at this step: after its first
    /// conditional branch that words follow, 0 when there is none.
    static std::uint32_t wordsAfterStretch(const Step* step) {
        for (;; ++step) {
            const Kind kind = step->e.kind;
            std::uint32_t words = 0;
            if (kind >= Kind::jumpNe && kind <= Kind::jumpCs) {
                words = 1;
            } else if (fusedParts(kind).operation != Kind::stop) {
                words = 2;
            }
            if (words > 0 && step->fromEnd > words) {
                return step->fromEnd - words;
            }
            if (endsBlock(*step)) {
                return 0;
            }
        }
    }

    /// Jumps to `label` unless the condition holds.
    void unless(Condition condition, const Xbyak::Label& label) { jumpIf(condition, false, label); }

    /// Jumps to `to` when the condition holds (or, with `holds` false, when it fails). Z is the
    /// low 16 bits of the flag result being 0, C its bit 16; right after a subtraction of two
    /// 16-bit values, the host's zero and carry flags are those two.
    template <typename To> void jumpIf(Condition condition, bool holds, const To& to) {
        const bool zero = condition == Condition::ne || condition == Condition::eq;
        // Whether to jump when Z, or C, is set.
        const bool whenSet = (condition == Condition::eq || condition == Condition::cs) == holds;
        if (std::exchange(hostFlags_, false)) {
            if (zero) {
                whenSet ? jz(to) : jnz(to);
            } else {
                whenSet ? jc(to) : jnc(to);
            }
            return;
        }
        if (zero) {
            test(r15w, r15w);
            whenSet ? jz(to) : jnz(to);
        } else {
            test(r15d, static_cast<std::uint32_t>(pattern::kBit16));
            whenSet ? jnz(to) : jz(to);
        }
    }

    /// For the jump just made to `stub`, whose 32-bit distance ends the code so far: the stub
    /// after the block's code that goes on through the table to the block of this index, and a
    /// link that points the jump straight at that block once it has code.
    void throughTable(const Xbyak::Label& stub, std::uint32_t target) {
        links_.push_back({target, getSize() - 4});
        tails_.push_back([this, stub = stub, target]() mutable {
            L(stub);
            mov(edx, target);
            jmp(qword[rbx + KORIN_AT(entries) + 8 * target]);
        });
    }

    /// On to the block of this index: straight into its code when it has some already.
    void chain(std::uint32_t target) {
        if (target == index_) {
            jmp(*entry_);
        } else if (const void* code = state_->entries[target]; code != missing_) {
            jmp(code);
        } else {
            Xbyak::Label stub;
            jmp(stub);
            throughTable(stub, target);
        }
    }

    /// On to the block of the 16-bit value in eax, written to PC.
    void chainComputed() {
        Xbyak::Label inPages;
        mov(edx, eax);
        shr(edx, 8);
        mov(dword[rbx + KORIN_AT(page)], edx);
        cmp(eax, static_cast<std::uint32_t>(kProgramWords));
        jb(inPages);
        movzx(eax, al);
        add(eax, static_cast<std::uint32_t>(kProgramWords));
        L(inPages);
        mov(edx, eax);
        jmp(qword[rbx + rdx * 8 + KORIN_AT(entries)]);
    }

    /// The words taken from the budget that do not run when the run leaves before the step's
    /// word: those to the end of its stretch.
    std::uint32_t notRun(const Step& step) const { return step.fromEnd - rest_; }

    /// Leaves the code before the step's word, at program address `at` (of the fill page past
    /// the last ones for those pages), giving back the budget of the `back` words not run.
    void leave(const Step& step, Exit why, std::uint32_t at, std::uint32_t back) {
        add(rbp, inBudget(back));
        mov(dword[rbx + KORIN_AT(exitPc)], static_cast<std::uint32_t>(step.offset));
        mov(dword[rbx + KORIN_AT(exitIndex)], at); // for its page
        mov(dword[rbx + KORIN_AT(exit)], static_cast<std::uint32_t>(why));
        jmp(exit_);
    }

    /// Leaves for the interpreter's halting check when the flags say not equal: after the
    /// block's code, out of the way of its straight run.
    void haltCheckIfNotEqual(const Step& step) {
        Xbyak::Label check;
        jne(check);
        tails_.push_back(
            [this, &step, check, at = ownAddress(step), back = notRun(step)]() mutable {
                L(check);
                leave(step, Exit::haltCheck, at, back);
            });
    }

    Source first(const Step& step) const {
        return step.e.b == kPC ? Source{true, step.offset} : Source{false, step.e.b};
    }
    Source second(const Step& step, Form form) const {
        if (form == Form::imm) {
            return {true, step.e.value};
        }
        return step.e.value == kPC ? Source{true, step.offset} : Source{false, step.e.value};
    }

    void load(const Xbyak::Reg32& to, Source from) {
        if (from.immediate) {
            mov(to, from.value);
        } else if (to != host(from.value)) {
            mov(to, host(from.value));
        }
    }

    /// to := to op with, for the five operations of two operands.
    void alu(const Xbyak::Reg32& to, Op op, Source with) {
        if (with.immediate) {
            alu(to, op, with.value);
        } else {
            alu(to, op, host(with.value));
        }
    }
    template <typename To, typename With> void alu(const To& to, Op op, const With& with) {
        switch (op) {
        case Op::add:
            add(to, with);
            break;
        case Op::sub:
            sub(to, with);
            break;
        case Op::and_:
            and_(to, with);
            break;
        case Op::orr:
            or_(to, with);
            break;
        default:
            xor_(to, with);
            break;
        }
    }

    /// The element at `at` of the array at `base`, of `size` bytes each. A host register holds
    /// 16 bits and nothing above them, so its 64-bit form is the index.
    static Xbyak::RegExp element(const Xbyak::Reg64& base, Source at, int size) {
        if (at.immediate) {
            return base + static_cast<std::size_t>(at.value) * static_cast<std::size_t>(size);
        }
        return base + Xbyak::Reg64(static_cast<int>(8 + at.value)) * size;
    }

    /// A word of this operation kind: straight on, or a write to PC that ends the block.
    void operation(const Step& step, Kind kind) {
        const Op op = opOf(kind);
        const Form form = formOf(kind);
        const Tail tail = tailOf(kind);
        if (!writesPc(tail)) {
            straight(step, kind);
            return;
        }
        if (step.mayHalt && (form == Form::none || op == Op::str)) {
            // A target in the word, or a store's effects: the interpreter checks before.
            cmp(byte[rbx + KORIN_AT(stopAtHalt)], 0);
            haltCheckIfNotEqual(step);
        }
        if (op == Op::movLink || op == Op::branchLink) {
            mov(host(kLinkRegister), static_cast<std::uint32_t>(step.offset));
        }
        if (form == Form::none) {
            chain(step.target);
            return;
        }
        if (step.mayHalt && op != Op::str) {
            // A write to its own address may halt the run: the interpreter does the word again.
            Xbyak::Label onward;
            compute(step, op, form, tail == Tail::pcFlags, eax);
            movzx(edx, ax);
            cmp(edx, ownAddress(step));
            jne(onward);
            cmp(byte[rbx + KORIN_AT(stopAtHalt)], 0);
            haltCheckIfNotEqual(step);
            L(onward);
        } else {
            compute(step, op, form, tail == Tail::pcFlags, eax);
        }
        if (tail == Tail::pcFlags) {
            mov(r15d, eax);
        }
        movzx(eax, ax);
        chainComputed();
    }

    /// A word of this kind that leaves PC alone. A result that sets the flags is made in the
    /// flag register, another one in its register where that clobbers no operand.
    void straight(const Step& step, Kind kind) {
        const Op op = opOf(kind);
        const std::uint32_t d = step.e.d;
        if (op == Op::mov) {
            mov(host(d), static_cast<std::uint32_t>(step.e.value));
            return;
        }
        const Form form = formOf(kind);
        const bool flags = tailOf(kind) == Tail::flags;
        if (op == Op::str) {
            store(step, second(step, form), flags ? std::optional{r15d} : std::nullopt);
            return;
        }
        if (d == kDiscard) {
            compute(step, op, form, true, r15d); // a compare: the flags alone
            hostFlags_ = op == Op::sub;
            return;
        }
        // An operation of two operands loads one into the result's register, then reads the
        // other (sub takes the first from the second, which is loaded).
        const Source later = op == Op::sub ? first(step) : second(step, form);
        const Source earlier = op == Op::sub ? second(step, form) : first(step);
        const bool inPlace =
            op > Op::eor || later.immediate || later.value != d || earlier == later;
        const Xbyak::Reg32 into = flags ? r15d : inPlace ? host(d) : eax;
        if (!compute(step, op, form, flags, into)) {
            movzx(host(d), into.cvt16());
        } else if (into != host(d)) {
            mov(host(d), into);
        }
        hostFlags_ = flags && op == Op::sub;
    }

    /// The operation's result in `into`, for the flags (`wide`) the bits above the low 16 too;
    /// a store stores. True when the result has no bits above the low 16.
    bool compute(const Step& step, Op op, Form form, bool wide, const Xbyak::Reg32& into) {
        const Source a = first(step);
        const Source b = second(step, form);
        switch (op) {
        case Op::add:
        case Op::sub: {
            // The second operand minus the first; without the flags, in 16 bits, which leave
            // the bits above alone.
            const Source from = op == Op::sub ? b : a;
            const Source with = op == Op::sub ? a : b;
            load(into, from);
            if (wide) {
                alu(into, op, with);
                return false;
            }
            if (with.immediate) {
                alu(into.cvt16(), op, with.value);
            } else {
                alu(into.cvt16(), op, host(with.value).cvt16());
            }
            return true;
        }
        case Op::and_:
        case Op::orr:
        case Op::eor:
            load(into, a);
            alu(into, op, b);
            return true;
        case Op::ldr:
            movzx(into, byte[element(rdi, b, 1)]);
            return true;
        case Op::str:
            store(step, b, into);
            return true;
        case Op::lsr:
        case Op::ror:
            load(into, b);
            if (!wide) {
                if (op == Op::lsr) {
                    shr(into, 1);
                } else {
                    ror(into.cvt16(), 1);
                }
                return true;
            }
            if (op == Op::lsr) {
                // Bit 16 keeps the bit shifted out, for the carry: b + (b << 17), shifted.
                imul(into, into, 0x20001);
                shr(into, 1);
                return false;
            }
            // Bit 16 keeps the bit shifted out, for the carry, and bit 15 too.
            shr(into, 1);
            sbb(edx, edx);
            and_(edx, 0x18000);
            or_(into, edx);
            return false;
        case Op::swp:
            load(into, b);
            rol(into.cvt16(), 8);
            return true;
        case Op::swm:
            load(into, b);
            shr(into, 8);
            return true;
        default: // the words whose target is in them: nothing to compute
            return true;
        }
    }

    /// A store of the step's register at the data address `at`, counted and, when the run
    /// logs stores, logged; the stored value is left in `value`'s register when there is one.
    void store(const Step& step, Source at, std::optional<Xbyak::Reg32> result) {
        const Source value = step.e.d == kPC ? Source{true, step.offset} : Source{false, step.e.d};
        if (value.immediate) {
            mov(word[element(rsi, at, 2)], value.value);
            mov(byte[element(rdi, at, 1)], value.value & 0xFF);
        } else {
            mov(word[element(rsi, at, 2)], host(value.value).cvt16());
            mov(byte[element(rdi, at, 1)], host(value.value).cvt8());
        }
        add(rcx, 1);
        if (kind_.logging) {
            // (step << 16) + word address, the step being the next word's plus the budget
            // left, less the budget left and the words to the end of this one's stretch
            mov(rdx, qword[rbx + KORIN_AT(logBase)]);
            sub(rdx, rbp);
            lea(rdx,
                ptr[rdx + std::size_t{ownAddress(step)} - std::size_t{inBudget(notRun(step))}]);
            mov(rax, qword[rbx + KORIN_AT(storeLog)]);
            mov(qword[element(rax, at, 8)], rdx);
        }
        if (result) {
            load(*result, value);
        }
    }

    const RunKind kind_;
    /// The host's zero and carry flags are the flag result's, for the next test of a condition.
    bool hostFlags_ = false;
    Enter enter_ = nullptr;
    const void* missing_ = nullptr;
    Xbyak::Label exit_;
    const Xbyak::Label* entry_ = nullptr; ///< of the block being made
    std::uint32_t index_ = 0;
    std::uint32_t page_ = 0; ///< of the step being made (the fill page past the last ones)
    std::uint32_t rest_ = 0; ///< the block's words after the stretch being made
    const NativeState* state_ = nullptr;
    /// Code placed after the block's, out of the way of its straight run.
    std::deque<std::function<void()>> tails_;
    std::vector<Link> links_;
};

} // namespace

/// The code of one kind of run and the state it works on.
struct Translation {
    explicit Translation(RunKind kind) : code(kind) { forget(); }

    Generator code;
    NativeState state;
    /// By block index, the way in past the breakpoint of a block with code that starts at one.
    std::array<const void*, kProgramWords + kPageSize> pastMark{};
    /// By block index, the jumps through the table to a block without code yet, made direct
    /// once it has some.
    std::array<std::vector<std::size_t>, kProgramWords + kPageSize> waiting;
    /// The generator failed (no memory, or the system refuses executable pages): every block
    /// stays with the block tier.
    bool failed = false;

    /// Throws all code away.
    void forget() {
        for (std::vector<std::size_t>& sites : waiting) {
            sites.clear();
        }
        try {
            code.start();
            state.entries.fill(code.missing());
        } catch (const Xbyak::Error&) {
            failed = true;
        }
    }
};

struct NativeCode::Impl {
    /// The code of each kind of run (RunKind::index), made when first needed.
    std::array<std::unique_ptr<Translation>, kRunKinds> translations;
    std::uint64_t epoch = 0;
    /// Bytes of code that may still be made, and the words run by the end of the last run.
    std::int64_t credit = kFreeCodeBytes;
    std::uint64_t wordsRun = 0;
    std::uint64_t wordsCounted = 0; ///< the words run when the credit was last brought up to date

    /// The code of the block, made when first asked for while there is credit (`words` have
    /// run by now); for the word a run starts on, past the block's first breakpoint.
    const void* entry(Translation& t, std::size_t index, const Block& block, std::uint64_t words,
                      bool first) {
        if (t.failed) {
            return nullptr;
        }
        if (t.state.entries[index] == t.code.missing()) {
            credit =
                std::min(kMostCredit, credit + static_cast<std::int64_t>((words - wordsCounted) /
                                                                         kWordsPerCodeByte));
            wordsCounted = words - (words - wordsCounted) % kWordsPerCodeByte;
            if (credit <= 0) {
                return nullptr;
            }
            if (t.code.full()) {
                t.forget();
            }
            const std::size_t before = t.code.size();
            try {
                const Entries made = t.code.block(block, index, t.state);
                t.state.entries[index] = made.entry;
                t.pastMark[index] = made.pastMark;
                for (const std::size_t at : t.waiting[index]) {
                    t.code.link(at, made.entry);
                    credit -= kLinkCost;
                }
                t.waiting[index].clear();
                for (const Generator::Link& link : t.code.links()) {
                    t.waiting[link.target].push_back(link.at);
                }
            } catch (const Xbyak::Error&) {
                t.failed = true;
                return nullptr;
            }
            credit -= static_cast<std::int64_t>(t.code.size() - before);
        }
        return first && startsAtBreakpoint(block) ? t.pastMark[index] : t.state.entries[index];
    }

    Stop run(Machine& m, const Job& job, bool stopAtHalt, BlockCache& blocks);
};

NativeCode::NativeCode() : impl_(std::make_unique<Impl>()) {}

NativeCode::~NativeCode() = default;

Stop NativeCode::run(Machine& m, const Job& job, bool stopAtHalt, BlockCache& blocks) {
    const Stop stop = impl_->run(m, job, stopAtHalt, blocks);
    impl_->wordsRun += stop.steps;
    return stop;
}

Stop NativeCode::Impl::run(Machine& m, const Job& job, bool stopAtHalt, BlockCache& blocks) {
    Impl& impl = *this;
    blocks.check(m, job.breakpoints);
    if (impl.epoch != blocks.epoch()) {
        for (const std::unique_ptr<Translation>& made : translations) {
            if (made) {
                made->forget();
            }
        }
        impl.epoch = blocks.epoch();
    }
    const RunKind kind{.logging = job.storeLog != nullptr,
                       .ignoreBreakpoints = job.ignoreBreakpoints};
    std::unique_ptr<Translation>& translation = translations[kind.index()];
    if (!translation) {
        translation = std::make_unique<Translation>(kind);
    }
    Translation& t = *translation;
    NativeState& s = t.state;
    for (int r = 0; r < kPC; ++r) {
        s.regs[static_cast<std::size_t>(r)] = m.reg(r);
    }
    s.flagResult = (m.zFlag ? 0U : 1U) | (m.cFlag ? std::uint32_t{pattern::kBit16} : 0U);
    s.remaining = job.budget;
    s.stores = 0;
    s.storeLog = job.storeLog;
    const std::uint64_t stepOrigin = job.stepsBefore + job.budget + 1;
    s.dataMem = m.dataMem.data();
    s.pixels = job.pixels;
    s.stopAtHalt = stopAtHalt ? 1 : 0;

    std::uint32_t pc = static_cast<std::uint32_t>(m.pcOffset());
    int page = m.progPage;
    // Puts the state into the machine, for the other tiers and at the end.
    const auto settle = [&](std::uint32_t at) {
        for (int r = 0; r < kPC; ++r) {
            m.reg(r) = static_cast<Word>(s.regs[static_cast<std::size_t>(r)]);
        }
        m.reg(kPC) = static_cast<Word>(at);
        m.zFlag = (s.flagResult & 0xFFFF) == 0;
        m.cFlag = (s.flagResult & pattern::kBit16) != 0;
        m.progPage = page;
    };
    // Takes the state back from the machine after another tier ran, its last word advanced.
    const auto resume = [&] {
        for (int r = 0; r < kPC; ++r) {
            s.regs[static_cast<std::size_t>(r)] = m.reg(r);
        }
        s.flagResult = (m.zFlag ? 0U : 1U) | (m.cFlag ? std::uint32_t{pattern::kBit16} : 0U);
        pc = nextOffset(static_cast<std::uint32_t>(m.pcOffset()));
        page = m.progPage;
    };
    // Another tier's run of `budget` words from here; the run ends unless it ran them all.
    const auto elsewhere = [&](std::uint64_t budget, bool blockTier) -> std::optional<Stop> {
        settle(pc);
        Job part = job;
        part.budget = budget;
        part.stepsBefore = job.stepsBefore + (job.budget - s.remaining);
        const Stop ran =
            blockTier ? runBlocks(m, part, stopAtHalt, blocks) : execute(m, part, stopAtHalt);
        s.remaining -= ran.steps;
        s.stores += ran.stores;
        if (ran.end != RunEnd::budget || s.remaining == 0) {
            return Stop{ran.last, ran.end, job.budget - s.remaining, s.stores};
        }
        resume();
        return std::nullopt;
    };

    bool first = true;
    for (;;) {
        const std::size_t index = BlockCache::indexOf(page, pc);
        const Block& block = blocks.at(index);
        if (s.remaining == 0) {
            settle(previousOffset(pc));
            return {Outcome::executed, RunEnd::budget, job.budget, s.stores};
        }
        if (!first && startsAtBreakpoint(block) && !job.ignoreBreakpoints) {
            settle(previousOffset(pc));
            return {Outcome::executed, RunEnd::breakpoint, job.budget - s.remaining, s.stores};
        }
        const bool starting = first;
        first = false;
        if (s.remaining < block.length) {
            if (auto ended = elsewhere(s.remaining, false)) {
                return *ended;
            }
            continue;
        }
        const void* entry =
            impl.entry(t, index, block, impl.wordsRun + job.budget - s.remaining, starting);
        if (entry == nullptr) {
            if (auto ended = elsewhere(std::min(s.remaining, kWithoutCreditWords), true)) {
                return *ended;
            }
            continue;
        }
        s.page = static_cast<std::uint32_t>(page);
        // Of a budget too large for the code, the rest waits here.
        const std::uint64_t held = s.remaining - std::min(s.remaining, kMostInCode);
        s.remaining -= held;
        s.logBase = (stepOrigin - held) << kBudgetShift;
        t.code.entrance()(&s, entry);
        s.remaining += held;
        const std::uint32_t at = s.exitIndex;
        const int exitPage =
            at < kProgramWords ? static_cast<int>(at / kPageSize) : static_cast<int>(s.page);
        switch (s.exit) {
        case Exit::missing:
        case Exit::short_:
            page = exitPage;
            pc = at % kPageSize;
            break;
        case Exit::illegal:
            page = exitPage;
            settle(s.exitPc);
            return {Outcome::illegal, RunEnd::illegal, job.budget - s.remaining, s.stores};
        case Exit::breakpoint:
            page = exitPage;
            settle(previousOffset(s.exitPc));
            return {Outcome::executed, RunEnd::breakpoint, job.budget - s.remaining, s.stores};
        case Exit::haltCheck:
            page = exitPage;
            pc = s.exitPc;
            if (auto ended = elsewhere(1, false)) {
                return *ended;
            }
            break;
        }
    }
}

} // namespace korin::detail
