// The machine as a table of functions the loaded plug-in looks up in this
// program.
#include <atomic>
#include <chrono>

#include "sdk/simulated_machine.h"
#include "simhost/simulated_machine.h"

namespace brenvallis::simhost {
namespace {

// The machine the functions below answer for: the one constructed last, or null once that one is
// gone. It is not owned here.
std::atomic<SimulatedMachine*> gMachine{nullptr};

A_short keyState(A_long virtualKey) {
    const SimulatedMachine* m = gMachine.load();
    // -32768 sets just the top bit of a 16-bit result, the Windows convention for a key that is
    // down.
    return m != nullptr && m->keyDown(virtualKey) ? static_cast<A_short>(-32768) : 0;
}

A_u_long messageTime() {
    const SimulatedMachine* m = gMachine.load();
    return m != nullptr ? m->messageTime() : 0;
}

// Copies points from the front of the path until it or the capacity runs out and returns how many;
// -1 means that there is no machine.
A_long mouseMovePoints(const BV_MachineMovePoint*, BV_MachineMovePoint* points, A_long capacity) {
    const SimulatedMachine* m = gMachine.load();
    if (m == nullptr)
        return -1;
    A_long n = 0;
    for (const SimulatedMachine::MovePoint& p : m->path()) {
        if (n == capacity)
            break;
        points[n++] = BV_MachineMovePoint{p.x, p.y, p.time, 0};
    }
    return n;
}

A_Boolean cursorPosition(A_long* x, A_long* y) {
    const SimulatedMachine* m = gMachine.load();
    *x = m != nullptr ? m->cursorX() : 0;
    *y = m != nullptr ? m->cursorY() : 0;
    return 1;
}

A_u_long tickCount() {
    using namespace std::chrono;
    return static_cast<A_u_long>(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

BV_MachineFunction systemLibraryFunction(const char*, const char*) {
    return nullptr;
}

// Filled by position, so the order must match the fields of BV_SimulatedMachine.
constexpr BV_SimulatedMachine kTable = {
    BV_SIMULATED_MACHINE_VERSION,
    &keyState,
    &messageTime,
    &mouseMovePoints,
    &cursorPosition,
    &tickCount,
    &systemLibraryFunction,
};

}  // namespace

SimulatedMachine::SimulatedMachine() {
    gMachine.store(this);
}

SimulatedMachine::~SimulatedMachine() {
    SimulatedMachine* self = this;
    // Clears the pointer only while it still names this machine, so destroying an older one leaves
    // a newer one registered. self is a separate variable because a failed exchange overwrites it.
    gMachine.compare_exchange_strong(self, nullptr);
}

void SimulatedMachine::setButtons(bool left, bool middle, bool right) {
    left_ = left;
    middle_ = middle;
    right_ = right;
}

}  // namespace brenvallis::simhost

// C linkage keeps the name unmangled for a lookup by name; null says that no machine exists at the
// moment.
extern "C" __attribute__((visibility("default"))) const BV_SimulatedMachine*
BrenvallisSimulatedMachine() {
    return brenvallis::simhost::gMachine.load() != nullptr ? &brenvallis::simhost::kTable : nullptr;
}
