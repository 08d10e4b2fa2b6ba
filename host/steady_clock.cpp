/*
 * Reads monotonic microseconds through an atomic function pointer, so another clock can be swapped
 * in while threads read.
 */
#include "host/steady_clock.h"

#include <atomic>
#include <chrono>

namespace brenvallis::ae {
namespace {

std::int64_t realSteadyNowMicros() noexcept {
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::steady_clock::now().time_since_epoch());
    return static_cast<std::int64_t>(ns.count() / 1000);
}

std::atomic<SteadyClockSource> g_source{&realSteadyNowMicros};

}  // namespace

std::int64_t steadyNowMicros() noexcept {
    return g_source.load(std::memory_order_acquire)();
}

SteadyClockSource setSteadyClockSource(SteadyClockSource source) noexcept {
    // Null restores the real clock; the previous source is returned so the caller can put it back.
    return g_source.exchange(source ? source : &realSteadyNowMicros, std::memory_order_acq_rel);
}

}  // namespace brenvallis::ae
