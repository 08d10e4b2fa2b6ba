// The verdict on one pen packet: whether the pen presses, how hard, whether
// that pressure may drive the brush, and a status that tells the user why
// not. A pure rule, shared by every sample of a poll and by its newest packet.
#pragma once

#include <cstdint>

namespace brenvallis {

enum class PressureStatus : std::uint32_t {
    Active = 1,
    ExceedsRange = 2,
    Hovering = 3,
    WaitingForPen = 4,
    DriverUnavailable = 5,
    DriverNotResponding = 6,
    ContextUnavailable = 7,
    ContextDisabled = 8,
    OwnedByOtherContext = 9,
    NoPressureData = 10,
    RangeUnavailable = 11,
    WaitingForCurrent = 12,
    OutOfRange = 13,
    PointerDiffers = 14,
    TouchInput = 15,
    PacketError = 16,
    Inactive = 17,
    AllocationFailed = 18,
};

// The status's text for the Info panel; "Pressure unavailable" for any
// value not listed (0 included).
const char* pressureStatusName(PressureStatus status) noexcept;

struct PressureResult {
    bool active = false;    // the pen presses (tip down)
    float pressure = 1.0f;  // 0..1, meaningful when active
    PressureStatus status{};
    bool eligible = false;  // the pressure may drive the brush
    std::int64_t raw = 0;   // the packet's normal pressure, driver units
    std::int64_t min = 0;   // the pressure range of the cursor's device
    std::int64_t max = 0;
    std::uint32_t ageMs = 0;  // from the packet's time stamp to the evaluation
    bool tipDown = false;
    bool pointerAgrees = true;  // the pen's screen position matches the pointer
    bool hasTipMask = false;    // a tip button is known for the cursor
};

// A verdict that judges no packet: the defaults with a status.
constexpr PressureResult bareVerdict(PressureStatus status, bool eligible) noexcept {
    PressureResult r;
    r.status = status;
    r.eligible = eligible;
    return r;
}

// What is known of one packet when it is judged.
struct PressureInput {
    std::int64_t raw = 0;
    std::int64_t min = 0;
    std::int64_t max = 0;
    std::uint32_t packetTime = 0;  // milliseconds, wrapping
    std::uint32_t now = 0;
    bool inProximity = true;
    bool tipDown = false;
    bool pointerAgrees = true;
    bool freshBatch = false;  // packets arrived in this poll
    bool penMessage = false;  // the window message being handled came from a pen
    bool hasMessageTime = false;
    std::uint32_t messageTime = 0;
    bool hasPressure = true;  // the cursor reports normal pressure
    bool hasTipMask = false;
};

// Packets older than this are stale, unless the message being handled was
// stamped close to them.
inline constexpr std::uint32_t kFreshPacketMs = 100;
inline constexpr std::uint32_t kStalePacketMs = 1000;

// Milliseconds from a packet's time stamp to `now`, by the signed difference
// of the wrapping times: a packet stamped a little after `now` is 0 ms old,
// not 49 days.
constexpr std::uint32_t packetAgeMs(std::uint32_t packetTime, std::uint32_t now) noexcept {
    const auto diff = static_cast<std::int32_t>(now - packetTime);
    return diff > 0 ? static_cast<std::uint32_t>(diff) : 0;
}

PressureResult evaluatePressure(const PressureInput& input) noexcept;

}  // namespace brenvallis
