#pragma once

#include <cstdint>

namespace brenvallis::ae {

// The program's steady clock in microseconds: pacing, back-off and throttles
// all read time through here so that tests can drive them on a fake clock.
std::int64_t steadyNowMicros() noexcept;

// The clock source behind steadyNowMicros(). The default reads
// std::chrono::steady_clock; a test installs its own for as long as it runs.
using SteadyClockSource = std::int64_t (*)() noexcept;

// Installs `source` (nullptr restores the real clock) and returns the source
// that was installed before. Safe to call while other threads read the clock.
SteadyClockSource setSteadyClockSource(SteadyClockSource source) noexcept;

}  // namespace brenvallis::ae
