#pragma once

// The host side's names for the one steady clock of core/steady_clock.h.

#include "core/steady_clock.h"

namespace brenvallis::ae {

using brenvallis::setSteadyClockSource;
using brenvallis::SteadyClockSource;
using brenvallis::steadyNowMicros;
using brenvallis::steadyNowNanos;

}  // namespace brenvallis::ae
