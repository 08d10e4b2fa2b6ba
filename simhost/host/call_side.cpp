/*
 * Keeps one side per thread, the host's at first; each scope saves the side it finds and restores
 * it, so nested calls unwind in order.
 */
#include "simhost/host/call_side.h"

namespace brenvallis::simhost {

namespace {
thread_local CallSide::Side tSide = CallSide::Side::Host;
}  // namespace

CallSide::CallSide(Side side) noexcept : previous_(tSide) {
    tSide = side;
}

CallSide::~CallSide() {
    tSide = previous_;
}

bool CallSide::pluginRuns() noexcept {
    return tSide == Side::Plugin;
}

}  // namespace brenvallis::simhost
