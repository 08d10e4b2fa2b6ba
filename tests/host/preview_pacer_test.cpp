#include "host/preview_pacer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

namespace brenvallis::ae {
namespace {

constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
constexpr std::uint64_t kTokensExhausted = std::numeric_limits<std::uint64_t>::max();

// Issues a request at `at` and acknowledges it `latency` later.
void deliver(PreviewPacer& p, std::int64_t at, std::int64_t latency) {
    const std::uint64_t token = p.requestFrame(at);
    p.onFrameDelivered(token, at + latency);
}

PacingSnapshot learned(std::int64_t smoothed, std::int64_t interval = 33'333,
                       std::int32_t streak = 0, bool live = true) {
    return PacingSnapshot{true, live, true, interval, smoothed, streak};
}

TEST(PreviewPacerTest, FreshPacerIsDueAndHoldsBackUntilWatchdog) {
    PreviewPacer p;
    EXPECT_TRUE(p.live());
    EXPECT_EQ(p.intervalUs(), 33'333);
    EXPECT_TRUE(p.isFrameDue(1'000'000));
    EXPECT_EQ(p.requestFrame(1'000'000), 1u);
    EXPECT_EQ(p.nextDueUs(), 1'033'333);
    // Live with an outstanding request: the interval alone does not free it.
    EXPECT_FALSE(p.isFrameDue(1'033'333));
    EXPECT_FALSE(p.isFrameDue(1'149'999));
    EXPECT_TRUE(p.isFrameDue(1'150'000));
}

TEST(PreviewPacerTest, AcknowledgementFreesTheNextRequestAfterTheInterval) {
    PreviewPacer p;
    const auto token = p.requestFrame(0);
    p.onFrameDelivered(token, 20'000);  // below the floor: interval stays 33,333
    EXPECT_EQ(p.intervalUs(), 33'333);
    EXPECT_EQ(p.outstandingToken(), 0u);
    EXPECT_FALSE(p.isFrameDue(33'332));
    EXPECT_TRUE(p.isFrameDue(33'333));
}

struct AdaptCase {
    const char* name;
    std::vector<std::int64_t> latencies;  // one request per second, each delivered after this
    std::int64_t smoothed;
    std::int64_t interval;
    std::int32_t streak;
};

TEST(PreviewPacerTest, IntervalFollowsTheSmoothedLatency) {
    const std::vector<AdaptCase> cases = {
        // 80,000 -> target 100,000; one step of 33,333 / 8 = 4,166.
        {"first slow sample", {80'000}, 80'000, 37'499, 0},
        // Next step is 37,499 / 8 = 4,687.
        {"second slow sample", {80'000, 80'000}, 80'000, 42'186, 0},
        // Target 25,000 lies below the floor.
        {"first fast-ish sample", {20'000}, 20'000, 33'333, 0},
        // (79,993 - 80,000) / 8 truncates toward zero: no change.
        {"truncation toward zero", {80'000, 79'993}, 80'000, 42'186, 0},
        // (80,007 - 80,000) / 8 = 0 as well.
        {"small rise truncates", {80'000, 80'007}, 80'000, 42'186, 0},
        // 80,000 + (0 - 80,000) / 8 = 70,000, target 87,500; step 42,186 / 8 = 5,273.
        {"drop moves smoothed by an eighth", {80'000, 80'000, 0}, 70'000, 47'459, 1},
        // 40,000 -> target 50,000, step 4,166 -> 37,499; then smoothed 40,000,
        // step 4,687 -> 42,186; then step 5,273 -> 47,459; then 50,000 (target
        // is nearer than the step of 5,932).
        {"reaches the target", {40'000, 40'000, 40'000, 40'000}, 40'000, 50'000, 0},
        // Huge latency: the target overflows to 100,000.
        {"overflowing target", {kMax / 2}, kMax / 2, 37'499, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PreviewPacer p;
        std::int64_t at = 1'000'000;
        for (const auto latency : c.latencies) {
            deliver(p, at, latency);
            at += 1'000'000;
        }
        EXPECT_EQ(p.smoothedUs(), c.smoothed);
        EXPECT_EQ(p.intervalUs(), c.interval);
        EXPECT_EQ(p.fastStreak(), c.streak);
        EXPECT_EQ(p.acknowledgements(), c.latencies.size());
    }
}

TEST(PreviewPacerTest, IntervalStopsAtOneHundredMilliseconds) {
    PreviewPacer p;
    for (int i = 0; i < 40; ++i) {
        deliver(p, 1'000'000 * (i + 1), 400'000);
    }
    EXPECT_EQ(p.intervalUs(), 100'000);
}

TEST(PreviewPacerTest, IntervalComesDownByAtMostAStep) {
    PreviewPacer p;
    p.restore(learned(200'000, 100'000));
    // smoothed 200,000 + (0 - 200,000) / 8 = 175,000, target capped at 100,000.
    deliver(p, 1'000'000, 0);
    EXPECT_EQ(p.smoothedUs(), 175'000);
    EXPECT_EQ(p.intervalUs(), 100'000);
    // Restore a lower latency: smoothed 40,000 -> 35,000, target 43,750,
    // a step of 100,000 / 8 = 12,500 down.
    PreviewPacer q;
    q.restore(learned(40'000, 100'000));
    deliver(q, 1'000'000, 0);
    EXPECT_EQ(q.smoothedUs(), 35'000);
    EXPECT_EQ(q.intervalUs(), 87'500);
}

TEST(PreviewPacerTest, EightFastAcknowledgementsLowerTheFloor) {
    PreviewPacer p;
    for (int i = 0; i < 7; ++i) {
        deliver(p, 1'000'000 * (i + 1), 10'000);
    }
    EXPECT_EQ(p.fastStreak(), 7);
    EXPECT_EQ(p.intervalUs(), 33'333);
    deliver(p, 8'000'000, 10'000);
    EXPECT_EQ(p.fastStreak(), 8);
    EXPECT_EQ(p.intervalUs(), 29'167);  // one step of 4,166 toward the 16,667 floor
    deliver(p, 9'000'000, 10'000);
    EXPECT_EQ(p.fastStreak(), 8);  // stops at 8
    EXPECT_EQ(p.intervalUs(), 25'522);
    // One slow acknowledgement: the floor is back at 33,333.
    deliver(p, 10'000'000, 50'000);
    EXPECT_EQ(p.fastStreak(), 0);
    EXPECT_EQ(p.smoothedUs(), 15'000);
    EXPECT_EQ(p.intervalUs(), 33'333);
}

TEST(PreviewPacerTest, FastStreakBoundaryIsTwelveMilliseconds) {
    PreviewPacer p;
    deliver(p, 1'000'000, 12'000);
    EXPECT_EQ(p.fastStreak(), 1);
    deliver(p, 2'000'000, 12'001);
    EXPECT_EQ(p.fastStreak(), 0);
}

TEST(PreviewPacerTest, WatchdogFollowsThreeTimesTheSmoothedLatency) {
    struct Case {
        bool hasSmoothed;
        std::int64_t smoothed;
        std::int64_t watchdog;
    };
    const std::vector<Case> cases = {
        {false, 0, 150'000},      {true, 0, 150'000},       {true, 49'999, 150'000},
        {true, 50'000, 150'000},  {true, 50'001, 150'003},  {true, 100'000, 300'000},
        {true, 166'666, 499'998}, {true, 166'667, 500'000}, {true, kMax, 500'000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.smoothed);
        PreviewPacer p;
        p.restore(PacingSnapshot{true, true, c.hasSmoothed, 33'333, c.smoothed, 0});
        EXPECT_EQ(p.watchdogMicros(), c.watchdog);
    }
}

TEST(PreviewPacerTest, WatchdogUsesTheLearnedLatency) {
    PreviewPacer p;
    p.restore(learned(100'000, 100'000));
    p.requestFrame(0);
    EXPECT_FALSE(p.isFrameDue(299'999));
    EXPECT_TRUE(p.isFrameDue(300'000));
}

TEST(PreviewPacerTest, TimeOutMakesThePacerNotLive) {
    PreviewPacer p;
    p.restore(learned(40'000, 50'000, 2));
    EXPECT_EQ(p.requestFrame(1'000'000), 1u);
    // One microsecond short of the watchdog: no time-out.
    EXPECT_EQ(p.requestFrame(1'149'999), 2u);
    EXPECT_EQ(p.timeouts(), 0u);
    EXPECT_TRUE(p.live());
    // The watchdog counts from the latest request.
    EXPECT_EQ(p.requestFrame(1'299'999), 3u);
    EXPECT_EQ(p.timeouts(), 1u);
    EXPECT_FALSE(p.live());
    EXPECT_FALSE(p.hasSmoothed());
    EXPECT_EQ(p.smoothedUs(), 0);
    EXPECT_EQ(p.intervalUs(), 33'333);
    EXPECT_EQ(p.fastStreak(), 0);
    EXPECT_EQ(p.outstandingToken(), 3u);
    EXPECT_EQ(p.requests(), 3u);
    // After a time-out the schedule restarts from now.
    EXPECT_EQ(p.nextDueUs(), 1'333'332);

    // Not live: the outstanding request no longer holds the next one back.
    EXPECT_FALSE(p.isFrameDue(1'333'331));
    EXPECT_TRUE(p.isFrameDue(1'333'332));
    // A later request is not a time-out while not live.
    p.requestFrame(2'000'000);
    EXPECT_EQ(p.timeouts(), 1u);

    // A late acknowledgement of an earlier request: the host does deliver.
    // Live again, with the latency from that request's own time; the newest
    // request stays outstanding.
    p.onFrameDelivered(3, 2'010'000);
    EXPECT_TRUE(p.live());
    EXPECT_EQ(p.acknowledgements(), 1u);
    EXPECT_EQ(p.smoothedUs(), 710'001);
    EXPECT_EQ(p.outstandingToken(), 4u);
    // The outstanding one counts as usual: 710,001 + (10,000 - 710,001) / 8.
    p.onFrameDelivered(4, 2'010'000);
    EXPECT_TRUE(p.live());
    EXPECT_EQ(p.acknowledgements(), 2u);
    EXPECT_EQ(p.smoothedUs(), 622'501);
}

TEST(PreviewPacerTest, TokensAreCheckedAndCountedOnce) {
    PreviewPacer p;
    EXPECT_EQ(p.requestFrame(0), 1u);
    p.onFrameDelivered(0, 1'000);
    p.onFrameDelivered(2, 1'000);
    EXPECT_EQ(p.acknowledgements(), 0u);
    EXPECT_EQ(p.outstandingToken(), 1u);
    EXPECT_FALSE(p.hasSmoothed());

    p.onFrameDelivered(1, 5'000);
    p.onFrameDelivered(1, 6'000);
    EXPECT_EQ(p.acknowledgements(), 1u);
    EXPECT_EQ(p.smoothedUs(), 5'000);

    EXPECT_EQ(p.requestFrame(100'000), 2u);
    EXPECT_EQ(p.requestFrame(100'001), 3u);  // replaces the outstanding request
    p.onFrameDelivered(2, 110'000);
    EXPECT_EQ(p.acknowledgements(), 1u);
    EXPECT_EQ(p.outstandingToken(), 3u);
}

TEST(PreviewPacerTest, AcknowledgementBeforeTheRequestTimeTakesNoSample) {
    PreviewPacer p;
    const auto token = p.requestFrame(50'000);
    p.onFrameDelivered(token, 49'999);
    EXPECT_EQ(p.acknowledgements(), 1u);
    EXPECT_TRUE(p.live());
    EXPECT_FALSE(p.hasSmoothed());
    EXPECT_EQ(p.fastStreak(), 0);
    EXPECT_EQ(p.intervalUs(), 33'333);
}

TEST(PreviewPacerTest, LatencyIsCappedWhenTheClockSpansTheWholeRange) {
    PreviewPacer p;
    const auto token = p.requestFrame(-10);
    p.onFrameDelivered(token, kMax);
    EXPECT_EQ(p.smoothedUs(), kMax);
    EXPECT_EQ(p.intervalUs(), 37'499);
    EXPECT_EQ(p.watchdogMicros(), 500'000);
}

TEST(PreviewPacerTest, TokenCounterExhaustion) {
    // A session's pacer has the whole 64-bit range of tokens.
    EXPECT_EQ(PreviewPacer{}.lastToken(), kTokensExhausted);

    // A pacer of one token: its first request is its last.
    PreviewPacer p{1};
    EXPECT_TRUE(p.isFrameDue(0));
    EXPECT_EQ(p.requestFrame(0), 1u);
    p.onFrameDelivered(1, 1'000);
    EXPECT_EQ(p.acknowledgements(), 1u);
    EXPECT_FALSE(p.isFrameDue(10'000'000));
    EXPECT_EQ(p.requestFrame(10'000'000), 0u);
    EXPECT_EQ(p.requests(), 1u);
    EXPECT_EQ(p.lastRequestUs(), 0);
    EXPECT_EQ(p.outstandingToken(), 0u);

    PreviewPacer fresh{0};
    EXPECT_FALSE(fresh.isFrameDue(0));
    EXPECT_EQ(fresh.requestFrame(0), 0u);
    EXPECT_FALSE(fresh.started());
}

TEST(PreviewPacerTest, ScheduleKeepsItsPhase) {
    struct Step {
        std::int64_t at;
        std::int64_t nextDue;
    };
    // Not live, so the outstanding requests never time out or hold back.
    PreviewPacer p;
    p.requestFrame(0);
    p.reset();
    EXPECT_EQ(p.nextDueUs(), 33'333);
    const std::vector<Step> steps = {
        {10'000, 33'333},    // early: the schedule stays
        {33'333, 66'666},    // exactly due: one interval on
        {100'000, 133'332},  // 33,334 behind: the next point of the grid
        {133'333, 166'665},
        {399'990, 399'996},  // 266,658 behind, 8 whole intervals: 6 us to the next point
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.at);
        p.requestFrame(s.at);
        EXPECT_EQ(p.nextDueUs(), s.nextDue);
        EXPECT_FALSE(p.nextDueSaturated());
    }
}

TEST(PreviewPacerTest, DueNeedsBothTheScheduleAndTheInterval) {
    PreviewPacer p;
    p.requestFrame(0);
    p.reset();               // not live; nextDue = 33,333
    p.requestFrame(30'000);  // early: schedule stays at 33,333
    EXPECT_FALSE(p.isFrameDue(33'332));
    EXPECT_FALSE(p.isFrameDue(33'333));  // only 3,333 since the last request
    EXPECT_FALSE(p.isFrameDue(63'332));
    EXPECT_TRUE(p.isFrameDue(63'333));
}

TEST(PreviewPacerTest, SaturatedScheduleIsNeverDue) {
    PreviewPacer p;
    const auto token = p.requestFrame(kMax - 10);
    EXPECT_TRUE(p.nextDueSaturated());
    EXPECT_EQ(p.nextDueUs(), kMax);
    p.onFrameDelivered(token, kMax - 5);
    EXPECT_FALSE(p.isFrameDue(kMax));
    // A request at the very end of the clock stays saturated.
    p.requestFrame(kMax);
    EXPECT_TRUE(p.nextDueSaturated());
    EXPECT_EQ(p.nextDueUs(), kMax);

    // reset saturates as well.
    PreviewPacer q;
    q.requestFrame(kMax - 33'332);
    q.reset();
    EXPECT_TRUE(q.nextDueSaturated());
    q.reset();
    PreviewPacer r;
    r.requestFrame(kMax - 33'333);
    r.reset();
    EXPECT_FALSE(r.nextDueSaturated());
    EXPECT_EQ(r.nextDueUs(), kMax);
}

TEST(PreviewPacerTest, PacerClockNeverRunsBackwards) {
    PreviewPacer p;
    EXPECT_TRUE(p.isFrameDue(500'000));
    EXPECT_EQ(p.lastSeenUs(), 500'000);
    EXPECT_TRUE(p.isFrameDue(100));
    EXPECT_EQ(p.lastSeenUs(), 500'000);
    p.requestFrame(200);
    EXPECT_EQ(p.lastRequestUs(), 500'000);
    EXPECT_EQ(p.nextDueUs(), 533'333);
    // Delivery takes its time unchanged.
    p.onFrameDelivered(1, 400'000);
    EXPECT_FALSE(p.hasSmoothed());
    // The first call may take any value, negative included.
    PreviewPacer q;
    EXPECT_TRUE(q.isFrameDue(-1'000));
    EXPECT_EQ(q.lastSeenUs(), -1'000);
}

TEST(PreviewPacerTest, ResetKeepsCountersAndTokens) {
    PreviewPacer p;
    p.reset();  // before the first request the schedule is left alone
    EXPECT_FALSE(p.live());
    EXPECT_EQ(p.nextDueUs(), 0);
    EXPECT_FALSE(p.started());

    PreviewPacer q;
    deliver(q, 1'000'000, 80'000);
    q.requestFrame(2'000'000);
    q.reset();
    EXPECT_FALSE(q.live());
    EXPECT_FALSE(q.hasSmoothed());
    EXPECT_EQ(q.smoothedUs(), 0);
    EXPECT_EQ(q.intervalUs(), 33'333);
    EXPECT_EQ(q.nextDueUs(), 2'033'333);
    EXPECT_EQ(q.acknowledgements(), 1u);
    EXPECT_EQ(q.requests(), 2u);
    EXPECT_EQ(q.tokenCounter(), 2u);
    EXPECT_EQ(q.outstandingToken(), 2u);
}

TEST(PreviewPacerTest, SnapshotReportsActivity) {
    PreviewPacer p;
    EXPECT_EQ(p.snapshot(), PacingSnapshot{});
    EXPECT_EQ(PacingSnapshot{}, (PacingSnapshot{false, true, false, 33'333, 0, 0}));
    p.requestFrame(0);
    EXPECT_FALSE(p.snapshot().hadActivity);  // a request alone is no activity
    p.requestFrame(150'000);                 // times out
    EXPECT_EQ(p.snapshot(), (PacingSnapshot{true, false, false, 33'333, 0, 0}));

    PreviewPacer q;
    deliver(q, 1'000'000, 80'000);
    EXPECT_EQ(q.snapshot(), (PacingSnapshot{true, true, true, 37'499, 80'000, 0}));
}

TEST(PreviewPacerTest, RestoreRules) {
    struct Case {
        const char* name;
        PacingSnapshot in;
        bool live;
        bool hasSmoothed;
        std::int64_t smoothed;
        std::int32_t streak;
        std::int64_t interval;
    };
    const std::vector<Case> cases = {
        {"no activity is ignored",
         {false, false, true, 90'000, 70'000, 3},
         true,
         false,
         0,
         0,
         33'333},
        {"learned and live", {true, true, true, 60'000, 50'000, 3}, true, true, 50'000, 3, 60'000},
        {"not live uses the default interval",
         {true, false, true, 60'000, 50'000, 3},
         false,
         true,
         50'000,
         3,
         33'333},
        {"interval capped", {true, true, true, 250'000, 50'000, 0}, true, true, 50'000, 0, 100'000},
        {"interval raised to the floor",
         {true, true, false, 1'000, 50'000, 7},
         true,
         false,
         0,
         7,
         33'333},
        {"fast floor", {true, true, true, 1'000, 9'000, 8}, true, true, 9'000, 8, 16'667},
        {"streak above 8", {true, true, true, 20'000, 9'000, 9}, true, true, 9'000, 8, 20'000},
        {"negative streak counts as above 8",
         {true, true, true, 20'000, 9'000, -1},
         true,
         true,
         9'000,
         8,
         20'000},
        {"negative smoothed", {true, true, true, 40'000, -5, 0}, true, false, 0, 0, 40'000},
        {"negative interval", {true, true, true, -40'000, 0, 0}, true, true, 0, 0, 33'333},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PreviewPacer p;
        p.restore(c.in);
        EXPECT_EQ(p.live(), c.live);
        EXPECT_EQ(p.hasSmoothed(), c.hasSmoothed);
        EXPECT_EQ(p.smoothedUs(), c.smoothed);
        EXPECT_EQ(p.fastStreak(), c.streak);
        EXPECT_EQ(p.intervalUs(), c.interval);
        EXPECT_EQ(p.acknowledgements() + p.timeouts() + p.requests(), 0u);
    }
}

TEST(PreviewPacerTest, RestoreAfterTheFirstRequestIsIgnored) {
    PreviewPacer p;
    p.requestFrame(0);
    p.restore(learned(90'000, 90'000, 0, false));
    EXPECT_TRUE(p.live());
    EXPECT_EQ(p.intervalUs(), 33'333);
    EXPECT_FALSE(p.hasSmoothed());
}

TEST(PreviewPacerTest, RestoredNotLivePacerFollowsTheIntervalAlone) {
    PreviewPacer p;
    p.restore(PacingSnapshot{true, false, false, 33'333, 0, 0});
    p.requestFrame(0);
    EXPECT_FALSE(p.isFrameDue(33'332));
    EXPECT_TRUE(p.isFrameDue(33'333));  // no waiting for the acknowledgement
    p.requestFrame(1'000'000);
    EXPECT_EQ(p.timeouts(), 0u);
}

}  // namespace
}  // namespace brenvallis::ae
