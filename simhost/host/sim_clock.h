// The simulated host's clock in microseconds. A fake clock moves only when
// the test or the gesture player moves it, so pacing, render latency and
// message times are exact; a real clock follows the steady clock and sleeps.
// Window messages carry the clock in milliseconds as a wrapping 32-bit count.
#pragma once

#include <atomic>
#include <cstdint>

namespace brenvallis::simhost {

class SimClock {
  public:
    enum class Kind { Fake, Real };

    // The newest SimClock is the one activeNowMicros() reads.
    explicit SimClock(Kind kind = Kind::Fake, std::int64_t startUs = 1'000'000);
    ~SimClock();
    SimClock(const SimClock&) = delete;
    SimClock& operator=(const SimClock&) = delete;

    Kind kind() const { return kind_; }
    std::int64_t nowMicros() const;
    // Moves a fake clock forward to `us` (never back); a real clock sleeps
    // until then.
    void waitUntil(std::int64_t us);
    void advance(std::int64_t us) { waitUntil(nowMicros() + us); }

    // The message time of now: milliseconds since an arbitrary base, wrapping.
    std::uint32_t messageTimeMs() const { return messageTimeAt(nowMicros()); }
    std::uint32_t messageTimeAt(std::int64_t us) const;
    // The base of message times, so a test can make them wrap.
    void setMessageTimeBase(std::uint32_t ms) { messageBaseMs_ = ms; }

    // The newest clock's time, for a plug-in linked into the same program
    // whose steady clock a test points here; 0 without a clock.
    static std::int64_t activeNowMicros() noexcept;

  private:
    Kind kind_;
    std::atomic<std::int64_t> fakeUs_;
    std::int64_t realOffsetUs_ = 0;
    std::uint32_t messageBaseMs_ = 0x00100000u;
    SimClock* previous_ = nullptr;
};

}  // namespace brenvallis::simhost
