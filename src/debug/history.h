#pragma once

#include "emulator/emulator.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace korin {

/// The run of the machine since the last Assemble or Reset, for travelling back and forth in
/// it, and the last store to every data address (pixel provenance).
///
/// Step n is the state after n words run since the start, PC advanced; step 0 is the state
/// when the first word ran. Nothing is recorded per word: snapshots of the whole state are kept
/// at spaced steps, and any step is reached by restoring the nearest snapshot before it and
/// running on from there, which is exact because execution is deterministic. A snapshot holds
/// the data memory, LCD and store log packed against the start (runs of addresses whose last
/// stores follow one pattern take a few bytes), so a program that paints in any orderly way
/// keeps snapshots of a few hundred bytes and their spacing narrow however long it runs; only
/// when they outgrow kMemoryBound are the oldest of them thinned to twice the spacing, as few
/// as make them fit, so the snapshots go on filling the bound. While a History is in use, words are
/// run only through it, so that its count, the store log and the data memory stay true.
///
/// Travel costs at most one restore and a replay of the spacing (kFirstSpacing, 8 million
/// words, until the snapshots fill the bound); a step back, also the first after a long run,
/// replays at most kTailStride words, and each further one a small fraction of that, because
/// the replays leave close snapshots just before the step they reach.
class History {
public:
    /// Coarse snapshots start this far apart, and stay so while they fit into the bound.
    static constexpr std::uint64_t kFirstSpacing = std::uint64_t{1} << 23;
    /// A run leaves a snapshot at least this often, also when the coarse spacing has widened.
    static constexpr std::uint64_t kTailStride = std::uint64_t{1} << 25;
    /// The most bytes the history holds (memoryBytes), however long the run.
    static constexpr std::size_t kMemoryBound = 140'000'000;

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

    /// Travel in pieces, so that a caller can take a Stop between them: beginGoTo or
    /// beginRunBack, then continueTravel until it says the travel is done (travelEnd() tells
    /// where it ended), or endTravel to stop it early. goTo and runBack are these at once.
    /// False, and nothing begins, when n is past length().
    bool beginGoTo(std::uint64_t n);
    /// A run back stops only at the breakpoint steps `accept` takes (asked with the machine in
    /// that step's state; all when empty), and not below `floor`: when it finds none above it,
    /// it ends at `floor` (TravelEnd::atFloor).
    void beginRunBack(std::function<bool()> accept = {}, std::uint64_t floor = 0);
    /// Replays up to about `words` words of the travel; true once it is done.
    bool continueTravel(std::uint64_t words);
    /// Ends the travel before it is done. A jump stays at the step it got to; a run back goes
    /// to the earliest step from which on to where it began no breakpoint word is about to run,
    /// so what it skipped holds no stop.
    void endTravel();
    bool travelling() const { return travel_ != nullptr; }
    /// How a finished travel ended: the step reached, and for a run back whether it stopped at
    /// a breakpoint word (otherwise it reached the start).
    struct TravelEnd {
        std::uint64_t step = 0;
        bool atBreakpoint = false;
        bool atFloor = false;
    };
    TravelEnd travelEnd() const { return travelEnd_; }
    /// The words of the travel replayed and its most words in all, for showing progress.
    struct TravelProgress {
        std::uint64_t done = 0;
        std::uint64_t total = 0;
    };
    TravelProgress travelProgress() const;

    /// The last store to every data address as of the current step.
    const StoreLog& stores() const { return log_; }
    /// The step just before the last store to a data address ran (the store is step + 1), for
    /// travelling to the moment that painted a pixel; nothing when none since the start.
    std::optional<std::uint64_t> beforeLastStore(Word address) const;
    /// The data address that the word of the current step stored to, if it stored: the row
    /// the memory view tints.
    std::optional<Word> lastWordStore() const;

    /// Bytes the history holds: the start, the snapshots, the store log and its work space.
    /// At most kMemoryBound.
    std::size_t memoryBytes() const;
    /// The steps between coarse snapshots now.
    std::uint64_t spacing() const { return spacing_; }

    /// How many times the history started again, so that what is derived from it (the line
    /// counts) knows when to start again too.
    std::uint64_t generation() const { return generation_; }
    /// Puts the state of step 0 (registers, flags, page, data memory, LCD) into another
    /// emulator; its program memory is the caller's. False, and nothing changes, before the
    /// first word ran, when the machine as it stands is step 0.
    bool putStart(Emulator& into) const;

private:
    struct Snapshot;
    struct Travel;
    /// A replay of the known steps up to a target, in pieces.
    struct Replay {
        std::uint64_t target = 0;
        bool findBreakpoints = false;
        std::uint64_t stride = 1;           ///< between the close snapshots it leaves
        std::uint64_t keepFrom = 0;         ///< close snapshots are left from here on
        std::optional<std::uint64_t> found; ///< the last breakpoint step met
        std::function<bool()> accept;       ///< which breakpoint steps count; all when empty
    };
    /// Snapshots in step order.
    using Tier = std::vector<std::unique_ptr<Snapshot>>;

    void takeOrigin();
    std::unique_ptr<Snapshot> capture() const;
    void restore(const Snapshot& snapshot);
    /// At the end of a stretch of a run: the coarse snapshot due here, or a tail one.
    void record();
    /// Adds a close snapshot of the current step, dropping the one farthest from `near` when
    /// there are too many.
    void keepClose(std::uint64_t near);
    bool hasClose(std::uint64_t step) const;
    /// Drops, oldest first, the coarse snapshots a doubled spacing would not keep until they
    /// fit; the spacing doubles once every snapshot is a multiple of twice its value.
    void thin();
    std::size_t coarseBudget() const;
    /// The steps between the close snapshots a replay leaves.
    std::uint64_t closeStride() const;
    /// The snapshot with the largest step not above n.
    const Snapshot* nearest(std::uint64_t n) const;
    /// Runs the known steps from the current one up to n, ignoring breakpoints, leaving close
    /// snapshots in the stretch before n. With breakpoints, it stops at every step where a
    /// word with a breakpoint is about to run and returns the last such step.
    std::optional<std::uint64_t> replay(std::uint64_t n, bool findBreakpoints);
    Replay startReplay(std::uint64_t n, bool findBreakpoints) const;
    /// Replays up to `budget` words of the replay, taken from it; true once it reached its
    /// target.
    bool replayFor(Replay& replay, std::uint64_t& budget);
    void finishTravel(std::uint64_t step, bool atBreakpoint, bool atFloor = false);
    /// A breakpoint step met in a replay: found, when the replay takes it.
    void noteBreakpoint(Replay& replay) const;

    Emulator& emulator_;
    StoreLog log_;
    std::uint64_t position_ = 0;
    std::uint64_t length_ = 0;
    bool started_ = false;
    std::uint64_t generation_ = 0;
    std::uint64_t firstSpacing_;
    std::uint64_t spacing_;
    /// Data memory and LCD at step 0, which the snapshots are packed against.
    std::vector<Word> originData_;
    std::vector<std::uint8_t> originLcd_;
    std::array<Word, kRegisterCount> originRegisters_{};
    Tier coarse_; ///< at step 0 and multiples of spacing_
    /// Between coarse ones: left by replays just before the steps they reached, and by runs
    /// every kTailStride words once the spacing is wider.
    Tier close_;
    std::size_t coarseBytes_ = 0;
    std::size_t closeBytes_ = 0;
    /// Work space of packing and unpacking.
    mutable std::vector<std::uint8_t> packing_;
    std::vector<std::uint8_t> pixels_;
    std::unique_ptr<Travel> travel_;
    TravelEnd travelEnd_;
};

} // namespace korin
