/*
 * Judges one pen packet from its values alone, keeping no state between calls. Freshness, position
 * agreement and a usable range are worked out first and feed two separate answers: whether the
 * pressure may drive the brush, and a status chosen by the first check that fails. A pressure is
 * computed only once those checks pass and the pen presses.
 */
#include "paint/pressure_evaluation.h"

#include <algorithm>

namespace brenvallis {

namespace {

// Distance around the wrapping 32-bit clock, whichever stamp is later: for 5 and 0xFFFFFFFB the
// unsigned differences are 10 and 4294967286, so the result is 10.
std::uint32_t distance(std::uint32_t a, std::uint32_t b) noexcept {
    return std::min(a - b, b - a);
}

}  // namespace

const char* pressureStatusName(PressureStatus status) noexcept {
    switch (status) {
        case PressureStatus::Active:
            return "Pressure active";
        case PressureStatus::ExceedsRange:
            return "Pressure exceeds driver range";
        case PressureStatus::Hovering:
            return "Pen hovering";
        case PressureStatus::WaitingForPen:
            return "Waiting for pen pressure";
        case PressureStatus::DriverUnavailable:
            return "Wintab driver unavailable";
        case PressureStatus::DriverNotResponding:
            return "Tablet driver not responding";
        case PressureStatus::ContextUnavailable:
            return "Tablet context unavailable";
        case PressureStatus::ContextDisabled:
            return "Tablet context disabled";
        case PressureStatus::OwnedByOtherContext:
            return "Tablet input owned by another context";
        case PressureStatus::NoPressureData:
            return "Device has no pressure data";
        case PressureStatus::RangeUnavailable:
            return "Driver pressure range unavailable";
        case PressureStatus::WaitingForCurrent:
            return "Waiting for current pressure";
        case PressureStatus::OutOfRange:
            return "Pen out of range";
        case PressureStatus::PointerDiffers:
            return "Pen and pointer positions differ";
        case PressureStatus::TouchInput:
            return "Touch input has no pen pressure";
        case PressureStatus::PacketError:
            return "Tablet packet error";
        case PressureStatus::Inactive:
            return "Tablet input inactive";
        case PressureStatus::AllocationFailed:
            return "Tablet input allocation failed";
    }
    return "Pressure unavailable";
}

PressureResult evaluatePressure(const PressureInput& in) noexcept {
    PressureResult r;
    r.ageMs = packetAgeMs(in.packetTime, in.now);
    r.raw = in.raw;
    r.min = in.min;
    r.max = in.max;
    r.tipDown = in.tipDown;
    r.pointerAgrees = in.pointerAgrees;
    r.hasTipMask = in.hasTipMask;

    // A queued packet may be judged late: one 400 ms old still counts when stamped 30 ms from the
    // message being handled, but past 1000 ms the message cannot rescue it.
    const bool fresh =
        r.ageMs <= kFreshPacketMs ||
        (in.hasMessageTime && distance(in.packetTime, in.messageTime) <= kFreshPacketMs &&
         r.ageMs <= kStalePacketMs);
    const bool agree = in.pointerAgrees || in.penMessage || (in.freshBatch && in.tipDown);
    const bool hasRange = in.max > in.min;
    // A pen message says a pen is there even before its packets are judged
    // fresh, but a cursor without pressure data or range can never give the
    // brush a pressure, so its verdicts must not hold a stroke back.
    r.eligible =
        in.hasPressure && hasRange && (in.penMessage || (fresh && agree && in.inProximity));

    // The order decides which reason is shown when several apply, and lets the division below rely
    // on max being above min. An active verdict is therefore also eligible, while an eligible one
    // may still hover.
    if (!in.inProximity) {
        r.status = PressureStatus::OutOfRange;
    } else if (!in.hasPressure) {
        r.status = PressureStatus::NoPressureData;
    } else if (!fresh) {
        r.status = PressureStatus::WaitingForCurrent;
    } else if (!agree) {
        r.status = PressureStatus::PointerDiffers;
    } else if (!hasRange) {
        // With a known tip button tipDown alone decides, so a raised tip with some raw pressure is
        // hovering; without one, raw above min also counts as pressing.
        r.status = PressureStatus::RangeUnavailable;
    } else if (in.tipDown || (!in.hasTipMask && in.raw > in.min)) {
        r.active = true;
        const double p =
            static_cast<double>(in.raw - in.min) / static_cast<double>(in.max - in.min);
        // In a range of 100..500, raw 300 gives 0.5; raw 600 clamps to 1 and stays active, with
        // the status telling of the excess.
        r.pressure = static_cast<float>(std::clamp(p, 0.0, 1.0));
        r.status = in.raw > in.max ? PressureStatus::ExceedsRange : PressureStatus::Active;
    } else {
        r.status = PressureStatus::Hovering;
    }
    return r;
}

}  // namespace brenvallis
