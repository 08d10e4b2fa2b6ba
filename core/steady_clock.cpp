/*
 * Both readers call through one atomic function pointer, so one exchange redirects microsecond and
 * nanosecond time together.
 */
#include "core/steady_clock.h"

#include <atomic>
#include <chrono>

namespace brenvallis {
namespace {

std::int64_t realSteadyNanos() noexcept {
    using namespace std::chrono;
    return duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count();
}

std::int64_t realSteadyMicros() noexcept {
    return realSteadyNanos() / 1000;
}

std::atomic<SteadyClockSource> g_source{&realSteadyMicros};

}  // namespace

std::int64_t steadyNowMicros() noexcept {
    return g_source.load(std::memory_order_acquire)();
}

std::int64_t steadyNowNanos() noexcept {
    const SteadyClockSource source = g_source.load(std::memory_order_acquire);
    // While the real clock is installed, it is read directly: multiplying its microseconds back
    // would turn 1,234,567 ns into 1,234,000. The single load keeps the compared and called source
    // the same.
    return source == &realSteadyMicros ? realSteadyNanos() : source() * 1000;
}

SteadyClockSource setSteadyClockSource(SteadyClockSource source) noexcept {
    return g_source.exchange(source ? source : &realSteadyMicros, std::memory_order_acq_rel);
}

}  // namespace brenvallis
