/*
 * Answers the suite's one filled-in query from the AegpUtilityHost built last. The suite function
 * takes no object, so the constructor publishes this object in a process-wide pointer, where the
 * thunk finds it.
 */
#include "simhost/host/aegp_utility_host.h"

#include <atomic>

#include "simhost/host/basic_suite.h"
#include "simhost/host/call_side.h"

namespace brenvallis::simhost {

namespace {
std::atomic<AegpUtilityHost*> gActive{nullptr};
}  // namespace

AegpUtilityHost::AegpUtilityHost() {
    previous_ = gActive.exchange(this);
}

AegpUtilityHost::~AegpUtilityHost() {
    AegpUtilityHost* self = this;
    // Steps back to the previous host only if this one is still active; a newer one stays in
    // place.
    gActive.compare_exchange_strong(self, previous_);
}

AegpUtilityHost* AegpUtilityHost::active() {
    return gActive.load();
}

void AegpUtilityHost::provideSuite(BasicSuite& basic) {
    // Static, because the basic suite keeps the pointer and not a copy. The other entries stay
    // null.
    static const AEGP_UtilitySuite6 suite = [] {
        AEGP_UtilitySuite6 s{};
        s.AEGP_GetSuppressInteractiveUI = &suppressThunk;
        return s;
    }();
    basic.provide(kAEGPUtilitySuite, kAEGPUtilitySuiteVersion6, &suite);
}

A_Err SPAPI AegpUtilityHost::suppressThunk(A_Boolean* suppressed) {
    const HostCallback hostSide;
    AegpUtilityHost* self = active();
    if (self == nullptr || suppressed == nullptr) {
        return 516;
    }
    // Counted before the error is returned, so failed queries show in suppressQueries too.
    ++self->queries_;
    if (self->error_ != 0) {
        return self->error_;
    }
    *suppressed = self->suppressed_;
    return 0;
}

}  // namespace brenvallis::simhost
