#pragma once

#include "debug/history.h"
#include "emulator/emulator.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace korin {

/// How many times the word at each program address ran from the start of a history to the
/// step it stands at, derived on demand so that runs and replays pay nothing for it.
///
/// The counter keeps a machine of its own at the step its counts are of and, when asked for
/// another step, counts the words in between on it: forward from there, or back from the
/// nearest checkpoint above (the counts alone, kept every `spacing` words as the counting
/// passes) by counting forward from the history's machine and taking those off. It runs in
/// batches that end before each word whose next address depends on the machine (a conditional
/// or computed write of PC), so that the addresses of a batch follow from the words alone; a
/// batch that is a loop runs on the fastest engine and is counted in rounds. A word that halts
/// (leaves the whole machine as it found it) runs for ever after, so the rest of a run is added
/// at once. Checkpoints take at most kCheckpointBound bytes; past that every second one is
/// dropped and the spacing doubles.
class LineCounter {
public:
    /// Checkpoints start this far apart: a step back counts at most this many words.
    static constexpr std::uint64_t kCheckpointSpacing = std::uint64_t{1} << 20;
    static constexpr std::size_t kCheckpointBound = std::size_t{16} << 20;
    /// Counts by program address: page * 256 + offset, for every page PC can address.
    static constexpr std::size_t kAddresses = std::size_t{1} << 16;

    explicit LineCounter(std::uint64_t spacing = kCheckpointSpacing);
    ~LineCounter();
    LineCounter(const LineCounter&) = delete;
    LineCounter& operator=(const LineCounter&) = delete;

    /// Brings the counts to the step `history` stands at, `live` being its machine there,
    /// counting forward at most about `words` words at a time (a step back always finishes).
    /// True once the counts are of that step.
    bool update(const History& history, const Emulator& live, std::uint64_t words);

    /// Times the word at each address ran, as of step(); all 0 before the first update.
    std::span<const std::uint64_t> counts() const { return counts_; }
    /// The step the counts are of.
    std::uint64_t step() const { return step_; }
    /// Bytes the checkpoints hold.
    std::size_t checkpointBytes() const { return checkpointBytes_; }

private:
    struct Checkpoint {
        std::uint64_t step = 0;
        std::vector<std::uint32_t> addresses;
        std::vector<std::uint64_t> counts;
        std::size_t bytes() const;
    };

    void startOver(const History& history, const Emulator& live);
    /// Counts `words` words on the own machine from step_, adding them (or taking them off),
    /// leaving checkpoints on the way when asked.
    void count(std::uint64_t words, bool add, bool keepCheckpoints);
    /// Counts the `words` words of a batch from `from` that no stop ends, `one` each: a loop
    /// among them in rounds, so that a long batch costs what its path holds.
    void walkLong(std::size_t from, std::uint64_t words, std::uint64_t one);
    /// The counts of a checkpoint into counts_, at its step.
    void load(const Checkpoint& checkpoint);
    void keep();
    void thin();
    /// The first checkpoint at or above `step`, if any.
    const Checkpoint* above(std::uint64_t step) const;
    /// To the earlier step `target` at which `live` stands: from the nearest counts above it.
    void back(const Emulator& live, std::uint64_t target);
    void copyMachine(const Emulator& live);

    std::uint64_t firstSpacing_;
    std::uint64_t spacing_;
    std::optional<std::uint64_t> generation_;
    std::unique_ptr<Emulator> own_;
    std::uint64_t step_ = 0;
    std::vector<std::uint64_t> counts_;
    /// The address after each word, where the word alone tells it.
    std::vector<std::uint16_t> next_;
    /// The words that end a batch: their next address depends on the machine.
    std::vector<bool> stops_;
    /// A long batch's path of addresses, and where on it each address is (-1: not on it).
    std::vector<std::size_t> path_;
    std::vector<std::int32_t> onPath_;
    /// From this step on the machine never changes: every word is the one at haltAddress_.
    std::optional<std::uint64_t> haltStep_;
    std::size_t haltAddress_ = 0;
    /// In step order; the last may be off the spacing (where counting last went furthest).
    std::vector<Checkpoint> checkpoints_;
    std::size_t checkpointBytes_ = 0;
};

} // namespace korin
