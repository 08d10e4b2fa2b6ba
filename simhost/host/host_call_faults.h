// One count over the host's calls, whatever their kind: a handle's new, lock
// and resize, a suite's acquire, a parameter or layer checkout, a parameter
// UI update and a redraw request each take the next number, so a test can
// fail the Nth host call of a run and then the next one, until a run goes
// through unfailed.
#pragma once

#include <cstdint>
#include <mutex>

namespace brenvallis::simhost {

enum class HostCallKind {
    NewHandle,
    LockHandle,
    ResizeHandle,
    AcquireSuite,
    Checkout,
    UpdateParamUi,
    InvalidateRect,
};

class HostCallFaults {
  public:
    // The newest HostCallFaults is the one the host's parts count on.
    HostCallFaults();
    ~HostCallFaults();
    HostCallFaults(const HostCallFaults&) = delete;
    HostCallFaults& operator=(const HostCallFaults&) = delete;

    // Counts from 0 again; the call numbered `nth` from now fails (1 = the
    // next one, 0 = none). Only that one call fails.
    void failNth(std::uint64_t nth);
    // Calls counted since the last failNth.
    std::uint64_t calls() const;
    // Whether the call to fail came, and its kind.
    bool failed() const;
    HostCallKind failedKind() const;

    // A host part asks before it serves a call of `kind`: true when it must
    // fail. Counts on the newest HostCallFaults; false without one.
    static bool failsNow(HostCallKind kind);
    static HostCallFaults* active();

  private:
    bool count(HostCallKind kind);

    mutable std::mutex mutex_;
    std::uint64_t failAt_ = 0;
    std::uint64_t calls_ = 0;
    bool failed_ = false;
    HostCallKind failedKind_ = HostCallKind::NewHandle;
    HostCallFaults* previous_ = nullptr;
};

}  // namespace brenvallis::simhost
