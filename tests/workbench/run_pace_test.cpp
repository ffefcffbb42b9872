#include "workbench/run_pace.h"

#include <gtest/gtest.h>

namespace korin {
namespace {

using namespace std::chrono_literals;
using Clock = RunPacer::Clock;

TEST(RunPacer, EventsAreDueOnlyOnceASliceHasPassedSinceTheyWereLastDispatched) {
    RunPacer pacer;
    const Clock::time_point start{};
    pacer.begin(start);
    EXPECT_FALSE(pacer.chunkDone(1, start + 1ms));
    EXPECT_FALSE(pacer.chunkDone(1, start + 4ms));
    EXPECT_TRUE(pacer.chunkDone(1, start + 5ms));
    EXPECT_TRUE(pacer.chunkDone(1, start + 6ms)); // still due until they are dispatched
    pacer.eventsDone(start + 8ms);
    EXPECT_FALSE(pacer.chunkDone(1, start + 12ms));
    EXPECT_TRUE(pacer.chunkDone(1, start + 13ms));
}

TEST(RunPacer, ChunksAdaptToTakeAboutAMillisecond) {
    RunPacer pacer;
    Clock::time_point now{};
    pacer.begin(now);
    // At 100 words a microsecond a chunk of a millisecond is 100000 words; growth is at most
    // twofold a chunk, so it gets there step by step and then stays.
    std::uint64_t previous = pacer.chunk();
    for (int n = 0; n < 20; ++n) {
        const std::uint64_t chunk = pacer.chunk();
        now += std::chrono::nanoseconds(chunk * 10);
        pacer.chunkDone(chunk, now);
        EXPECT_LE(pacer.chunk(), 2 * previous);
        previous = pacer.chunk();
    }
    EXPECT_EQ(pacer.chunk(), 100000U);

    // A slow chunk (the words now paint, say) shrinks the next one at once.
    now += 10ms;
    pacer.chunkDone(pacer.chunk(), now);
    EXPECT_EQ(pacer.chunk(), 10000U);
}

TEST(RunPacer, ChunkSizesStayWithinBounds) {
    RunPacer pacer;
    Clock::time_point now{};
    pacer.begin(now);
    for (int n = 0; n < 40; ++n) {
        pacer.chunkDone(pacer.chunk(), now); // a chunk that took no measurable time
    }
    EXPECT_EQ(pacer.chunk(), RunPacer::kMaxChunk);
    now += 1h;
    pacer.chunkDone(pacer.chunk(), now);
    EXPECT_EQ(pacer.chunk(), RunPacer::kMinChunk);
}

TEST(RunPacer, ShortChunksLeaveTheSizeAlone) {
    // A step runs one word, and a chunk cut short by an illegal word says nothing of the speed.
    RunPacer pacer;
    pacer.begin({});
    pacer.chunkDone(1, Clock::time_point{} + 1h);
    EXPECT_EQ(pacer.chunk(), RunPacer::kFirstChunk);
}

} // namespace
} // namespace korin

namespace korin {
namespace {

TEST(WordPace, RunsTheWordsTheClockMakesDueAndDropsAStallsBacklog) {
    using namespace std::chrono_literals;
    WordPace pace;
    Clock::time_point now{};
    pace.begin(now, 1000);
    EXPECT_TRUE(pace.frameDue(now)); // the first word shows at once
    EXPECT_EQ(pace.due(now), 1U);
    pace.ran(1, now);
    EXPECT_EQ(pace.nextWord(), now + 1ms);
    now += 5500us;
    EXPECT_EQ(pace.due(now), 5U); // words 1 to 5
    pace.ran(5, now);
    EXPECT_EQ(pace.due(now), 1U); // never none
    // A stall of a second: two frames' worth, not a thousand words.
    now += 1s;
    EXPECT_EQ(pace.due(now), 32U);
    pace.ran(32, now);
    EXPECT_EQ(pace.due(now + 1ms), 1U);

    pace.redrawn(now);
    EXPECT_FALSE(pace.frameDue(now + 16ms));
    EXPECT_TRUE(pace.frameDue(now + 17ms));

    // A new rate counts from the moment it was set.
    pace.setRate(now, 10);
    EXPECT_EQ(pace.nextWord(), now);
    pace.ran(1, now);
    EXPECT_EQ(pace.nextWord(), now + 100ms);
    EXPECT_NEAR(pace.reached(now), 39.0 / 1.0055, 0.01);
}

} // namespace
} // namespace korin
