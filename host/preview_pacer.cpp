/*
 * Decides when the next preview frame may be requested, adapting to how long the host takes to
 * deliver. requestFrame hands out a token and sets the next due time; onFrameDelivered matches the
 * token and feeds the latency to learnLatency, which moves the interval. A live host that leaves a
 * request unanswered for the hold time loses its learned pacing, and requests then spread out
 * until a delivery arrives. snapshot and restore carry the learned pacing into a pacer that has
 * not started yet.
 */
#include "host/preview_pacer.h"

#include <algorithm>
#include <limits>

namespace brenvallis::ae {
namespace {

constexpr std::int64_t kInt64Max = std::numeric_limits<std::int64_t>::max();
constexpr std::uint64_t kUint64Max = std::numeric_limits<std::uint64_t>::max();
constexpr std::uint32_t kUint32Max = std::numeric_limits<std::uint32_t>::max();

// a + b for b >= 0, stopping at the largest int64.
std::int64_t saturatingAdd(std::int64_t a, std::int64_t b, bool& saturated) {
    saturated = a > kInt64Max - b;
    return saturated ? kInt64Max : a + b;
}

// Time from t0 to t: 0 when t is not later, capped at the largest int64.
std::int64_t elapsed(std::int64_t t0, std::int64_t t) {
    if (t <= t0) {
        return 0;
    }
    // Subtracted as unsigned because the distance between two int64 values can exceed the int64
    // range.
    const std::uint64_t d = static_cast<std::uint64_t>(t) - static_cast<std::uint64_t>(t0);
    return d > static_cast<std::uint64_t>(kInt64Max) ? kInt64Max : static_cast<std::int64_t>(d);
}

// Stops at the maximum instead of wrapping to 0, which snapshot() would read as no activity.
void countUp(std::uint64_t& n) {
    if (n != kUint64Max) {
        ++n;
    }
}

// The shorter floor has to be earned by a full streak of fast deliveries; one slow delivery clears
// the streak.
std::int64_t floorFor(std::int32_t fastStreak) {
    return fastStreak >= PreviewPacer::kFastStreakLength ? PreviewPacer::kFastFloorUs
                                                         : PreviewPacer::kDefaultIntervalUs;
}

}  // namespace

// Time never runs backwards here: after a reading of 500, a reading of 400 counts as 500.
std::int64_t PreviewPacer::monotonicNow(std::int64_t nowUs) {
    if (clockSeen_) {
        nowUs = std::max(nowUs, lastSeenUs_);
    }
    clockSeen_ = true;
    lastSeenUs_ = nowUs;
    return nowUs;
}

void PreviewPacer::setNextDue(std::int64_t base, std::int64_t add) {
    nextDueUs_ = saturatingAdd(base, add, nextDueSaturated_);
}

std::int64_t PreviewPacer::watchdogMicros() const {
    if (!hasSmoothed_) {
        return kMinWatchdogUs;
    }
    // Tested by division first, so that the multiplication below cannot overflow.
    if (smoothedUs_ > kMaxWatchdogUs / 3) {
        return kMaxWatchdogUs;
    }
    return std::clamp(3 * smoothedUs_, kMinWatchdogUs, kMaxWatchdogUs);
}

std::int64_t PreviewPacer::holdMicros() const {
    const std::int64_t watchdog = watchdogMicros();
    if (!hasSmoothed_) {
        return watchdog;
    }
    // Twice the smoothed latency, itself capped, takes over where it exceeds the watchdog time, so
    // a slow host gets longer to answer.
    const std::int64_t twice = smoothedUs_ > kMaxHoldUs / 2 ? kMaxHoldUs : 2 * smoothedUs_;
    return std::max(watchdog, twice);
}

// The first request after a timeout is followed by one interval, the second by two, the third by
// four, up to kMaxBackOffUs.
std::int64_t PreviewPacer::notLiveSpacingUs() const {
    std::int64_t spacing = intervalUs_;
    for (std::uint32_t n = 1; n < requestsSinceTimeout_ && spacing < kMaxBackOffUs; ++n) {
        spacing *= 2;
    }
    return std::max(intervalUs_, std::min(spacing, kMaxBackOffUs));
}

bool PreviewPacer::isFrameDue(std::int64_t nowUs) {
    const std::int64_t now = monotonicNow(nowUs);
    if (tokenCounter_ == lastToken_) {
        return false;
    }
    if (!started_) {
        return true;
    }
    // While a live host owes a frame, none is due until the hold time is over. The request made
    // then is the one that registers the timeout.
    if (outstandingToken_ != 0 && live_) {
        return elapsed(lastRequestUs_, now) >= holdMicros();
    }
    if (nextDueSaturated_ || now < nextDueUs_) {
        return false;
    }
    // The due time alone is not enough, since an early request leaves it in place. With an
    // interval of 40, due at 100 and requested early at 90, the next frame is due at 130.
    return elapsed(lastRequestUs_, now) >= (live_ ? intervalUs_ : notLiveSpacingUs());
}

std::uint64_t PreviewPacer::requestFrame(std::int64_t nowUs) {
    const std::int64_t now = monotonicNow(nowUs);
    if (tokenCounter_ == lastToken_) {
        return 0;
    }

    const bool timedOut =
        outstandingToken_ != 0 && live_ && elapsed(lastRequestUs_, now) >= holdMicros();
    if (timedOut) {
        countUp(timeouts_);
        // reset() clears requestsSinceTimeout_, so the count must be set to 1 after it.
        reset();
        requestsSinceTimeout_ = 1;
    } else if (backOffFromStart_) {
        requestsSinceTimeout_ = 1;
    } else if (requestsSinceTimeout_ != 0 && requestsSinceTimeout_ != kUint32Max) {
        // Zero means no back-off is running, so the count neither starts here nor wraps round to
        // zero.
        ++requestsSinceTimeout_;
    }

    backOffFromStart_ = false;
    const std::uint64_t token = ++tokenCounter_;
    outstandingToken_ = token;
    countUp(requests_);
    lastRequestUs_ = now;

    if (started_ && !timedOut && now < nextDueUs_) {
        // An early request does not move the schedule.
    } else if (started_ && !timedOut) {
        // Keep the schedule's phase: the first nextDue + k * interval after now.
        const auto interval = static_cast<std::uint64_t>(intervalUs_);
        // With an interval of 40, due at 100 and now 190, behind is 90 and 90 % 40 is 10, so the
        // next due time is 190 + 30 = 220, which is 100 + 3 * 40.
        const std::uint64_t behind =
            static_cast<std::uint64_t>(now) - static_cast<std::uint64_t>(nextDueUs_);
        setNextDue(now, static_cast<std::int64_t>(interval - behind % interval));
    } else {
        setNextDue(now, intervalUs_);
    }

    started_ = true;
    recent_[recentNext_] = RecentRequest{token, now};
    // A ring: the newest request overwrites the oldest, whose late delivery is then no longer
    // recognised.
    recentNext_ = (recentNext_ + 1) % kRecentRequests;
    return token;
}

const PreviewPacer::RecentRequest* PreviewPacer::findRecent(std::uint64_t token) const {
    for (const RecentRequest& r : recent_) {
        if (r.token == token) {
            return &r;
        }
    }
    return nullptr;
}

void PreviewPacer::onFrameDelivered(std::uint64_t token, std::int64_t nowUs) {
    // Zero marks "nothing outstanding" and would otherwise match outstandingToken_ below.
    if (token == 0) {
        return;
    }
    std::int64_t requestUs = lastRequestUs_;
    if (token == outstandingToken_) {
        outstandingToken_ = 0;
    } else if (const RecentRequest* r = live_ ? nullptr : findRecent(token)) {
        // A slow host's delivery of an earlier request: it shows the host
        // delivers; the newest request stays outstanding.
        requestUs = r->requestUs;
    } else {
        return;
    }
    live_ = true;
    requestsSinceTimeout_ = 0;
    countUp(acknowledgements_);
    // nowUs is the raw clock here and may lie before the request. The delivery still counts, but
    // teaches no latency.
    if (nowUs < requestUs) {
        return;
    }
    learnLatency(elapsed(requestUs, nowUs));
}

void PreviewPacer::learnLatency(std::int64_t d) {
    fastStreak_ = d <= kFastLatencyUs ? std::min(fastStreak_ + 1, kFastStreakLength) : 0;

    if (!hasSmoothed_) {
        smoothedUs_ = d;
        hasSmoothed_ = true;
    } else {
        // Both are non-negative, so the difference cannot overflow.
        smoothedUs_ += (d - smoothedUs_) / 8;
    }

    const std::int64_t floor = floorFor(fastStreak_);
    const std::int64_t quarter = smoothedUs_ / 4;
    std::int64_t target =
        smoothedUs_ > kInt64Max - quarter ? kMaxIntervalUs : smoothedUs_ + quarter;
    target = std::max(std::min(target, kMaxIntervalUs), floor);

    // The interval approaches its target of 1.25 times the smoothed latency in steps of an eighth,
    // at least 1000 us: from 40,000 towards 50,000 it goes to 45,000.
    const std::int64_t step = std::max<std::int64_t>(intervalUs_ / 8, 1'000);
    if (target > intervalUs_) {
        intervalUs_ = std::min(target, intervalUs_ + step);
    } else {
        intervalUs_ = std::max(target, intervalUs_ - step);
    }
    // When a slow delivery ends the streak, the floor applies at once, not step by step.
    intervalUs_ = std::clamp(intervalUs_, floor, kMaxIntervalUs);
}

// Tokens, counters and recent requests are kept, so a late delivery can still make the pacer live
// again.
void PreviewPacer::reset() {
    live_ = false;
    hasSmoothed_ = false;
    smoothedUs_ = 0;
    intervalUs_ = kDefaultIntervalUs;
    fastStreak_ = 0;
    requestsSinceTimeout_ = 0;
    backOffFromStart_ = false;
    if (started_) {
        setNextDue(lastRequestUs_, kDefaultIntervalUs);
    }
}

PacingSnapshot PreviewPacer::snapshot() const {
    return PacingSnapshot{acknowledgements_ != 0 || timeouts_ != 0,
                          live_,
                          hasSmoothed_,
                          intervalUs_,
                          smoothedUs_,
                          fastStreak_};
}

void PreviewPacer::restore(const PacingSnapshot& s) {
    if (started_ || !s.hadActivity) {
        return;
    }
    live_ = s.live;
    // Makes the first request start the back-off, as a timeout would.
    backOffFromStart_ = !s.live;
    if (s.hasSmoothed && s.smoothedUs >= 0) {
        smoothedUs_ = s.smoothedUs;
        hasSmoothed_ = true;
    } else {
        smoothedUs_ = 0;
        hasSmoothed_ = false;
    }
    fastStreak_ =
        s.fastStreak >= 0 && s.fastStreak <= kFastStreakLength ? s.fastStreak : kFastStreakLength;
    // A restored interval is used only for a live host, and is held within the limits that
    // learnLatency keeps.
    intervalUs_ = live_ ? std::max(std::min(s.intervalUs, kMaxIntervalUs), floorFor(fastStreak_))
                        : kDefaultIntervalUs;
}

}  // namespace brenvallis::ae
