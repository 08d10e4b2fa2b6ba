// The pressure notice in the host's Info panel after a tablet poll: the pen's
// pressure while it presses, otherwise why there is none. The same notice is
// repeated at most every 100 ms.
#pragma once

#include <cstdint>

#include "paint/pressure_evaluation.h"
#include "sdk/ae_events.h"

namespace brenvallis {

// What a painting session remembers of the last notice it showed.
struct PressureNotice {
    std::int64_t timeNs = 0;  // steady clock; 0 = never shown
    PressureStatus status{};
    bool active = false;
    bool eligible = false;
};

inline constexpr std::int64_t kPressureNoticeRepeatNs = 100'000'000;

// Shows the notice for `result` through the event's info text callback
// (nothing without one), unless it would repeat the last notice within
// 100 ms. Never fails: the host's answer is ignored.
void showPressureStatus(const PF_EventCallbacks& callbacks, PressureNotice& notice,
                        const PressureResult& result);

// The same at a given steady-clock time in nanoseconds.
void showPressureStatusAt(const PF_EventCallbacks& callbacks, PressureNotice& notice,
                          const PressureResult& result, std::int64_t nowNs);

}  // namespace brenvallis
