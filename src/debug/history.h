#pragma once

#include "emulator/emulator.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace korin {

/// The run of the machine since the last Assemble or Reset, for travelling back and forth in
/// it, and the last store to every data address (pixel provenance).
///
/// Step n is the state after n words run since the start, PC advanced; step 0 is the state
/// when the first word ran. Nothing is recorded per word: whole-state snapshots are kept at
/// spaced steps, spaced wider as the run grows so that memory stays bounded, and any step is
/// reached by restoring the nearest snapshot before it and running on from there, which is
/// exact because execution is deterministic. While a History is in use, words are run only
/// through it, so that its count and the store log stay true.
class History {
public:
    /// Coarse snapshots start this far apart: a snapshot (700 KB) costs about as much as
    /// 100 000 words, so recording stays within a few per cent of the plain run speed.
    static constexpr std::uint64_t kFirstSpacing = std::uint64_t{1} << 23;

    /// A history of the emulator's machine, started as restart() starts it. The spacing
    /// (rounded up to a power of two of at least 32) is for tests, which want many snapshots.
    explicit History(Emulator& emulator, std::uint64_t firstSpacing = kFirstSpacing);
    ~History();
    History(const History&) = delete;
    History& operator=(const History&) = delete;

    /// Starts a new history at the machine as it stands: after an Assemble or Reset. Step 0 is
    /// taken when the next word runs, so that an advancePC between the two (the window's run
    /// loop after a Reset) belongs to the start.
    void restart();

    /// Runs as Emulator::run does from the current step, recording. The store log and step
    /// count are the history's own: options.storeLog and options.stepsBefore are ignored.
    /// After a step back this runs the known steps again, exactly as before.
    RunResult run(std::uint64_t maxSteps, RunOptions options = {});

    /// The current step: words run from the start to the machine's state.
    std::uint64_t position() const { return position_; }
    /// The furthest step reached since the start.
    std::uint64_t length() const { return length_; }

    /// Puts the machine (registers, flags, page, data memory, LCD) and the store log into the
    /// state of step n. False, and nothing changes, when n is past length().
    bool goTo(std::uint64_t n);
    /// goTo(position() - 1); false at the start.
    bool stepBack();
    /// Goes back to the latest earlier step at which a word with a breakpoint is about to run,
    /// or to the start when there is none. Returns the step reached.
    std::uint64_t runBack();

    /// The last store to every data address as of the current step.
    const StoreLog& stores() const { return log_; }
    /// The step just before the last store to a data address ran (the store is step + 1), for
    /// travelling to the moment that painted a pixel; nothing when none since the start.
    std::optional<std::uint64_t> beforeLastStore(Word address) const;
    /// The data address that the word of the current step stored to, if it stored: the row
    /// the memory view tints.
    std::optional<Word> lastWordStore() const;

    /// Bytes held by the snapshots: at most about 140 MB however long the run.
    std::size_t memoryBytes() const;

private:
    struct Snapshot;
    /// Snapshots; coarse_ and close_ keep theirs in step order.
    using Tier = std::vector<std::unique_ptr<Snapshot>>;

    void takeOrigin();
    Snapshot& capture(std::uint64_t step);
    void restore(const Snapshot& snapshot);
    void record();
    void thin();
    /// The snapshot with the largest step not above n.
    const Snapshot* nearest(std::uint64_t n) const;
    /// Runs the known steps from the current one up to n, ignoring breakpoints, keeping close
    /// snapshots of the span that n lies in. With breakpoints, it stops at every step where a
    /// word with a breakpoint is about to run and returns the last such step.
    std::optional<std::uint64_t> replay(std::uint64_t n, bool findBreakpoints);
    std::unique_ptr<Snapshot> fresh();
    /// Empties a tier, keeping its snapshots' memory for later captures.
    void retire(Tier& tier);

    Emulator& emulator_;
    StoreLog log_;
    std::uint64_t position_ = 0;
    std::uint64_t length_ = 0;
    bool started_ = false;
    std::uint64_t firstSpacing_;
    std::uint64_t spacing_;
    Tier coarse_; ///< at step 0 and multiples of spacing_
    /// At multiples of spacing_ / kCloseSnapshots within one span of coarse spacing, taken
    /// while travelling, so that repeated steps back replay only a short stretch.
    Tier close_;
    std::uint64_t closeSpan_ = 0; ///< the first step of the span close_ covers
    Tier spare_;
};

} // namespace korin
