/*
 * Each clock takes the gActive slot when built and gives it back when destroyed, which lets
 * activeNowMicros() find one without being handed it. A fake clock is an atomic number that
 * waitUntil() raises. A real one is the steady clock plus an offset fixed at construction.
 */
#include "simhost/host/sim_clock.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace brenvallis::simhost {
namespace {

std::atomic<SimClock*> gActive{nullptr};

std::int64_t steadyMicros() {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

SimClock::SimClock(Kind kind, std::int64_t startUs) : kind_(kind), fakeUs_(startUs) {
    if (kind_ == Kind::Real) {
        realOffsetUs_ = startUs - steadyMicros();
    }
    previous_ = gActive.exchange(this);
}

SimClock::~SimClock() {
    SimClock* self = this;
    // Takes effect only while this clock still holds the slot; a newer clock keeps it.
    gActive.compare_exchange_strong(self, previous_);
}

std::int64_t SimClock::nowMicros() const {
    if (kind_ == Kind::Real) {
        return steadyMicros() + realOffsetUs_;
    }
    return fakeUs_.load();
}

void SimClock::waitUntil(std::int64_t us) {
    if (kind_ == Kind::Real) {
        const std::int64_t wait = us - nowMicros();
        if (wait > 0) {
            std::this_thread::sleep_for(std::chrono::microseconds(wait));
        }
        return;
    }
    std::int64_t now = fakeUs_.load();
    // A failed exchange reloads now, so a later time set by another thread ends the loop instead
    // of being overwritten.
    while (us > now && !fakeUs_.compare_exchange_weak(now, us)) {
    }
}

std::uint32_t SimClock::messageTimeAt(std::int64_t us) const {
    const auto ms = static_cast<std::uint64_t>(us / 1000);
    // The cast keeps the low 32 bits: base 0xFFFFFFFF plus 1000 ms gives 999.
    return static_cast<std::uint32_t>(messageBaseMs_ + ms);
}

std::int64_t SimClock::activeNowMicros() noexcept {
    const SimClock* clock = gActive.load();
    return clock == nullptr ? 0 : clock->nowMicros();
}

}  // namespace brenvallis::simhost
