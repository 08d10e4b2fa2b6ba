/*
 * Gives the host's calls one running number and picks the one that must fail. failsNow finds the
 * newest object through an atomic pointer, then counts on it under its mutex. Each object
 * remembers the one it displaced, so nested ones must be destroyed newest first.
 */
#include "simhost/host/host_call_faults.h"

#include <atomic>

namespace brenvallis::simhost {

namespace {
std::atomic<HostCallFaults*> gActive{nullptr};
}  // namespace

HostCallFaults::HostCallFaults() {
    previous_ = gActive.exchange(this);
}

HostCallFaults::~HostCallFaults() {
    HostCallFaults* self = this;
    gActive.compare_exchange_strong(self, previous_);
}

HostCallFaults* HostCallFaults::active() {
    return gActive.load();
}

void HostCallFaults::failNth(std::uint64_t nth) {
    std::lock_guard l(mutex_);
    failAt_ = nth;
    calls_ = 0;
    failed_ = false;
}

std::uint64_t HostCallFaults::calls() const {
    std::lock_guard l(mutex_);
    return calls_;
}

bool HostCallFaults::failed() const {
    std::lock_guard l(mutex_);
    return failed_;
}

HostCallKind HostCallFaults::failedKind() const {
    std::lock_guard l(mutex_);
    return failedKind_;
}

bool HostCallFaults::count(HostCallKind kind) {
    std::lock_guard l(mutex_);
    ++calls_;
    // After failNth(3), calls 1 and 2 pass, call 3 fails and call 4 passes, as the count has moved
    // beyond failAt_.
    if (failAt_ == 0 || calls_ != failAt_) {
        return false;
    }
    failed_ = true;
    failedKind_ = kind;
    return true;
}

bool HostCallFaults::failsNow(HostCallKind kind) {
    HostCallFaults* faults = active();
    return faults != nullptr && faults->count(kind);
}

}  // namespace brenvallis::simhost
