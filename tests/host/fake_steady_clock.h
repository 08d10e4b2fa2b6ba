#pragma once

#include "core/steady_clock.h"

#include <atomic>
#include <cstdint>

namespace brenvallis::ae::testing {

// Drives steadyNowMicros() from a test for the lifetime of the object.
// One at a time; any thread may read or move it.
class FakeSteadyClock {
  public:
    explicit FakeSteadyClock(std::int64_t startUs = 1'000'000) {
        now().store(startUs);
        previous_ = setSteadyClockSource(&read);
    }
    ~FakeSteadyClock() { setSteadyClockSource(previous_); }
    FakeSteadyClock(const FakeSteadyClock&) = delete;
    FakeSteadyClock& operator=(const FakeSteadyClock&) = delete;

    void set(std::int64_t us) { now().store(us); }
    void advance(std::int64_t us) { now().fetch_add(us); }
    std::int64_t get() const { return now().load(); }

  private:
    static std::atomic<std::int64_t>& now() {
        static std::atomic<std::int64_t> value{0};
        return value;
    }
    static std::int64_t read() noexcept { return now().load(); }

    SteadyClockSource previous_ = nullptr;
};

}  // namespace brenvallis::ae::testing
