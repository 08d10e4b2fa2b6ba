/*
 * Checks the exception that ends a render, the helper that throws it, and the throttle that asks a
 * wrapped check only now and then. The throttle reads the program's replaceable clock, so most of
 * its tests swap in a fake one and move it by hand, which makes the 2 ms limit exact. The fake
 * time is one global that carries over between tests, so a test that depends on its value sets it
 * first.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <type_traits>

#include "core/render_abort.h"
#include "core/steady_clock.h"

namespace brenvallis {
namespace {

// The program's clock in microseconds, while a FakeClock lives.
std::int64_t fakeNowUs = 0;
std::int64_t readFakeNow() noexcept {
    return fakeNowUs;
}
// Puts back the former clock on leaving the test, also when a failed assertion returns early. It
// does not reset fakeNowUs.
struct FakeClock {
    FakeClock() : previous(setSteadyClockSource(&readFakeNow)) {}
    ~FakeClock() { setSteadyClockSource(previous); }
    SteadyClockSource previous;
};

// The wrapped check is held by reference, so a temporary must not bind.
static_assert(std::is_constructible_v<ThrottledAbort, const AbortCheck&>);
static_assert(!std::is_constructible_v<ThrottledAbort, AbortCheck&&>);
// A function pointer would have to convert to a temporary AbortCheck, which would be gone by the
// first poll.
static_assert(!std::is_constructible_v<ThrottledAbort, bool (*)()>);

TEST(RenderAbortTest, WhatNamesTheAbort) {
    EXPECT_STREQ(RenderAborted().what(), "Brenvallis render aborted");
    const RenderAborted copy{RenderAborted()};
    EXPECT_STREQ(copy.what(), "Brenvallis render aborted");
    const std::exception& base = copy;
    EXPECT_STREQ(base.what(), "Brenvallis render aborted");
}

TEST(RenderAbortTest, CheckAbortThrowsOnlyWhenAsked) {
    EXPECT_NO_THROW(checkAbort(AbortCheck{}));
    EXPECT_NO_THROW(checkAbort([] { return false; }));
    EXPECT_THROW(checkAbort([] { return true; }), RenderAborted);
}

TEST(RenderAbortTest, EmptyCheckNeverAbortsWhenThrottled) {
    FakeClock clock;
    const AbortCheck empty;
    ThrottledAbort throttled(empty);
    for (int i = 0; i < 100; ++i) {
        EXPECT_FALSE(throttled.poll());
    }
}

TEST(RenderAbortTest, ThrottledAsksFirstThenEveryThirtySecondCall) {
    FakeClock clock;
    fakeNowUs = 1'000'000;
    int asked = 0;
    const AbortCheck always = [&] {
        ++asked;
        return true;
    };
    ThrottledAbort throttled(always);
    EXPECT_TRUE(throttled.poll());
    for (int i = 0; i < 31; ++i) {
        fakeNowUs += 1;  // well within 2 ms
        // The check would say yes, yet a poll that does not ask it answers false: the last answer
        // is not kept.
        EXPECT_FALSE(throttled.poll()) << "call " << i + 2;
    }
    fakeNowUs += 1;
    EXPECT_TRUE(throttled.poll());  // the 33rd call
    EXPECT_EQ(asked, 2);
}

TEST(RenderAbortTest, ThrottledAsksAtOnceAfterTwoMilliseconds) {
    FakeClock clock;
    fakeNowUs = 5'000;
    int asked = 0;
    const AbortCheck never = [&] {
        ++asked;
        return false;
    };
    ThrottledAbort throttled(never);
    EXPECT_FALSE(throttled.poll());
    EXPECT_EQ(asked, 1);
    fakeNowUs += 1'999;
    throttled.poll();
    EXPECT_EQ(asked, 1);
    fakeNowUs += 1;  // exactly 2 ms after the last asking call
    throttled.poll();
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(throttled.countdown, 32);
    // Asked at 7,000 us, so the next deadline is 7,000,000 + 2,000,000 = 9,000,000 ns.
    EXPECT_EQ(throttled.deadlineNs, fakeNowUs * 1000 + 2'000'000);
}

TEST(RenderAbortTest, ThrottledUsesTheSteadyClockByDefault) {
    int asked = 0;
    const AbortCheck check = [&] {
        ++asked;
        return false;
    };
    ThrottledAbort throttled(check);
    throttled.poll();
    EXPECT_EQ(asked, 1);
    EXPECT_GT(throttled.deadlineNs, 0);
    // The wrapped check works on the same counter, which goes from 32 to 31 unless 2 ms have
    // passed.
    const AbortCheck wrapped = throttled.asCheck();
    wrapped();
    EXPECT_TRUE(throttled.countdown == 31 || asked == 2);  // 2 ms may pass on a slow run
}

}  // namespace
}  // namespace brenvallis
