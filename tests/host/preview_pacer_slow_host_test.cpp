// The pacer against hosts of every speed, on a fake clock: painting asks at
// every event (one every 5 ms for 3 s) and writes whenever a frame is due;
// the host renders the newest request whenever it is idle and delivers it
// after its latency, acknowledging the request that was outstanding when the
// render started.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

#include "host/preview_pacer.h"

namespace brenvallis::ae {
namespace {

struct SlowHostRun {
    int writes = 0;
    bool live = false;
    std::uint64_t acknowledgements = 0;
    std::uint64_t timeouts = 0;
    PacingSnapshot pacing;  // what the next stroke starts from
};

SlowHostRun paintAgainstHost(std::int64_t latencyUs, const PacingSnapshot& carried = {}) {
    constexpr std::int64_t kEventUs = 5'000;
    constexpr std::int64_t kStrokeUs = 3'000'000;
    PreviewPacer p;
    p.restore(carried);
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
    run.pacing = p.snapshot();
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
        // Slower than the largest watchdog (500 ms): the writes after the
        // time-out back off, so the first delivery is still remembered and
        // few writes were made before it, and the pacer then waits twice
        // the learned latency.
        {600'000, 3'000'000 / 600'000 + 4, true, 1},
        // A host that never delivers: after the time-out the spacing doubles
        // up to 250 ms (0, 150, 185, 255, 390, 640, 890 ... 2,890 ms).
        {10'000'000, 15, false, 1},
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
        } else {
            EXPECT_EQ(run.acknowledgements, 0u);
        }
        // The next stroke of the same instance starts from that pacing and
        // keeps within the same bounds.
        SCOPED_TRACE("next stroke");
        const SlowHostRun next = paintAgainstHost(r.latencyUs, run.pacing);
        EXPECT_EQ(next.live, r.liveAtEnd);
        if (r.maxWrites != 0) {
            EXPECT_LE(next.writes, r.maxWrites);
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

TEST(PreviewPacerSlowHostTest, OnlyTheLastSixteenRequestsAreRemembered) {
    PreviewPacer p;
    std::uint64_t tokens[18] = {};
    tokens[0] = p.requestFrame(0);
    tokens[1] = p.requestFrame(200'000);  // time-out: not live from here
    ASSERT_FALSE(p.live());
    for (int k = 2; k < 18; ++k) {
        tokens[k] = p.requestFrame(200'000 + 40'000 * k);
    }
    // Tokens 3 to 18 are the last sixteen; 1 and 2 are forgotten.
    p.onFrameDelivered(tokens[0], 1'000'000);
    p.onFrameDelivered(tokens[1], 1'000'000);
    EXPECT_FALSE(p.live());
    EXPECT_EQ(p.acknowledgements(), 0u);
    p.onFrameDelivered(tokens[2], 1'000'000);
    EXPECT_TRUE(p.live());
    EXPECT_EQ(p.smoothedUs(), 1'000'000 - 280'000);
    EXPECT_EQ(p.outstandingToken(), tokens[17]);
}

TEST(PreviewPacerSlowHostTest, AfterATimeOutTheSpacingDoublesUntilSomethingIsDelivered) {
    PreviewPacer p;
    const std::uint64_t first = p.requestFrame(0);
    // The time-out at 150 ms; each request made on the dot of its due time.
    std::int64_t at = 150'000;
    p.requestFrame(at);
    ASSERT_EQ(p.timeouts(), 1u);
    const std::int64_t spacings[] = {33'333, 66'666, 133'332, 250'000, 250'000};
    for (const std::int64_t spacing : spacings) {
        SCOPED_TRACE(spacing);
        EXPECT_EQ(p.notLiveSpacingUs(), spacing);
        EXPECT_FALSE(p.isFrameDue(at + spacing - 1));
        EXPECT_TRUE(p.isFrameDue(at + spacing));
        at += spacing;
        p.requestFrame(at);
    }
    EXPECT_EQ(p.timeouts(), 1u);
    // The delivery of the first request: live, and the back-off is over.
    p.onFrameDelivered(first, at + 1'000);
    EXPECT_TRUE(p.live());
    EXPECT_EQ(p.requestsSinceTimeout(), 0u);
    EXPECT_EQ(p.notLiveSpacingUs(), p.intervalUs());
}

TEST(PreviewPacerSlowHostTest, ANotLivePacerBacksOffOnlyAfterATimeOut) {
    // A session whose bytes no render can match resets its pacer and paces on
    // the clock alone: no time-out was seen, so there is nothing to back off.
    // A pacing carried over from a stroke that ended not live was last seen
    // waiting in vain, and backs off from its first request.
    struct Case {
        const char* name;
        bool restoreNotLive;
        std::vector<std::int64_t> spacings;
    };
    const Case cases[] = {
        {"reset", false, {33'333, 33'333, 33'333, 33'333, 33'333, 33'333}},
        {"restored not live", true, {33'333, 66'666, 133'332, 250'000, 250'000, 250'000}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PreviewPacer p;
        if (c.restoreNotLive) {
            p.restore(PacingSnapshot{true, false, false, 33'333, 0, 0});
        } else {
            p.reset();
        }
        std::int64_t at = 0;
        for (const std::int64_t spacing : c.spacings) {
            p.requestFrame(at);
            EXPECT_FALSE(p.isFrameDue(at + spacing - 1));
            EXPECT_TRUE(p.isFrameDue(at + spacing));
            at += spacing;
        }
        EXPECT_EQ(p.timeouts(), 0u);
    }
}

TEST(PreviewPacerSlowHostTest, ALivePacerWaitsTwiceALatencyBeyondTheLargestWatchdog) {
    struct Case {
        bool hasSmoothed;
        std::int64_t smoothed;
        std::int64_t hold;
    };
    const Case cases[] = {
        // Up to 250 ms the watchdog alone decides.
        {false, 0, 150'000},
        {true, 40'000, 150'000},
        {true, 100'000, 300'000},
        {true, 250'000, 500'000},
        // Beyond: twice the latency, at most 2 s.
        {true, 250'001, 500'002},
        {true, 600'000, 1'200'000},
        {true, 1'000'000, 2'000'000},
        {true, 1'000'001, 2'000'000},
        {true, std::numeric_limits<std::int64_t>::max(), 2'000'000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.smoothed);
        PreviewPacer p;
        p.restore(PacingSnapshot{true, true, c.hasSmoothed, 100'000, c.smoothed, 0});
        EXPECT_EQ(p.holdMicros(), c.hold);
        p.requestFrame(1'000'000);
        EXPECT_FALSE(p.isFrameDue(1'000'000 + c.hold - 1));
        // A request before the hold ran out is no time-out.
        const std::int64_t second = 1'000'000 + c.hold - 1;
        p.requestFrame(second);
        EXPECT_EQ(p.timeouts(), 0u);
        EXPECT_FALSE(p.isFrameDue(second + c.hold - 1));
        EXPECT_TRUE(p.isFrameDue(second + c.hold));
        p.requestFrame(second + c.hold);
        EXPECT_EQ(p.timeouts(), 1u);
    }
}

}  // namespace
}  // namespace brenvallis::ae
