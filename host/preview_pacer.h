#pragma once

#include <array>
#include <cstdint>
#include <limits>

namespace brenvallis::ae {

// The part of a pacer that outlives its session: carried over to the next
// stroke of the same effect instance.
struct PacingSnapshot {
    bool hadActivity = false;  // at least one acknowledgement or time-out
    bool live = true;
    bool hasSmoothed = false;
    std::int64_t intervalUs = 33'333;
    std::int64_t smoothedUs = 0;
    std::int32_t fastStreak = 0;

    friend bool operator==(const PacingSnapshot&, const PacingSnapshot&) = default;
};

// Decides when painting may write the growing stroke again. It learns the
// host's delivery latency from acknowledged requests and turns it into the
// spacing between requests; while live it also holds a new request back until
// the previous one was delivered or its watchdog ran out (a time-out).
//
// A host slower than the first watchdog delivers a request only after newer
// ones were made. So the pacer remembers its last requests: while not live,
// the delivery of one of them counts, with the latency from that request's
// own time, and makes the pacer live again; without this a slow host would
// only ever deliver stale requests and be sent a write every 33,333 us for
// as long as the pen moves. Two more rules keep such a host from being
// flooded: after a time-out, while nothing is delivered, each further
// request doubles the spacing to the next (up to 250 ms, so a host that
// never delivers still sees four writes a second); and
// a live pacer that learned a latency beyond what the largest watchdog
// covers waits twice that latency (up to 2 s) before it gives up.
//
// No lock of its own: every call is made under the owning session's mutex.
// Times are steady-clock microseconds.
class PreviewPacer {
  public:
    static constexpr std::int64_t kDefaultIntervalUs = 33'333;
    static constexpr std::int64_t kFastFloorUs = 16'667;
    static constexpr std::int64_t kMaxIntervalUs = 100'000;
    static constexpr std::int64_t kFastLatencyUs = 12'000;
    static constexpr std::int32_t kFastStreakLength = 8;
    static constexpr std::int64_t kMinWatchdogUs = 150'000;
    static constexpr std::int64_t kMaxWatchdogUs = 500'000;
    static constexpr std::int64_t kMaxHoldUs = 2'000'000;
    static constexpr std::int64_t kMaxBackOffUs = 250'000;
    // With the back-off after a time-out, 16 requests span more than 3 s.
    static constexpr std::size_t kRecentRequests = 16;
    // Tokens run from 1 to the last token; once that one is issued the pacer
    // requests nothing more.
    static constexpr std::uint64_t kLastToken = std::numeric_limits<std::uint64_t>::max();

    PreviewPacer() = default;
    // A pacer whose tokens end at `lastToken` (0: it has none).
    explicit PreviewPacer(std::uint64_t lastToken) : lastToken_(lastToken) {}

    bool isFrameDue(std::int64_t nowUs);
    // Issues a request and returns its token; 0 once the tokens are exhausted.
    std::uint64_t requestFrame(std::int64_t nowUs);
    void onFrameDelivered(std::uint64_t token, std::int64_t nowUs);
    std::int64_t watchdogMicros() const;
    // How long a live pacer holds the next request back for the outstanding
    // one: the watchdog, or twice the learned latency when that is longer
    // (at most kMaxHoldUs). Only a host slower than 250 ms sees the difference.
    std::int64_t holdMicros() const;
    // The least spacing of the next request while not live: the interval,
    // doubled for each request made since a time-out that nothing was
    // delivered for, up to kMaxBackOffUs.
    std::int64_t notLiveSpacingUs() const;
    // Forgets the learned latency and stops waiting for deliveries.
    void reset();
    PacingSnapshot snapshot() const;
    // Takes over a carried-over pacing; only before the first request. A
    // pacing that ended not live backs off from the first request on, as
    // after a time-out.
    void restore(const PacingSnapshot& s);

    std::uint64_t tokenCounter() const { return tokenCounter_; }
    std::uint64_t lastToken() const { return lastToken_; }
    std::uint64_t outstandingToken() const { return outstandingToken_; }
    std::uint64_t acknowledgements() const { return acknowledgements_; }
    std::uint64_t timeouts() const { return timeouts_; }
    std::uint64_t requests() const { return requests_; }
    std::int64_t intervalUs() const { return intervalUs_; }
    std::int64_t smoothedUs() const { return smoothedUs_; }
    std::int64_t lastRequestUs() const { return lastRequestUs_; }
    std::int64_t nextDueUs() const { return nextDueUs_; }
    std::int64_t lastSeenUs() const { return lastSeenUs_; }
    bool started() const { return started_; }
    bool hasSmoothed() const { return hasSmoothed_; }
    bool nextDueSaturated() const { return nextDueSaturated_; }
    bool live() const { return live_; }
    std::int32_t fastStreak() const { return fastStreak_; }
    std::uint32_t requestsSinceTimeout() const { return requestsSinceTimeout_; }

  private:
    struct RecentRequest {
        std::uint64_t token = 0;
        std::int64_t requestUs = 0;
    };

    std::int64_t monotonicNow(std::int64_t nowUs);
    void setNextDue(std::int64_t base, std::int64_t add);
    const RecentRequest* findRecent(std::uint64_t token) const;
    void learnLatency(std::int64_t d);

    std::uint64_t lastToken_ = kLastToken;
    std::uint64_t tokenCounter_ = 0;
    std::uint64_t outstandingToken_ = 0;
    std::uint64_t acknowledgements_ = 0;
    std::uint64_t timeouts_ = 0;
    std::uint64_t requests_ = 0;
    std::int64_t intervalUs_ = kDefaultIntervalUs;
    std::int64_t smoothedUs_ = 0;
    std::int64_t lastRequestUs_ = 0;
    std::int64_t nextDueUs_ = 0;
    std::int64_t lastSeenUs_ = 0;
    bool started_ = false;
    bool hasSmoothed_ = false;
    bool clockSeen_ = false;
    bool nextDueSaturated_ = false;
    bool live_ = true;
    std::int32_t fastStreak_ = 0;
    // Requests since the last time-out, the time-out's own included, while
    // nothing was delivered; 0 when there was no time-out since.
    std::uint32_t requestsSinceTimeout_ = 0;
    bool backOffFromStart_ = false;  // restored not live: the first request counts as a time-out's
    std::array<RecentRequest, kRecentRequests> recent_{};  // ring, oldest overwritten
    std::size_t recentNext_ = 0;
};

}  // namespace brenvallis::ae
