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

/// The clock of a run at a set rate of words a second: how many words are due, when the next
/// one is, whether the displays are due for a redraw (at most once a screen frame, so that
/// redrawing does not eat the rate), and the rate reached.
class WordPace {
public:
    using Clock = RunPacer::Clock;

    static constexpr Clock::duration kFrame = std::chrono::microseconds(16'667);

    /// A paced run starts at `now`.
    void begin(Clock::time_point now, int rate);
    /// The rate changed during the run; the words from now on follow it.
    void setRate(Clock::time_point now, int rate);

    /// The words due at `now`, one at least. After a stall (a box, a busy machine) the words
    /// missed are dropped beyond two frames' worth rather than run in a burst.
    std::uint64_t due(Clock::time_point now);
    /// `words` words ran at `now`.
    void ran(std::uint64_t words, Clock::time_point now);
    /// When the next word is due.
    Clock::time_point nextWord() const;

    /// Whether a frame has passed since the last redraw; redrawn() notes one.
    bool frameDue(Clock::time_point now) const { return now - lastFrame_ >= kFrame; }
    void redrawn(Clock::time_point now) { lastFrame_ = now; }

    /// Words a second since the run began, 0 before any time has passed.
    double reached(Clock::time_point now) const;

private:
    int rate_ = 1;
    Clock::time_point begun_{};
    Clock::time_point since_{}; ///< the words due count from here
    std::uint64_t sinceWords_ = 0;
    std::uint64_t words_ = 0;
    Clock::time_point lastFrame_{};
};

} // namespace korin
