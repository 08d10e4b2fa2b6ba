#pragma once

#include <cstdint>

namespace brenvallis {

// The program's one steady clock. Everything that reads time (the abort
// throttle, preview pacing and acknowledgements, painting, back-off and
// throttles) reads it here, so a test or the simulated host drives all of
// them from one source.
std::int64_t steadyNowMicros() noexcept;

// The same clock in nanoseconds: the steady clock's own resolution while no
// source is installed, whole microseconds of the installed source otherwise.
std::int64_t steadyNowNanos() noexcept;

// A source of steady time in microseconds.
using SteadyClockSource = std::int64_t (*)() noexcept;

// Installs `source` (nullptr restores the real clock) and returns the source
// that was installed before. Safe while other threads read the clock.
SteadyClockSource setSteadyClockSource(SteadyClockSource source) noexcept;

}  // namespace brenvallis
