#include "platform/pointer_state.h"

namespace brenvallis::platform {

namespace {

bool isDown(System& system, int virtualKey) noexcept {
    return system.keyState(virtualKey) < 0;
}

// Display points carry 16-bit coordinates; monitors left of or above the
// primary one come back as values above 0x7FFF.
std::int32_t signExtend16(std::int32_t v) noexcept {
    return v > 0x7FFF ? v - 0x10000 : v;
}

}  // namespace

bool isLeftButtonOnlyDown(System& system) noexcept {
    return isDown(system, kVirtualKeyLeftButton) && !isDown(system, kVirtualKeyMiddleButton) &&
           !isDown(system, kVirtualKeyRightButton);
}

bool isMiddleOrRightButtonDown(System& system) noexcept {
    return isDown(system, kVirtualKeyMiddleButton) || isDown(system, kVirtualKeyRightButton);
}

std::uint32_t messageTimeOr(std::uint32_t eventTime, System& system) noexcept {
    return eventTime != 0 ? eventTime : system.messageTime();
}

MouseHistory collectMouseHistory(std::int32_t x, std::int32_t y, std::uint32_t time,
                                 System& system) noexcept {
    MouseHistory history;
    MouseMovePoint query;
    query.x = x & 0xFFFF;
    query.y = y & 0xFFFF;
    query.time = time;
    std::array<MouseMovePoint, MouseHistory::kCapacity> found{};
    const int n = system.mouseMovePoints(query, found.data(), static_cast<int>(found.size()));
    if (n < 1 || n > static_cast<int>(found.size())) {
        return history;
    }
    // The system's history must end exactly at the asked position and time.
    if (signExtend16(found[0].x) != x || signExtend16(found[0].y) != y || found[0].time != time) {
        return history;
    }
    for (int i = n - 1, out = 0; i >= 0; --i, ++out) {
        history.points[out] = {signExtend16(found[i].x), signExtend16(found[i].y), found[i].time};
    }
    history.count = static_cast<std::uint64_t>(n);
    return history;
}

}  // namespace brenvallis::platform
