// The pacer against hosts of every speed, on a fake clock: painting asks at
// every event (one every 5 ms for 3 s) and writes whenever a frame is due;
// the host renders the newest request whenever it is idle and delivers it
// after its latency, acknowledging the request that was outstanding when the
// render started.
#include <gtest/gtest.h>

#include <cstdint>

#include "host/preview_pacer.h"

namespace brenvallis::ae {
namespace {

struct SlowHostRun {
    int writes = 0;
    bool live = false;
    std::uint64_t acknowledgements = 0;
    std::uint64_t timeouts = 0;
};

SlowHostRun paintAgainstHost(std::int64_t latencyUs) {
    constexpr std::int64_t kEventUs = 5'000;
    constexpr std::int64_t kStrokeUs = 3'000'000;
    PreviewPacer p;
    SlowHostRun run;
    bool rendering = false;
    std::uint64_t renderToken = 0;
    std::int64_t renderDoneUs = 0;
    bool changedSinceRender = false;
    for (std::int64_t now = 0; now < kStrokeUs; now += kEventUs) {
        if (rendering && renderDoneUs <= now) {
            p.onFrameDelivered(renderToken, renderDoneUs);
            rendering = false;
        }
        // The pen-down write is not paced.
        if (now == 0 || p.isFrameDue(now)) {
            p.requestFrame(now);
            ++run.writes;
            changedSinceRender = true;
        }
        if (!rendering && changedSinceRender) {
            rendering = true;
            renderToken = p.outstandingToken();
            renderDoneUs = now + latencyUs;
            changedSinceRender = false;
        }
    }
    run.live = p.live();
    run.acknowledgements = p.acknowledgements();
    run.timeouts = p.timeouts();
    return run;
}

TEST(PreviewPacerSlowHostTest, ASlowHostIsNotFloodedAndThePacerBecomesLiveAgain) {
    struct Row {
        std::int64_t latencyUs;
        int maxWrites;  // 0: no bound beyond the pacer's own spacing
        bool liveAtEnd;
        std::uint64_t timeouts;
    };
    const Row rows[] = {
        // Fast: one write per interval, never held back for long.
        {20'000, 0, true, 0},
        // Below the first watchdog: every request is delivered in time.
        {140'000, 3'000'000 / 140'000 + 4, true, 0},
        // Slower than the first watchdog: one time-out, then the delivery of
        // the earlier request makes the pacer live with the true latency.
        {160'000, 3'000'000 / 160'000 + 4, true, 1},
        {300'000, 3'000'000 / 300'000 + 4, true, 1},
        // Slower than the largest watchdog (500 ms): fourteen requests were
        // made before the first delivery, so it is no longer among the last
        // eight and the pacer keeps the not-live spacing of 33,333 us.
        {600'000, 3'000'000 / 33'333 + 1, false, 1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.latencyUs);
        const SlowHostRun run = paintAgainstHost(r.latencyUs);
        EXPECT_EQ(run.live, r.liveAtEnd);
        EXPECT_EQ(run.timeouts, r.timeouts);
        if (r.maxWrites != 0) {
            EXPECT_LE(run.writes, r.maxWrites);
        }
        if (r.liveAtEnd) {
            EXPECT_GE(run.acknowledgements, 1u);
        }
    }
}

TEST(PreviewPacerSlowHostTest, AnEarlierRequestCountsOnlyWhileNotLive) {
    PreviewPacer p;
    const std::uint64_t first = p.requestFrame(0);
    // Live: a stale delivery changes nothing.
    const std::uint64_t second = p.requestFrame(10'000);
    p.onFrameDelivered(first, 12'000);
    EXPECT_EQ(p.acknowledgements(), 0u);
    EXPECT_EQ(p.outstandingToken(), second);

    // The watchdog runs out: time-out, not live.
    const std::uint64_t third = p.requestFrame(160'000);
    EXPECT_EQ(p.timeouts(), 1u);
    EXPECT_FALSE(p.live());
    // The first request is delivered at last: live, latency from its own time.
    p.onFrameDelivered(first, 170'000);
    EXPECT_TRUE(p.live());
    EXPECT_EQ(p.acknowledgements(), 1u);
    EXPECT_TRUE(p.hasSmoothed());
    EXPECT_EQ(p.smoothedUs(), 170'000);
    EXPECT_EQ(p.intervalUs(), 37'499);  // one step of 4,166 toward the 100,000 cap
    EXPECT_EQ(p.outstandingToken(), third);
    // Live again, so the second (stale) one no longer counts.
    p.onFrameDelivered(second, 171'000);
    EXPECT_EQ(p.acknowledgements(), 1u);
    p.onFrameDelivered(third, 300'000);
    EXPECT_EQ(p.acknowledgements(), 2u);
    EXPECT_EQ(p.outstandingToken(), 0u);
}

TEST(PreviewPacerSlowHostTest, OnlyTheLastEightRequestsAreRemembered) {
    PreviewPacer p;
    std::uint64_t tokens[10] = {};
    tokens[0] = p.requestFrame(0);
    tokens[1] = p.requestFrame(200'000);  // time-out: not live from here
    ASSERT_FALSE(p.live());
    for (int k = 2; k < 10; ++k)
        tokens[k] = p.requestFrame(200'000 + 40'000 * k);
    // Tokens 3 to 10 are the last eight; 1 and 2 are forgotten.
    p.onFrameDelivered(tokens[0], 700'000);
    p.onFrameDelivered(tokens[1], 700'000);
    EXPECT_FALSE(p.live());
    EXPECT_EQ(p.acknowledgements(), 0u);
    p.onFrameDelivered(tokens[2], 700'000);
    EXPECT_TRUE(p.live());
    EXPECT_EQ(p.smoothedUs(), 700'000 - 280'000);
    EXPECT_EQ(p.outstandingToken(), tokens[9]);
}

}  // namespace
}  // namespace brenvallis::ae
