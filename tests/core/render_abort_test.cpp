#include <gtest/gtest.h>

#include <cstring>
#include <type_traits>

#include "core/render_abort.h"

namespace brenvallis {
namespace {

std::int64_t fakeNow = 0;
std::int64_t fakeClock() {
    return fakeNow;
}

// The wrapped check is held by reference, so a temporary must not bind.
static_assert(std::is_constructible_v<ThrottledAbort, const AbortCheck&>);
static_assert(!std::is_constructible_v<ThrottledAbort, AbortCheck&&>);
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
    const AbortCheck empty;
    ThrottledAbort throttled(empty, &fakeClock);
    for (int i = 0; i < 100; ++i) {
        EXPECT_FALSE(throttled.poll());
    }
}

TEST(RenderAbortTest, ThrottledAsksFirstThenEveryThirtySecondCall) {
    fakeNow = 1'000'000'000;
    int asked = 0;
    const AbortCheck always = [&] {
        ++asked;
        return true;
    };
    ThrottledAbort throttled(always, &fakeClock);
    EXPECT_TRUE(throttled.poll());
    for (int i = 0; i < 31; ++i) {
        fakeNow += 1000;  // well within 2 ms
        EXPECT_FALSE(throttled.poll()) << "call " << i + 2;
    }
    fakeNow += 1000;
    EXPECT_TRUE(throttled.poll());  // the 33rd call
    EXPECT_EQ(asked, 2);
}

TEST(RenderAbortTest, ThrottledAsksAtOnceAfterTwoMilliseconds) {
    fakeNow = 5'000'000;
    int asked = 0;
    const AbortCheck never = [&] {
        ++asked;
        return false;
    };
    ThrottledAbort throttled(never, &fakeClock);
    EXPECT_FALSE(throttled.poll());
    EXPECT_EQ(asked, 1);
    fakeNow += 1'999'999;
    throttled.poll();
    EXPECT_EQ(asked, 1);
    fakeNow += 1;  // exactly 2 ms after the last asking call
    throttled.poll();
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(throttled.countdown, 32);
    EXPECT_EQ(throttled.deadlineNs, fakeNow + 2'000'000);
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
    const AbortCheck wrapped = throttled.asCheck();
    wrapped();
    EXPECT_TRUE(throttled.countdown == 31 || asked == 2);  // 2 ms may pass on a slow run
}

}  // namespace
}  // namespace brenvallis
