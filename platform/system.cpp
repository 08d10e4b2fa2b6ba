/*
 * Keeps one process-wide atomic pointer that overrides the platform's system; while it is null,
 * each lookup falls through to nativeSystem.
 */
#include "platform/system.h"

#include <atomic>

namespace brenvallis::platform {

namespace {

std::atomic<System*> installed{nullptr};

}  // namespace

System& currentSystem() noexcept {
    System* system = installed.load(std::memory_order_acquire);
    return system != nullptr ? *system : nativeSystem();
}

System* installSystem(System* system) noexcept {
    return installed.exchange(system, std::memory_order_acq_rel);
}

}  // namespace brenvallis::platform
