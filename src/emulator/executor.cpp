#include "emulator/executor.h"

#include "emulator/operations.h"

#include <array>
#include <cstddef>

namespace korin::detail {
namespace {

constexpr std::array<Word, kPageSize> kFillPage = [] {
    std::array<Word, kPageSize> page{};
    page.fill(kFillWord);
    return page;
}();

/// The interpreter's execution: one word at a time, each fetched through the decode cache.
struct State : Core {
    std::uint32_t pc = 0;             ///< offset 0-255 in the current page
    Decoded* entries = nullptr;       ///< decoded words of the current page
    const Word* words = nullptr;      ///< the current page of program memory
    const Decoded* current = nullptr; ///< the word at PC
    Outcome last = Outcome::executed; ///< of the last word run

    Decoded* cache = nullptr;
    const Word* progMem = nullptr;
    const bool* breakpoints = nullptr; ///< one per program address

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

    std::uint32_t ownPc() const { return pc; }
    /// The program address of the word at PC, as a write to PC would name it.
    std::uint32_t ownAddress() const { return static_cast<std::uint32_t>(page) << 8 | pc; }
    void jumpTo(std::uint32_t target) {
        selectPage(static_cast<int>(target >> 8));
        pc = target & (kPageSize - 1);
    }
    std::uint64_t logStep() const { return stepOrigin - remaining; }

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

template <Features features> struct Execution : State {
    static constexpr bool stopAtHalt = features.stopAtHalt;
    static constexpr bool logging() { return features.logStores; }
};

/// Performs the word at PC, a word of this kind, and returns the kind of the next word to run.
template <Kind kind, typename Run> [[gnu::always_inline]] inline Kind perform(Run& s) {
    const Decoded& e = *s.current;
    if constexpr (writesPc(tailOf(kind))) {
        if (performJump<kind, Run::stopAtHalt>(e, s)) [[unlikely]] {
            return s.halt();
        }
        return s.jumped();
    } else {
        performStraight<kind>(e, s);
        return s.advance(Outcome::executed);
    }
}

/// Executes words from PC until `budget` of them ran, one is illegal, a halt or a breakpoint
/// ends the run, advancing PC after every word but the last. The one routine behind single
/// steps and batch runs.
template <Features features> Stop execute(Machine& m, const Job& job) {
    Registers regs{};
    Execution<features> s{{{regs}}};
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
    takeState(m, s);
    s.pc = static_cast<std::uint32_t>(m.pcOffset());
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
    static const void* const dispatch[] = {KORIN_OPERATION_KINDS(KORIN_KIND_LABEL)
                                               KORIN_CONTROL_KINDS(KORIN_KIND_LABEL)};
    KORIN_NEXT(first);
#include "emulator/executor_handlers.inc"
#else
    for (Kind next = first;;) {
        switch (next) {
#include "emulator/executor_handlers.inc"
        default: // the block tier's steps, which no decoded word is
            goto finished;
        }
    }
#endif

finished:
    giveState(m, s, s.pc);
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
