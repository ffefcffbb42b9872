#pragma once

// The block tier: the program's words translated into blocks that end at the words that write
// PC, each run with one budget check and chained to its successor. Internal to the emulator
// library.

#include "emulator/decode.h"
#include "emulator/executor.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace korin::detail {

/// One step of a translated block: a word, or a step of the block's own (a block kind of
/// decode.h, or a Kind::breakpoint mark before a word with a breakpoint).
struct Step {
    /// Where the threaded executor performs the step: the label of its kind in the executor
    /// that last ran the cache (BlockCache::useLabels).
    const void* handler = nullptr;
    /// A step that goes on to another block: that block's steps and length, once it has been
    /// gone to, so that the next time costs one load.
    Step* to = nullptr;
    Decoded e;
    std::uint8_t offset = 0; ///< the word's offset in its page
    /// The words from this one to the end of its block, itself included: what the budget gets
    /// back when the block ends here without running them.
    std::uint8_t fromEnd = 0;
    /// A write to PC that may go to the word's own address, so may halt. Decided at
    /// translation: a write whose target is in the word and is another address never halts.
    bool mayHalt = false;
    std::uint8_t toLength = 0;
    /// The block a jump or the end of a block goes on to (see BlockCache::indexOf). A
    /// conditional jump goes on to the step after it when its condition fails.
    std::uint16_t target = 0;
};
static_assert(sizeof(Step) <= 32);

/// A translated block: its steps and the number of words it runs when it runs to its end.
struct Block {
    Step* steps = nullptr; ///< nothing until the block is first entered
    std::uint64_t length = 0;
};

/// The blocks of one program with one set of breakpoints, translated as runs first enter them.
/// Checked once per run against program memory and the breakpoints: a change of either throws
/// every block away.
class BlockCache {
public:
    /// The longest block in words; longer straight runs go on in the next block.
    static constexpr int kMaxLength = 64;

    /// Makes the cache fit the program and breakpoints as they are now.
    void check(const Machine& m, const bool* breakpoints);
    /// Changes whenever the cache throws its blocks away, so that code made from them can too.
    std::uint64_t epoch() const { return epoch_; }

    /// The labels by kind of the executor about to run, which translation gives every step
    /// from now on and every step translated already gets too, when they were another's: each
    /// kind of run has an executor of its own, and changes of kind are rare. Not called in the
    /// switch build.
    void useLabels(const void* const* labels);

    /// The index of the block that starts at this page and offset: its program address, or
    /// for the pages past the last, which read as fill words, one page of blocks after them.
    static std::size_t indexOf(int page, std::uint32_t offset) {
        return static_cast<unsigned>(page) < kPageCount
                   ? static_cast<std::size_t>(page) * kPageSize + offset
                   : kProgramWords + offset;
    }

    /// The block of this index, translated when first asked for.
    const Block& at(std::size_t index) {
        Block& block = blocks_[index];
        if (block.steps == nullptr) [[unlikely]] {
            translate(index, block);
        }
        return block;
    }

private:
    void translate(std::size_t index, Block& block);
    /// Room for `count` steps that stays where it is until the cache is emptied.
    Step* allocate(std::size_t count);
    void clear();

    /// Program memory and breakpoints as translated.
    std::array<Word, kProgramWords> words_{};
    std::array<bool, kProgramWords> breakpoints_{};
    bool translated_ = false;
    std::uint64_t epoch_ = 0;
    const void* const* labels_ = nullptr;
    /// By the program address of the first word, then a page of fill words.
    std::array<Block, kProgramWords + kPageSize> blocks_{};
    std::vector<std::unique_ptr<Step[]>> chunks_;
    std::size_t chunk_ = 0; ///< the chunk being filled
    std::size_t used_ = 0;  ///< steps used in it
};

/// The operation and the condition of its branch of a fused kind; the operation is Kind::stop
/// for the other kinds.
struct FusedParts {
    Kind operation;
    Condition condition;
};
FusedParts fusedParts(Kind kind);

/// Whether the first word of the block has a breakpoint. (A mark first in the block may also
/// be of a later word, after a branch the block went through.)
inline bool startsAtBreakpoint(const Block& block) {
    return block.steps->e.kind == Kind::breakpoint && block.steps->fromEnd == block.length;
}

/// execute() through the block tier: the same states and results, the same Stop.
Stop executeBlocks(Machine& m, const Job& job, bool stopAtHalt, BlockCache& blocks);
/// executeBlocks() on a cache already checked for this run.
Stop runBlocks(Machine& m, const Job& job, bool stopAtHalt, BlockCache& blocks);

} // namespace korin::detail
