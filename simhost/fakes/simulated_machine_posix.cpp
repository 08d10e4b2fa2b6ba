// The machine as a table of functions the loaded plug-in looks up in this
// program.
#include <atomic>
#include <cmath>
#include <cstring>

#include "sdk/simulated_machine.h"
#include "simhost/fakes/fake_cuda_driver.h"
#include "simhost/fakes/fake_wintab.h"
#include "simhost/fakes/simulated_machine.h"

namespace brenvallis::simhost {
namespace {

// The table's functions have no context argument, so they reach the machine through this pointer;
// null while there is none.
std::atomic<SimulatedMachine*> gMachine{nullptr};

A_short keyState(A_long virtualKey) {
    const SimulatedMachine* m = gMachine.load();
    // -32768 sets only the top bit of the 16-bit result, which is how GetKeyState marks a held
    // key.
    return m != nullptr && m->keyDown(virtualKey) ? static_cast<A_short>(-32768) : 0;
}

A_u_long messageTime() {
    const SimulatedMachine* m = gMachine.load();
    return m != nullptr ? m->messageTime() : 0;
}

// The reference point is ignored: the path is copied from its newest point until `capacity` is
// reached. -1 means no machine, 0 an empty path.
A_long mouseMovePoints(const BV_MachineMovePoint*, BV_MachineMovePoint* points, A_long capacity) {
    const SimulatedMachine* m = gMachine.load();
    if (m == nullptr) {
        return -1;
    }
    A_long n = 0;
    for (const SimulatedMachine::MovePoint& p : m->path()) {
        if (n == capacity) {
            break;
        }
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

// The tick clock is the message clock: packets are stamped with it.
A_u_long tickCount() {
    return messageTime();
}

// Ignores ASCII case in `library` only, so `name` must be given in lower case. The terminators are
// compared too, so a mere prefix does not match.
bool isLibrary(const char* library, const char* name) {
    for (std::size_t i = 0;; ++i) {
        const char c = library[i];
        const char lower = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
        if (lower != name[i]) {
            return false;
        }
        if (c == '\0') {
            return true;
        }
    }
}

// The fake CUDA driver's entry points while one exists ("" asks whether
// the library is there).
BV_MachineFunction cudaDriverFunction(const char* name) {
    if (FakeCudaDriver::active() == nullptr) {
        return nullptr;
    }
    // The empty name is answered with one known entry point, whose presence stands for the
    // library's.
    return reinterpret_cast<BV_MachineFunction>(
        FakeCudaDriver::entryPoint(name[0] == '\0' ? "cuCtxPushCurrent_v2" : name));
}

// The fake drivers' entry points; "" asks whether the library is there.
BV_MachineFunction systemLibraryFunction(const char* library, const char* name) {
    if (gMachine.load() == nullptr) {
        return nullptr;
    }
    if (isLibrary(library, "nvcuda.dll")) {
        return cudaDriverFunction(name);
    }
    if (!isLibrary(library, "wintab32.dll")) {
        return nullptr;
    }
    // Built once and kept across machines, which works because the functions find the current fake
    // at each call.
    static const auto entries = FakeWintab::entryPoints();
    for (const auto& [entry, function] : entries) {
        if (name[0] == '\0' || entry == name) {
            return function;
        }
    }
    return nullptr;
}

// Filled by position, so the order must follow the fields of BV_SimulatedMachine.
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

// Owning the driver ties its installation to the machine's lifetime.
struct SimulatedMachine::Tablet {
    FakeWintab driver;
};

// The tablet is made before the machine is published, so whoever finds the machine finds its
// driver installed.
SimulatedMachine::SimulatedMachine() : tablet_(std::make_unique<Tablet>()) {
    gMachine.store(this);
}

// Into the driver's queue at its 10 units a desktop pixel and 0..1023 pressure.
void SimulatedMachine::penPacket(const PenPacket& packet) {
    TabletPacket p;
    p.status = packet.inProximity ? 0u : 1u;
    p.time = packet.timeMs;
    // The serial comes from the input, not from the driver's own counter.
    p.serial = packet.serial;
    p.cursor = packet.cursor;
    p.buttons = packet.tipDown ? 1u : 0u;
    p.x = static_cast<std::int32_t>(std::lround(packet.desktopX * 10.0));
    p.y = static_cast<std::int32_t>(std::lround(packet.desktopY * 10.0));
    // Rounded to nearest: pressure 0.5 gives 511.5, stored as 512.
    p.pressure = static_cast<std::uint32_t>(std::lround(packet.pressure * 1023.0));
    tablet_->driver.queue.push_back(p);
}

SimulatedMachine::~SimulatedMachine() {
    SimulatedMachine* self = this;
    // Clears the pointer only if it still names this machine, so a newer one stays visible. This
    // runs before tablet_ is released.
    gMachine.compare_exchange_strong(self, nullptr);
}

void SimulatedMachine::setButtons(bool left, bool middle, bool right) {
    left_ = left;
    middle_ = middle;
    right_ = right;
}

}  // namespace brenvallis::simhost

// Exported unmangled so that a plug-in can look it up by name. The table is static, so a pointer
// to it stays valid after the machine is gone.
extern "C" __attribute__((visibility("default"))) const BV_SimulatedMachine*
BrenvallisSimulatedMachine() {
    return brenvallis::simhost::gMachine.load() != nullptr ? &brenvallis::simhost::kTable : nullptr;
}
