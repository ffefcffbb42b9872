#include "emulator/blocks.h"

#include "emulator/operations.h"

#include <algorithm>
#include <cstring>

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
    blocks_.fill(Block{});
    chunk_ = 0;
    used_ = 0;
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

void BlockCache::translate(std::size_t index, Block& block) {
    const std::size_t pageStart = index / kPageSize * kPageSize;
    const bool fill = pageStart == kProgramWords;
    // At most a mark, a setting of r7 and the word for every word, and the end.
    Step steps[kMaxLength * 3 + 1];
    std::size_t count = 0;
    std::uint32_t offset = index % kPageSize;
    std::uint8_t length = 0;
    const auto end = [&](std::uint32_t next) {
        Step& e = steps[count++];
        e.e.kind = Kind::fallthrough;
        e.e.value = static_cast<Word>(next);
    };
    for (;;) {
        const std::size_t address = pageStart + offset;
        const Decoded e = decode(fill ? kFillWord : words_[address]);
        if (!fill && breakpoints_[address]) {
            Step& mark = steps[count++];
            mark.e.kind = Kind::breakpoint;
            mark.offset = static_cast<std::uint8_t>(offset);
        }
        if (readsPc(e)) {
            Step& set = steps[count++];
            set.e.kind = Kind::setPc;
            set.e.value = static_cast<Word>(offset);
        }
        Step& word = steps[count++];
        word.e = e;
        word.offset = static_cast<std::uint8_t>(offset);
        ++length;
        if (e.inner < Kind::ifNe && writesPc(tailOf(e.inner))) {
            word.mayHalt = !staticTarget(e) || e.value == address;
            if (e.kind != e.inner) {
                end(nextOffset(offset)); // a conditional write, skipped when it fails
            }
            break;
        }
        if (e.kind == Kind::illegal) {
            break;
        }
        offset = nextOffset(offset);
        if (length == kMaxLength) {
            end(offset);
            break;
        }
    }
    // A mark counts as its word, which follows it.
    std::uint8_t fromEnd = length;
    for (std::size_t n = 0; n < count; ++n) {
        if (steps[n].e.kind == Kind::breakpoint) {
            steps[n].fromEnd = fromEnd;
        } else if (steps[n].e.kind < Kind::fallthrough) {
            steps[n].fromEnd = fromEnd--;
        }
    }
    Step* kept = allocate(count);
    std::copy_n(steps, count, kept);
    block.steps = kept;
    block.length = length;
}

namespace {

/// The block tier's execution: the words of a block one after the other, with no budget
/// countdown, no fetch and no PC in between.
struct BlockState : Core {
    /// Where the run goes on: the offset of the next word, once a block has ended.
    std::uint32_t pc = 0;
    const Step* step = nullptr; ///< the step being performed
    BlockCache* blocks = nullptr;
    /// The budget left is smaller than the next block: the rest runs in the interpreter.
    bool finishInInterpreter = false;

    std::uint32_t ownPc() const { return step->offset; }
    std::uint32_t ownAddress() const { return static_cast<std::uint32_t>(page) << 8 | ownPc(); }
    void jumpTo(std::uint32_t target) {
        page = static_cast<int>(target >> 8);
        pc = target & (kPageSize - 1);
    }
    std::uint64_t logStep() const { return stepOrigin - remaining - step->fromEnd; }

    /// The kind of the next step: the first of the block at page and pc, or Kind::stop when the
    /// run ends before it.
    [[gnu::always_inline]] Kind chain() {
        if (remaining == 0) [[unlikely]] {
            pc = previousOffset(pc);
            return Kind::stop;
        }
        const Block& next = blocks->at(page, pc);
        if (remaining < next.length) [[unlikely]] {
            if (next.steps->e.kind == Kind::breakpoint && !ignoreBreakpoints) {
                pc = previousOffset(pc);
                end = RunEnd::breakpoint;
            } else {
                finishInInterpreter = true;
            }
            return Kind::stop;
        }
        remaining -= next.length;
        step = next.steps;
        return step->e.kind;
    }

    /// The kind of the step after this one in its block.
    [[gnu::always_inline]] Kind onward() {
        ++step;
        return step->e.kind;
    }
};

template <Features features> struct BlockExecution : BlockState {
    static constexpr bool stopAtHalt = features.stopAtHalt;
    static constexpr bool logStores = features.logStores;
};

/// Performs the word of the current step, a word of this kind, and returns the kind of the
/// next step.
template <Kind kind, typename Run> [[gnu::always_inline]] inline Kind perform(Run& s) {
    const Decoded& e = s.step->e;
    if constexpr (writesPc(tailOf(kind))) {
        bool halts = false;
        if constexpr (Run::stopAtHalt) {
            halts =
                s.step->mayHalt ? performJump<kind, true>(e, s) : performJump<kind, false>(e, s);
        } else {
            performJump<kind, false>(e, s);
        }
        if (halts) [[unlikely]] {
            s.pc = previousOffset(s.pc);
            s.end = RunEnd::halted;
            return Kind::stop;
        }
        return s.chain();
    } else {
        performStraight<kind>(e, s);
        return s.onward();
    }
}

template <Features features> Stop executeBlocks(Machine& m, const Job& job, BlockCache& blocks) {
    Registers regs{};
    BlockExecution<features> s{{{regs}}};
    s.blocks = &blocks;
    s.ignoreBreakpoints = job.ignoreBreakpoints;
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
    s.page = m.progPage;

    const Block& first = blocks.at(s.page, s.pc);
    if (job.budget < first.length) {
        return execute(m, job, features.stopAtHalt);
    }
    s.remaining = job.budget - first.length;
    s.step = first.steps;
    if (s.step->e.kind == Kind::breakpoint) {
        ++s.step; // the word a run starts on runs whatever its breakpoint
    }
    const Kind start = s.step->e.kind;
#if KORIN_THREADED_DISPATCH
    static const void* const dispatch[] = {KORIN_OPERATION_KINDS(KORIN_KIND_LABEL)
                                               KORIN_CONTROL_KINDS(KORIN_KIND_LABEL)
                                                   KORIN_BLOCK_KINDS(KORIN_KIND_LABEL)};
    KORIN_NEXT(start);
#include "emulator/block_handlers.inc"
#else
    for (Kind next = start;;) {
        switch (next) {
#include "emulator/block_handlers.inc"
        }
    }
#endif

finished:
    for (int r = 0; r < kPC; ++r) {
        m.reg(r) = static_cast<Word>(regs[static_cast<std::size_t>(r)]);
    }
    m.reg(kPC) = static_cast<Word>(s.pc);
    m.zFlag = s.zero();
    m.cFlag = s.carry();
    m.progPage = s.page;
    const std::uint64_t steps = job.budget - s.remaining;
    if (!s.finishInInterpreter) {
        return {Outcome::executed, s.end, steps, s.stores};
    }
    Job rest = job;
    rest.budget = s.remaining;
    rest.stepsBefore = job.stepsBefore + steps;
    const Stop last = execute(m, rest, features.stopAtHalt);
    return {last.last, last.end, steps + last.steps, s.stores + last.stores};
}

template <bool stopAtHalt> Stop executeLogging(Machine& m, const Job& job, BlockCache& blocks) {
    if (job.storeLog != nullptr) {
        return executeBlocks<Features{.stopAtHalt = stopAtHalt, .logStores = true}>(m, job, blocks);
    }
    return executeBlocks<Features{.stopAtHalt = stopAtHalt, .logStores = false}>(m, job, blocks);
}

} // namespace

Stop executeBlocks(Machine& m, const Job& job, bool stopAtHalt, BlockCache& blocks) {
    blocks.check(m, job.breakpoints);
    return stopAtHalt ? executeLogging<true>(m, job, blocks)
                      : executeLogging<false>(m, job, blocks);
}

} // namespace korin::detail
