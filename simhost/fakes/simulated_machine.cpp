/*
 * Keeps the pointer's position and recent path, and tells which mouse buttons are held.
 */
#include "simhost/fakes/simulated_machine.h"

namespace brenvallis::simhost {
namespace {

constexpr std::size_t kPathPoints = 64;

}  // namespace

bool SimulatedMachine::keyDown(int virtualKey) const {
    switch (virtualKey) {
        // Windows virtual key codes; 3 is not a mouse button.
        case 1:
            return left_;
        case 2:
            return right_;
        case 4:
            return middle_;
        default:
            return false;
    }
}

void SimulatedMachine::pointerAt(std::int32_t desktopX, std::int32_t desktopY,
                                 std::uint32_t timeMs) {
    cursorX_ = desktopX;
    cursorY_ = desktopY;
    // The mask makes negative coordinates unsigned 16-bit values: -5 becomes 65531.
    path_.insert(path_.begin(), MovePoint{desktopX & 0xFFFF, desktopY & 0xFFFF, timeMs});
    if (path_.size() > kPathPoints) {
        path_.pop_back();
    }
}

}  // namespace brenvallis::simhost
