// The machine under the host, as far as painting reads it beside the host's
// records: which mouse buttons are held, the time of the message being
// handled, the pointer's position and recorded path, and the pen's packets.
// The simulated host drives it while it replays input; how that reaches the
// plug-in depends on the build (tests hand it a simulated system).
#pragma once

#include <cstdint>

namespace brenvallis::simhost {

struct PenPacket {
    double desktopX = 0.0, desktopY = 0.0;
    float pressure = 1.0f;  // 0..1 of the pen's range
    std::uint32_t serial = 0;
    std::uint32_t timeMs = 0;
    std::uint32_t cursor = 1;
    bool tipDown = true;
    bool inProximity = true;
};

class SystemInput {
  public:
    virtual ~SystemInput() = default;
    virtual void setButtons(bool left, bool middle, bool right) = 0;
    virtual void setMessageTime(std::uint32_t ms) = 0;
    // The pointer moved to a desktop pixel at a message time: its position
    // now and the newest point of its recorded path.
    virtual void pointerAt(std::int32_t desktopX, std::int32_t desktopY, std::uint32_t timeMs) = 0;
    virtual void penPacket(const PenPacket& packet) = 0;
};

// A machine the plug-in cannot see: every input goes nowhere.
class NoSystemInput final : public SystemInput {
  public:
    void setButtons(bool, bool, bool) override {}
    void setMessageTime(std::uint32_t) override {}
    void pointerAt(std::int32_t, std::int32_t, std::uint32_t) override {}
    void penPacket(const PenPacket&) override {}
};

}  // namespace brenvallis::simhost
