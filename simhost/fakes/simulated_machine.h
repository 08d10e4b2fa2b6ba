// The machine under a plug-in that the simhost program loads, played while
// it replays recorded input: the mouse buttons, the message time, the
// pointer's position and recorded path, and off Windows a tablet (the fake
// driver, as "Wintab32.dll" in the system folder). Off Windows the plug-in
// finds it through the function the program exports
// (sdk/simulated_machine.h); on Windows the buttons are set in the thread's
// key state, where the plug-in's GetKeyState reads them, and pen packets go
// nowhere.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "simhost/fakes/system_input.h"

namespace brenvallis::simhost {

class SimulatedMachine final : public SystemInput {
  public:
    // While it exists it is the machine the loaded plug-in sees.
    SimulatedMachine();
    ~SimulatedMachine() override;
    SimulatedMachine(const SimulatedMachine&) = delete;
    SimulatedMachine& operator=(const SimulatedMachine&) = delete;

    void setButtons(bool left, bool middle, bool right) override;
    void setMessageTime(std::uint32_t ms) override { messageTime_ = ms; }
    void pointerAt(std::int32_t desktopX, std::int32_t desktopY, std::uint32_t timeMs) override;
    void penPacket(const PenPacket& packet) override;

    struct MovePoint {
        std::int32_t x = 0, y = 0;  // 16-bit display points
        std::uint32_t time = 0;
    };
    // The state the plug-in reads.
    bool keyDown(int virtualKey) const;
    std::uint32_t messageTime() const { return messageTime_; }
    std::int32_t cursorX() const { return cursorX_; }
    std::int32_t cursorY() const { return cursorY_; }
    // The newest points of the path, newest first (at most 64).
    const std::vector<MovePoint>& path() const { return path_; }

    struct Tablet;

  private:
    std::unique_ptr<Tablet> tablet_;
    bool left_ = false, middle_ = false, right_ = false;
    std::uint32_t messageTime_ = 0;
    std::int32_t cursorX_ = 0, cursorY_ = 0;
    std::vector<MovePoint> path_;
};

}  // namespace brenvallis::simhost
