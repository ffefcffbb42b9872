#pragma once

#include <chrono>
#include <cstdint>

namespace korin {

/// Decides how often a run stops to dispatch the window's queued events. Dispatching costs far
/// more than a word, so the run executes words in chunks sized to take about kChunkTime each
/// (the clock is read once per chunk) and dispatches events only once kSlice has passed since
/// it last did.
class RunPacer {
public:
    using Clock = std::chrono::steady_clock;

    static constexpr Clock::duration kSlice = std::chrono::milliseconds(5);
    static constexpr Clock::duration kChunkTime = std::chrono::milliseconds(1);
    static constexpr std::uint64_t kFirstChunk = 1024;
    static constexpr std::uint64_t kMinChunk = 16;
    static constexpr std::uint64_t kMaxChunk = std::uint64_t{1} << 24;

    /// The number of words the next chunk of a run executes.
    std::uint64_t chunk() const { return chunk_; }

    /// A run loop starts at `now`, right after an event was dispatched.
    void begin(Clock::time_point now);

    /// A chunk ended at `now` after `steps` words; a full chunk retunes the chunk size to the
    /// measured speed. Returns whether the events are due.
    bool chunkDone(std::uint64_t steps, Clock::time_point now);

    /// The queued events were dispatched; their time does not count as run time.
    void eventsDone(Clock::time_point now);

private:
    std::uint64_t chunk_ = kFirstChunk;
    Clock::time_point chunkStart_{};
    Clock::time_point lastEvents_{};
};

} // namespace korin
