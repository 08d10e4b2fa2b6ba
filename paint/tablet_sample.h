// Pen packets as the painting code sees them: timed, placed on the desktop,
// each with its own pressure verdict.
#pragma once

#include <array>
#include <cstdint>

#include "paint/pressure_evaluation.h"

namespace brenvallis {

struct TabletSample {
    double screenX = 0.0;  // desktop (virtual-screen) pixels
    double screenY = 0.0;
    std::uint32_t time = 0;    // the packet's time stamp, milliseconds, wrapping
    std::uint32_t cursor = 0;  // the Wintab cursor of the packet
    PressureResult pressure;   // this sample's own verdict
    bool mapped = false;       // screenX/Y are valid and the tablet's mapping is trusted
};

// The packets of one poll, oldest first. Lives in the painting session, so
// that polling allocates nothing.
struct TabletSampleBuffer {
    static constexpr std::uint64_t kCapacity = 1024;

    std::array<TabletSample, kCapacity> samples{};
    std::uint64_t count = 0;
    bool lostPackets = false;     // the driver, or the gap between polls, dropped packets
    bool bufferFull = false;      // the read stopped at kCapacity samples: poll again for more
    std::uint32_t queueSize = 0;  // the driver queue's length; 0 when unknown and after an error

    void reset() noexcept {
        count = 0;
        lostPackets = false;
        bufferFull = false;
        queueSize = 0;
    }
};

}  // namespace brenvallis
