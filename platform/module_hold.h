#pragma once

namespace brenvallis::platform {

// Keeps the module that holds this code loaded until releaseThisModule, so
// that a host unloading it cannot run its static destructors while threads of
// ours still exist. Holding twice keeps one reference. No-ops off Windows,
// where unloading may join threads freely.
void holdThisModule() noexcept;
void releaseThisModule() noexcept;

}  // namespace brenvallis::platform
