#include "workbench/run_pace.h"

#include <algorithm>

namespace korin {

void RunPacer::begin(Clock::time_point now) {
    chunkStart_ = now;
    lastEvents_ = now;
}

bool RunPacer::chunkDone(std::uint64_t steps, Clock::time_point now) {
    const Clock::duration took = now - chunkStart_;
    chunkStart_ = now;
    if (steps == chunk_) {
        // Grow at most twofold a chunk, so one fast chunk cannot make the next one too long;
        // shrink at once when a chunk ran slow.
        std::uint64_t next = chunk_ * 2;
        if (took.count() > 0) {
            const auto scaled = static_cast<double>(chunk_) *
                                static_cast<double>(kChunkTime.count()) /
                                static_cast<double>(took.count());
            next = std::min(next, static_cast<std::uint64_t>(scaled));
        }
        chunk_ = std::clamp(next, kMinChunk, kMaxChunk);
    }
    return now - lastEvents_ >= kSlice;
}

void RunPacer::eventsDone(Clock::time_point now) {
    chunkStart_ = now;
    lastEvents_ = now;
}

void WordPace::begin(Clock::time_point now, int rate) {
    rate_ = std::max(rate, 1);
    begun_ = now;
    since_ = now;
    sinceWords_ = 0;
    words_ = 0;
    lastFrame_ = now - kFrame; // the first word is shown at once
}

void WordPace::setRate(Clock::time_point now, int rate) {
    if (std::max(rate, 1) != rate_) {
        rate_ = std::max(rate, 1);
        since_ = now;
        sinceWords_ = words_;
    }
}

std::uint64_t WordPace::due(Clock::time_point now) {
    const auto elapsed = std::chrono::duration<double>(now - since_).count();
    // The first word of a run is due at its start.
    const auto expected = static_cast<std::uint64_t>(elapsed * rate_) + 1;
    const std::uint64_t done = words_ - sinceWords_;
    const std::uint64_t burst =
        2 *
        std::max<std::uint64_t>(
            static_cast<std::uint64_t>(rate_ * std::chrono::duration<double>(kFrame).count()), 1);
    if (expected <= done) {
        return 1;
    }
    if (expected - done > burst) {
        // Behind by more than the burst: count from a moment that leaves one burst due.
        since_ = now - std::chrono::duration_cast<Clock::duration>(
                           std::chrono::duration<double>(static_cast<double>(burst - 1) / rate_));
        sinceWords_ = words_;
        return burst;
    }
    return expected - done;
}

void WordPace::ran(std::uint64_t words, Clock::time_point) {
    words_ += words;
}

WordPace::Clock::time_point WordPace::nextWord() const {
    // Word n (0-based, counted from since_) is due n / rate seconds after since_.
    const double at = static_cast<double>(words_ - sinceWords_) / rate_;
    return since_ + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(at));
}

double WordPace::reached(Clock::time_point now) const {
    const double seconds = std::chrono::duration<double>(now - begun_).count();
    return seconds > 0 ? static_cast<double>(words_) / seconds : 0.0;
}

} // namespace korin
