#include "ui/run_pacer.h"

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

} // namespace korin
