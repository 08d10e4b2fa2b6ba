// The machine of a Windows simhost: the buttons go into this thread's key
// state, which the plug-in's GetKeyState reads while it handles an event.
#include <windows.h>

#include "simhost/fakes/simulated_machine.h"

namespace brenvallis::simhost {

struct SimulatedMachine::Tablet {};

SimulatedMachine::SimulatedMachine() = default;

void SimulatedMachine::penPacket(const PenPacket&) {}

SimulatedMachine::~SimulatedMachine() {
    setButtons(false, false, false);
}

void SimulatedMachine::setButtons(bool left, bool middle, bool right) {
    left_ = left;
    middle_ = middle;
    right_ = right;
    BYTE keys[256] = {};
    if (GetKeyboardState(keys) == 0) {
        return;
    }
    keys[VK_LBUTTON] = left ? 0x80 : 0;
    keys[VK_MBUTTON] = middle ? 0x80 : 0;
    keys[VK_RBUTTON] = right ? 0x80 : 0;
    SetKeyboardState(keys);
}

}  // namespace brenvallis::simhost
