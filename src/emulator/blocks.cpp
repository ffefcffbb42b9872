#include "emulator/blocks.h"

#include "emulator/operations.h"

#include <algorithm>
#include <cstring>
#include <span>

namespace korin::detail {
namespace {

/// Steps in one chunk of the cache's memory: room for many of the longest blocks.
constexpr std::size_t kChunkSteps = 16384;

/// Whether a word reads r7 as an operand, which then has to hold the word's offset.
constexpr bool readsPc(const Decoded& e) {
    if (e.inner >= Kind::ifNe) {
        return false; // illegal
    }
    const Op op = opOf(e.inner);
    const Form form = formOf(e.inner);
    const bool firstOperand = op <= Op::eor && e.b == kPC;
    const bool secondOperand = form == Form::reg && e.value == kPC;
    const bool stored = op == Op::str && e.d == kPC;
    return firstOperand || secondOperand || stored;
}

/// Whether the target of a word that writes PC is in the word itself.
constexpr bool staticTarget(const Decoded& e) {
    return formOf(e.inner) == Form::none;
}

} // namespace

void BlockCache::check(const Machine& m, const bool* breakpoints) {
    if (translated_ && std::equal(words_.begin(), words_.end(), m.progMem.begin()) &&
        std::equal(breakpoints_.begin(), breakpoints_.end(), breakpoints)) {
        return;
    }
    std::copy(m.progMem.begin(), m.progMem.end(), words_.begin());
    std::copy_n(breakpoints, breakpoints_.size(), breakpoints_.begin());
    clear();
    translated_ = true;
}

void BlockCache::clear() {
    ++epoch_;
    blocks_.fill(Block{});
    chunk_ = 0;
    used_ = 0;
}

void BlockCache::useLabels(const void* const* labels) {
    if (labels == labels_) {
        return;
    }
    labels_ = labels;
    for (std::size_t chunk = 0; chunk < chunks_.size() && chunk <= chunk_; ++chunk) {
        const std::size_t count = chunk < chunk_ ? kChunkSteps : used_;
        for (Step& step : std::span(chunks_[chunk].get(), count)) {
            step.handler = labels[number(step.e.kind)];
        }
    }
}

Step* BlockCache::allocate(std::size_t count) {
    if (chunks_.empty() || used_ + count > kChunkSteps) {
        if (!chunks_.empty()) {
            ++chunk_;
        }
        if (chunk_ == chunks_.size()) {
            chunks_.push_back(std::make_unique<Step[]>(kChunkSteps));
        }
        used_ = 0;
    }
    Step* steps = chunks_[chunk_].get() + used_;
    used_ += count;
    return steps;
}

namespace {

/// The first fused kind of an operation kind that sets the flags (the others follow it in
/// condition-code order), Kind::stop for the other kinds.
constexpr auto kFusedKinds = [] {
    std::array<Kind, 256> kinds{};
    kinds.fill(Kind::stop);
#define KORIN_FUSED_FIRST(kind, op, form, tail)                                                    \
    KORIN_WHEN_FLAGS(tail, kinds[number(Kind::kind)] = Kind::kind##JumpNe;)
    KORIN_OPERATION_KINDS(KORIN_FUSED_FIRST)
#undef KORIN_FUSED_FIRST
    return kinds;
}();

constexpr auto kFusedParts = [] {
    std::array<FusedParts, 256> parts{};
    parts.fill({Kind::stop, Condition::ne});
#define KORIN_FUSED_PART(fused, kind, condition)                                                   \
    parts[number(Kind::fused)] = {Kind::kind, Condition::condition};
#define KORIN_FUSED_PARTS(kind, op, form, tail) KORIN_FUSED_FOR(KORIN_FUSED_PART, kind, tail)
    KORIN_OPERATION_KINDS(KORIN_FUSED_PARTS)
#undef KORIN_FUSED_PARTS
#undef KORIN_FUSED_PART
    return parts;
}();

/// A step that stands for no word, in the word index that translation keeps in fromEnd.
constexpr std::uint8_t kNoWord = 0xFF;

} // namespace

FusedParts fusedParts(Kind kind) {
    return kFusedParts[number(kind)];
}

void BlockCache::translate(std::size_t index, Block& block) {
    std::size_t pageStart = index / kPageSize * kPageSize; ///< of the word being translated
    const bool fill = pageStart == kProgramWords;
    const auto wordAt = [&](std::uint32_t offset) {
        return decode(fill ? kFillWord : words_[pageStart + offset]);
    };
    const auto breakpointAt = [&](std::uint32_t offset) {
        return !fill && breakpoints_[pageStart + offset];
    };
    // At most a mark, a setting of r7, the word and a change of page for every word, and the
    // end; a fused step may take the block one word past kMaxLength.
    Step steps[(kMaxLength + 1) * 4 + 1];
    std::size_t count = 0;
    std::uint32_t offset = index % kPageSize;
    std::uint8_t length = 0; ///< words so far
    // A step holds the index of its word in fromEnd until the end turns it into the count.
    const auto push = [&](Kind kind, std::uint8_t word) -> Step& {
        Step& step = steps[count++];
        step.e.kind = kind;
        step.offset = static_cast<std::uint8_t>(offset);
        step.fromEnd = word;
        return step;
    };
    const auto end = [&](std::uint32_t next) {
        Step& step = push(Kind::fallthrough, kNoWord);
        step.e.value = static_cast<Word>(next);
        step.target = static_cast<std::uint16_t>(pageStart + next);
    };
    for (;;) {
        const std::size_t address = pageStart + offset;
        if (length > 0 && blocks_[address].steps != nullptr) {
            // A block translated already starts here: go on in it rather than copy its words.
            end(offset);
            break;
        }
        const Decoded e = wordAt(offset);
        if (breakpointAt(offset)) {
            push(Kind::breakpoint, length);
        }
        if (readsPc(e)) {
            push(Kind::setPc, kNoWord).e.value = static_cast<Word>(offset);
        }
        if (e.kind >= Kind::ifNe && e.kind <= Kind::ifCs && e.inner == Kind::illegal) {
            // The words after it that are the same and have no breakpoint are one step with it.
            push(Kind::skips, length).e.value = number(e.kind) - number(Kind::ifNe);
            do {
                ++length;
                offset = nextOffset(offset);
            } while (length < kMaxLength && wordAt(offset) == e && !breakpointAt(offset));
            if (length >= kMaxLength) {
                end(offset);
                break;
            }
            continue;
        }
        const bool writes = e.inner < Kind::ifNe && writesPc(tailOf(e.inner));
        const bool mayHalt = writes && (!staticTarget(e) || e.value == address);
        const std::size_t target = BlockCache::indexOf(e.value >> 8, e.value & 255);
        const std::uint32_t after = nextOffset(offset);
        if (writes && e.inner == Kind::branch && !mayHalt) {
            if (e.kind == Kind::branch) {
                // The block goes on at the target, after a step that changes the page if the
                // target is in another one (in the first pages, as every target in a word).
                ++length;
                if (target / kPageSize * kPageSize != pageStart) {
                    pageStart = target / kPageSize * kPageSize;
                    push(Kind::page, kNoWord).e.value = static_cast<Word>(target / kPageSize);
                }
                offset = target % kPageSize;
                if (length >= kMaxLength) {
                    end(offset);
                    break;
                }
                continue;
            }
            Step& jump = push(
                e.kind == Kind::branch
                    ? Kind::jump
                    : static_cast<Kind>(number(Kind::jumpNe) + number(e.kind) - number(Kind::ifNe)),
                length++);
            jump.e.value = e.value;
            jump.target = static_cast<std::uint16_t>(target);
            if (e.kind == Kind::branch) {
                break;
            }
            // A conditional branch: the block goes on at the next word, where it is not taken.
            offset = after;
            if (length >= kMaxLength) {
                end(offset);
                break;
            }
            continue;
        }
        // An operation that sets the flags and a conditional branch after it run as one step.
        if (const Decoded b = wordAt(after); e.kind == e.inner &&
                                             kFusedKinds[number(e.kind)] != Kind::stop &&
                                             b.inner == Kind::branch && b.kind != Kind::branch &&
                                             !breakpointAt(after) && b.value != pageStart + after) {
            Step& fused = push(static_cast<Kind>(number(kFusedKinds[number(e.kind)]) +
                                                 number(b.kind) - number(Kind::ifNe)),
                               length);
            length += 2;
            fused.e.word = e.word;
            fused.e.value = e.value;
            fused.e.b = e.b;
            fused.e.d = e.d;
            fused.target =
                static_cast<std::uint16_t>(BlockCache::indexOf(b.value >> 8, b.value & 255));
            offset = nextOffset(after);
            if (length >= kMaxLength) {
                end(offset);
                break;
            }
            continue;
        }
        Step& word = push(e.kind, length++);
        word.e = e;
        word.mayHalt = mayHalt;
        word.target = static_cast<std::uint16_t>(target); // for the writes of a target in the word
        if (writes) {
            if (e.kind != e.inner) {
                end(after); // a conditional write, skipped when it fails
            }
            break;
        }
        if (e.kind == Kind::illegal) {
            break;
        }
        offset = after;
        if (length >= kMaxLength) {
            end(offset);
            break;
        }
    }
    for (std::size_t n = 0; n < count; ++n) {
        Step& step = steps[n];
        step.fromEnd =
            step.fromEnd == kNoWord ? 0 : static_cast<std::uint8_t>(length - step.fromEnd);
        step.handler = labels_ != nullptr ? labels_[number(step.e.kind)] : nullptr;
    }
    Step* kept = allocate(count);
    std::copy_n(steps, count, kept);
    block.steps = kept;
    block.length = length;
}

namespace {

/// The block tier's execution: the words of a block one after the other, with no budget
/// countdown, no fetch and no PC in between. The halting check is asked for at run time, where
/// it costs a predictable branch on the few words that may halt; the store log has an executor
/// of its own (BlockRun).
struct BlockState : Core {
    /// Where the run goes on: the offset of the next word, once a block has ended.
    std::uint32_t pc = 0;
    Step* step = nullptr; ///< the step being performed
    BlockCache* blocks = nullptr;
    bool stopAtHalt = false;
    /// The budget left is smaller than the next block: the rest runs in the interpreter.
    bool finishInInterpreter = false;

    std::uint32_t ownPc() const { return step->offset; }
    std::uint32_t ownAddress() const { return static_cast<std::uint32_t>(page) << 8 | ownPc(); }
    void jumpTo(std::uint32_t target) {
        page = static_cast<int>(target >> 8);
        pc = target & (kPageSize - 1);
    }
    std::uint64_t logStep() const { return stepOrigin - remaining - step->fromEnd; }

    /// Makes the first step of the block of this index, which starts at page and pc, the next
    /// one; false when the run ends before it.
    [[gnu::always_inline]] bool enter(std::size_t index) {
        const Block& next = blocks->at(index);
        if (remaining < next.length) [[unlikely]] {
            return shortOfBudget(next);
        }
        remaining -= next.length;
        step = next.steps;
        return true;
    }

    /// enter() of the block that starts at page and pc, after a write of a computed value to
    /// PC. The step keeps the block it went to last, which a loop's return goes to again.
    [[gnu::always_inline]] bool chain() {
        const std::size_t index = BlockCache::indexOf(page, pc);
        if (index != step->target || step->to == nullptr) [[unlikely]] {
            step->target = static_cast<std::uint16_t>(index);
            step->to = nullptr;
        }
        return along(*step);
    }

    /// enter() of the block the link step goes on to, through the link's own copy of it.
    [[gnu::always_inline]] bool along(Step& link) {
        if (link.to == nullptr) [[unlikely]] {
            const Block& next = blocks->at(link.target);
            link.to = next.steps;
            link.toLength = static_cast<std::uint8_t>(next.length);
        }
        if (remaining < link.toLength) [[unlikely]] {
            return shortOfBudget(blocks->at(link.target));
        }
        remaining -= link.toLength;
        step = link.to;
        return true;
    }

    /// Before a block longer than the budget left: the end of the run, at its budget or a
    /// breakpoint, or the rest in the interpreter.
    bool shortOfBudget(const Block& next) {
        if (remaining == 0) {
            pc = previousOffset(pc);
        } else if (startsAtBreakpoint(next) && !ignoreBreakpoints) {
            pc = previousOffset(pc);
            end = RunEnd::breakpoint;
        } else {
            finishInInterpreter = true;
        }
        return false;
    }

    bool holds(Condition condition) const {
        switch (condition) {
        case Condition::ne:
            return !zero();
        case Condition::eq:
            return zero();
        case Condition::cc:
            return !carry();
        case Condition::cs:
            return carry();
        }
        return false;
    }
};

/// A branch to the step's target on this condition, the last of the step's `words`, giving
/// back the budget of the words after it; else on to the next step.
template <Condition condition, std::uint8_t words>
[[gnu::always_inline]] inline bool jumpIf(BlockState& s) {
    if (s.holds(condition)) {
        s.remaining += s.step->fromEnd - words;
        s.jumpTo(s.step->target); // within the first pages, the index is the address
        return s.along(*s.step);
    }
    ++s.step;
    return true;
}

/// A run with the store log or without: an executor each, so that a plain run's stores carry
/// no test for the log. The steps hold the labels of the one that ran them last.
template <bool logStores> struct BlockRun : BlockState {
    static constexpr bool logging() { return logStores; }
};

/// Performs the word of the current step, a word of this kind; false when the run ends.
template <Kind kind, typename Run> [[gnu::always_inline]] inline bool perform(Run& s) {
    const Decoded& e = s.step->e;
    if constexpr (writesPc(tailOf(kind))) {
        if (s.stopAtHalt && s.step->mayHalt) [[unlikely]] {
            if (performJump<kind, true>(e, s)) {
                s.pc = previousOffset(s.pc);
                s.end = RunEnd::halted;
                return false;
            }
        } else {
            performJump<kind, false>(e, s);
        }
        if constexpr (formOf(kind) == Form::none) {
            return s.along(*s.step); // the target is in the word
        } else {
            return s.chain();
        }
    } else {
        performStraight<kind>(e, s);
        ++s.step;
        return true;
    }
}

/// Performs the operation of a fused step, then its branch on this condition.
template <Kind kind, Condition condition, typename Run>
[[gnu::always_inline]] inline bool performThenJump(Run& s) {
    performStraight<kind>(s.step->e, s);
    return jumpIf<condition, 2>(s);
}

} // namespace

namespace {

/// The block tier's executor, with the store log or without.
template <bool logStores>
Stop executeSteps(Machine& m, const Job& job, bool stopAtHalt, BlockCache& blocks) {
#if KORIN_THREADED_DISPATCH
#define KORIN_FUSED_LABELS(kind, op, form, tail) KORIN_FUSED_FOR(KORIN_KIND_LABEL, kind, tail)
    static const void* const dispatch[] = {
        KORIN_OPERATION_KINDS(KORIN_KIND_LABEL) KORIN_CONTROL_KINDS(KORIN_KIND_LABEL)
            KORIN_BLOCK_KINDS(KORIN_KIND_LABEL) KORIN_OPERATION_KINDS(KORIN_FUSED_LABELS)};
#undef KORIN_FUSED_LABELS
    blocks.useLabels(dispatch);
#endif
    Registers regs{};
    BlockRun<logStores> s{{{regs}}};
    s.blocks = &blocks;
    s.stopAtHalt = stopAtHalt;
    s.ignoreBreakpoints = job.ignoreBreakpoints;
    s.dataMem = m.dataMem.data();
    s.pixels = job.pixels;
    if constexpr (logStores) {
        s.storeLog = job.storeLog;
        s.stepOrigin = job.stepsBefore + job.budget + 1;
    }
    takeState(m, s);
    s.pc = static_cast<std::uint32_t>(m.pcOffset());
    s.page = m.progPage;

    const Block& first = blocks.at(BlockCache::indexOf(s.page, s.pc));
    if (job.budget < first.length) {
        return execute(m, job, stopAtHalt);
    }
    s.remaining = job.budget - first.length;
    s.step = first.steps;
    if (startsAtBreakpoint(first)) {
        ++s.step; // the word a run starts on runs whatever its breakpoint
    }
#if KORIN_THREADED_DISPATCH
    KORIN_STEP();
#include "emulator/block_handlers.inc"
#else
    for (Kind next = s.step->e.kind;;) {
        switch (next) {
#include "emulator/block_handlers.inc"
        }
    }
#endif

finished:
    giveState(m, s, s.pc);
    const std::uint64_t steps = job.budget - s.remaining;
    if (!s.finishInInterpreter) {
        return {Outcome::executed, s.end, steps, s.stores};
    }
    Job rest = job;
    rest.budget = s.remaining;
    rest.stepsBefore = job.stepsBefore + steps;
    const Stop last = execute(m, rest, stopAtHalt);
    return {last.last, last.end, steps + last.steps, s.stores + last.stores};
}

} // namespace

Stop runBlocks(Machine& m, const Job& job, bool stopAtHalt, BlockCache& blocks) {
    if (job.storeLog != nullptr) {
        return executeSteps<true>(m, job, stopAtHalt, blocks);
    }
    return executeSteps<false>(m, job, stopAtHalt, blocks);
}

Stop executeBlocks(Machine& m, const Job& job, bool stopAtHalt, BlockCache& blocks) {
    blocks.check(m, job.breakpoints);
    return runBlocks(m, job, stopAtHalt, blocks);
}

} // namespace korin::detail
