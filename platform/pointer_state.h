// What the host's event record leaves out: which mouse buttons are held, the
// time of the message being handled, and the pointer's recent path at full
// system resolution. Keyboard modifiers are never read here; they come from
// the event. Each query asks the system of the process unless given one.
#pragma once

#include <array>
#include <cstdint>

#include "platform/system.h"

namespace brenvallis::platform {

// The left button is down and neither the middle nor the right one.
bool isLeftButtonOnlyDown(System& system = currentSystem()) noexcept;

// The middle or the right button is down.
bool isMiddleOrRightButtonDown(System& system = currentSystem()) noexcept;

// The event's own time, or the time of the message being handled when the
// event carries none (0).
std::uint32_t messageTimeOr(std::uint32_t eventTime, System& system = currentSystem()) noexcept;

struct MouseHistoryPoint {
    std::int32_t x = 0;  // desktop pixels, negative left of or above the primary monitor
    std::int32_t y = 0;
    std::uint32_t time = 0;  // the message clock, milliseconds, wrapping
};

// The pointer's recorded positions, oldest first, ending at the asked
// position; a fixed-size value.
struct MouseHistory {
    static constexpr std::size_t kCapacity = 64;
    std::array<MouseHistoryPoint, kCapacity> points{};
    std::uint64_t count = 0;
};

// The positions the system recorded up to and including (x, y) at `time`
// (desktop pixels and the event's message time). Empty when the system has
// no history or its newest point is not exactly the asked one.
MouseHistory collectMouseHistory(std::int32_t x, std::int32_t y, std::uint32_t time,
                                 System& system = currentSystem()) noexcept;

}  // namespace brenvallis::platform
