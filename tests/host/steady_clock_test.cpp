/*
 * Checks the microsecond and nanosecond clock readings against std::chrono::steady_clock, and that
 * a fake clock drives both. The fake takes over the source for as long as it lives, so real
 * readings are compared only where no fake is in scope.
 */
#include "core/steady_clock.h"

#include "host/fake_steady_clock.h"

#include <gtest/gtest.h>

#include <chrono>

namespace brenvallis::ae {
namespace {

TEST(SteadyClockTest, RealClockIsMicrosecondsOfTheSteadyClock) {
    const auto before = std::chrono::duration_cast<std::chrono::microseconds>(
                            std::chrono::steady_clock::now().time_since_epoch())
                            .count();
    const std::int64_t now = steadyNowMicros();
    const auto after = std::chrono::duration_cast<std::chrono::microseconds>(
                           std::chrono::steady_clock::now().time_since_epoch())
                           .count();
    // Both sides truncate to whole microseconds the same way, so the bounds hold even when all
    // three readings fall in one microsecond; hence LE and not LT.
    EXPECT_LE(before, now);
    EXPECT_LE(now, after);
}

TEST(SteadyClockTest, FakeClockReplacesAndRestoresTheSource) {
    {
        testing::FakeSteadyClock clock(42);
        EXPECT_EQ(steadyNowMicros(), 42);
        clock.advance(8);
        EXPECT_EQ(steadyNowMicros(), 50);
        // set() takes an absolute value and may go backwards, even below zero; advance() adds to
        // the current one, 42 + 8 = 50.
        clock.set(-3);
        EXPECT_EQ(steadyNowMicros(), -3);
    }
    // Read before steadyNowMicros(), so a restored source can't return less.
    const auto real = std::chrono::duration_cast<std::chrono::microseconds>(
                          std::chrono::steady_clock::now().time_since_epoch())
                          .count();
    EXPECT_GE(steadyNowMicros(), real);
}

TEST(SteadyClockTest, NanosecondsFollowTheSameSource) {
    const auto before = std::chrono::duration_cast<std::chrono::nanoseconds>(
                            std::chrono::steady_clock::now().time_since_epoch())
                            .count();
    const std::int64_t now = steadyNowNanos();
    const auto after = std::chrono::duration_cast<std::chrono::nanoseconds>(
                           std::chrono::steady_clock::now().time_since_epoch())
                           .count();
    EXPECT_LE(before, now);
    EXPECT_LE(now, after);
    // Created only after the real comparison, because it replaces the source for the rest of the
    // test.
    testing::FakeSteadyClock clock(42);
    EXPECT_EQ(steadyNowNanos(), 42'000);
    // 42 - 50 = -8 microseconds, which reads as -8,000 nanoseconds: the sign survives the scaling
    // by 1,000.
    clock.advance(-50);
    EXPECT_EQ(steadyNowNanos(), -8'000);
}

}  // namespace
}  // namespace brenvallis::ae
